/* The floor under any forwarder on this machine: what the system calls
 * alone cost. Reads up to 64 datagrams in one call (recvmmsg) and sends them
 * on in one (sendmmsg), nothing else: no judging, no limits, no log.
 *
 *   batch_forwarder LISTEN_PORT TO_ADDRESS TO_PORT [INTERFACE]
 *
 * Receives on 127.0.0.1:LISTEN_PORT and sends each datagram to
 * TO_ADDRESS:TO_PORT (IPv4); with INTERFACE, its sending socket is bound to
 * that interface (SO_BINDTODEVICE). Says "started:" on standard error once
 * it receives; SIGTERM ends it. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

enum { kBatch = 64, kRoom = 2048 };

static void stop(int signal_number) {
  (void)signal_number;
  _exit(0);
}

int main(int argc, char **argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: batch_forwarder LISTEN_PORT TO_ADDRESS TO_PORT [INTERFACE]\n");
    return 2;
  }
  struct sockaddr_in local = {.sin_family = AF_INET,
                              .sin_port = htons((unsigned short)atoi(argv[1])),
                              .sin_addr.s_addr = htonl(INADDR_LOOPBACK)};
  struct sockaddr_in to = {.sin_family = AF_INET, .sin_port = htons((unsigned short)atoi(argv[3]))};
  const int receiving = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int sending = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (inet_pton(AF_INET, argv[2], &to.sin_addr) != 1 || receiving < 0 || sending < 0 ||
      bind(receiving, (const struct sockaddr *)&local, sizeof local) != 0 ||
      (argc > 4 && setsockopt(sending, SOL_SOCKET, SO_BINDTODEVICE, argv[4],
                              (socklen_t)strlen(argv[4])) != 0)) {
    perror("batch_forwarder");
    return 1;
  }
  (void)signal(SIGTERM, stop);
  fprintf(stderr, "started: forwarding to %s %s\n", argv[2], argv[3]);
  static unsigned char buffers[kBatch][kRoom];
  struct iovec parts[kBatch];
  struct mmsghdr in[kBatch];
  struct mmsghdr out[kBatch];
  for (;;) {
    memset(in, 0, sizeof in);
    for (int i = 0; i < kBatch; ++i) {
      parts[i].iov_base = buffers[i];
      parts[i].iov_len = kRoom;
      in[i].msg_hdr.msg_iov = &parts[i];
      in[i].msg_hdr.msg_iovlen = 1;
    }
    const int got = recvmmsg(receiving, in, kBatch, MSG_WAITFORONE, NULL);
    if (got <= 0) {
      continue;
    }
    memset(out, 0, sizeof out);
    for (int i = 0; i < got; ++i) {
      parts[i].iov_len = in[i].msg_len;
      out[i].msg_hdr.msg_name = &to;
      out[i].msg_hdr.msg_namelen = sizeof to;
      out[i].msg_hdr.msg_iov = &parts[i];
      out[i].msg_hdr.msg_iovlen = 1;
    }
    for (int done = 0; done < got;) {
      const int sent = sendmmsg(sending, out + done, (unsigned)(got - done), 0);
      if (sent <= 0) {
        break;
      }
      done += sent;
    }
  }
}
