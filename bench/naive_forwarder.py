#!/usr/bin/env python3
"""The forwarder wol-relay is measured against: the least a relay can be.
One recvfrom, one sendto of the same bytes to one destination, nothing else:
no judging, no limits, no log.

  naive_forwarder.py LISTEN_PORT TO_ADDRESS TO_PORT [INTERFACE]

Receives on 127.0.0.1:LISTEN_PORT and sends each datagram to
TO_ADDRESS:TO_PORT; with INTERFACE, its sending socket is bound to that
interface (SO_BINDTODEVICE), as wol-relay's -I binds its own. Says
"started:" on standard error once it receives; SIGTERM ends it.
"""
import signal
import socket
import sys


def main():
    listen_port, to_address, to_port = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    receiving = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    receiving.bind(("127.0.0.1", listen_port))
    sending = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    if len(sys.argv) > 4:
        sending.setsockopt(socket.SOL_SOCKET, socket.SO_BINDTODEVICE, sys.argv[4].encode())
    print("started: forwarding to", to_address, to_port, file=sys.stderr, flush=True)
    destination = (to_address, to_port)
    recvfrom, sendto = receiving.recvfrom, sending.sendto
    while True:
        data, _ = recvfrom(2048)
        sendto(data, destination)


if __name__ == "__main__":
    main()
