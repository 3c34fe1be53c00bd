#!/usr/bin/env python3
"""wol-listen on 127.0.0.1: what it shows for each sender and each kind of
payload, as lines and as JSON; --mac, --expect, -t and -c; the errors it
names; its help, manual page and docs.

    wol_listen_test.py COMMAND...   (wol-listen, or cmake/wine-run.sh wol-listen.exe)

Everything is sent to 127.0.0.1 only. wol-wake, beside wol-listen in the
build, and Debian's wakeonlan (where installed) send some of it.
"""
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(HERE))
from loopback_receiver import magic_packet  # noqa: E402
from tool_docs import check_help_text, check_option_pairs  # noqa: E402
from running_program import (WAIT, free_udp_port, run_on_free_port,  # noqa: E402
                             start_on_free_port)

TOOL = sys.argv[1:]
del sys.argv[1:]
WINE = TOOL[0].endswith("wine-run.sh")
# wol-wake of the same build, run the same way.
WAKE = TOOL[:-1] + [re.sub(r"wol-listen(\.exe)?$", r"wol-wake\1", TOOL[-1])]
HINT = "Try 'wol-listen --help' for more information."


def emulated_big_endian():
    """Whether the program runs under an emulator (qemu-user) for a
    big-endian machine: qemu-user hands the program IP_PKTINFO as this
    machine wrote it, unconverted, so there the interface index reads as
    another number and names no interface."""
    if len(TOOL) < 2 or WINE:
        return False
    with open(TOOL[-1], "rb") as program:
        header = program.read(6)
    return header[:4] == b"\x7fELF" and header[5] == 2  # EI_DATA: ELFDATA2MSB
LO = "127.0.0.1"
MAC = "00:11:22:33:44:55"
READY = r"^wol-listen: listening on "
STAMP = r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}"


def send(port, payload):
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sock:
        sock.sendto(payload, (LO, port))


def listen(*args):
    """wol-listen on a free port with ARGS, once it listens."""
    return start_on_free_port(lambda port: TOOL + ["-p", str(port)] + list(args), READY)


def wait_until_read(port):
    """Waits until the UDP sockets on `port` hold nothing unread (Linux's
    /proc/net/udp, the receive queue of each), bounded by WAIT."""
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline:
        queued = 0
        for table in ("/proc/net/udp", "/proc/net/udp6"):
            with open(table, encoding="ascii") as f:
                for row in f.readlines()[1:]:
                    fields = row.split()
                    if int(fields[1].split(":")[1], 16) == port:
                        queued += int(fields[4].split(":")[1], 16)
        if queued == 0:
            return
        time.sleep(0.01)
    raise AssertionError(f"port {port} still holds what was sent")


def shown(line):
    """A line without its time, interface and source port, which vary."""
    match = re.fullmatch(STAMP + r" (\S+) udp 127\.0\.0\.1:\d+ > (.*)", line)
    assert match, line
    return match.group(2)


class WolListen(unittest.TestCase):
    def test_shows_what_each_sender_and_payload_is(self):
        payloads = [
            (lambda p: run(WAKE + ["-q", "-i", LO, "-p", str(p), MAC]), MAC + " ok"),
            (lambda p: run(WAKE + ["-q", "-i", LO, "-p", str(p), "-P", "192.168.1.254",
                                   "0a-1b-2c-3d-4e-5f"]),
             "0a:1b:2c:3d:4e:5f password 192.168.1.254 ok"),
            (lambda p: run(WAKE + ["-q", "-i", LO, "-p", str(p), "-P", "aabb.ccdd.eeff", MAC]),
             MAC + " password aa:bb:cc:dd:ee:ff ok"),
            (lambda p: send(p, b"WOL\0" + magic_packet(MAC)), MAC + " ok (at byte 4)"),
            (lambda p: send(p, magic_packet(MAC) + b"\x01\x02"),
             MAC + " extra-bytes (a magic packet, then 2 bytes that are no SecureOn password "
                   "(4 or 6 bytes))"),
            (lambda p: send(p, magic_packet(MAC)[:60]),
             MAC + " too-short (60 bytes, fewer than a magic packet's 102)"),
            (lambda p: send(p, b"hello " * 20), "- no-sync (no run of six 0xFF bytes in 120 bytes)"),
            (lambda p: send(p, magic_packet(MAC)[:50] + b"\0" + magic_packet(MAC)[51:]),
             MAC + " copy-differs (copy 8 of the MAC differs from the first)"),
        ]
        if shutil.which("wakeonlan"):
            payloads.append((lambda p: run(["wakeonlan", "-i", LO, "-p", str(p), MAC]),
                             MAC + " ok"))
        program, port = listen("-c", str(len(payloads)))
        with program:
            for payload, _ in payloads:
                payload(port)
            self.assertEqual(program.finish(), 0, program.seen["err"])
            lines = program.rest("out")
        self.assertEqual([shown(line) for line in lines],
                         [f"{LO}:{port} {expected}" for _, expected in payloads])

    def test_json_holds_the_same_facts(self):
        program, port = listen("--json", "-c", "2")
        with program:
            run(WAKE + ["-q", "-i", LO, "-p", str(port), "-P", "1.2.3.4", MAC])
            send(port, b"x" * 10)
            self.assertEqual(program.finish(), 0)
            objects = [json.loads(line) for line in program.rest("out")]
        self.assertEqual(objects.pop(), {"summary": {"packets": 2, "dropped": 0}})
        for each in objects:
            self.assertRegex(each.pop("time"), STAMP + "Z$")
            interface = each.pop("interface")
            if not emulated_big_endian():
                self.assertIsInstance(interface, str)
            self.assertIsInstance(each.pop("source_port"), int)
        common = {"transport": "udp", "source": LO, "destination": LO, "destination_port": port,
                  "offset": 0}
        self.assertEqual(objects, [
            dict(common, mac=MAC, password="1.2.3.4", verdict="ok",
                 detail="a magic packet with a SecureOn password", size=106),
            dict(common, mac=None, password=None, verdict="too-short",
                 detail="10 bytes, fewer than a magic packet's 102", size=10)])

    def test_mac_shows_one_machine_by_any_form_or_name(self):
        with tempfile.TemporaryDirectory() as work:
            ethers = os.path.join(work, "ethers")
            with open(ethers, "w", encoding="ascii") as f:
                f.write("0A-1B-2C-3D-4E-5F office-pc\n")
            program, port = listen("--ethers", ethers, "--mac", "Office-PC", "-c", "1")
            with program:
                send(port, magic_packet(MAC))
                send(port, b"nothing")
                send(port, magic_packet("0a1b2c3d4e5f"))
                self.assertEqual(program.finish(), 0)
                self.assertEqual([shown(line) for line in program.rest("out")],
                                 [f"{LO}:{port} 0a:1b:2c:3d:4e:5f ok"])

    def test_expect_ends_with_0_when_the_packet_arrives(self):
        program, port = listen("--expect", "0a1b.2c3d.4e5f", "-t", str(WAIT))
        with program:
            send(port, magic_packet(MAC))
            send(port, magic_packet("0a1b2c3d4e5f")[:-1])  # damaged: not yet
            run(WAKE + ["-q", "-i", LO, "-p", str(port), "0a:1b:2c:3d:4e:5f"])
            self.assertEqual(program.finish(), 0)
            self.assertEqual([shown(line).split(" ", 1)[1] for line in program.rest("out")], [
                MAC + " ok",
                "0a:1b:2c:3d:4e:5f too-short (101 bytes, fewer than a magic packet's 102)",
                "0a:1b:2c:3d:4e:5f ok"])

    def test_expect_ends_with_3_when_the_time_runs_out(self):
        program, _ = listen("--expect", MAC, "-t", "1")
        with program:
            self.assertEqual(program.finish(), 3)
            self.assertEqual(program.rest("err"), [f"wol-listen: no packet for {MAC} in 1 s"])
            self.assertEqual(program.rest("out"), [])

    def test_timeout_without_expect_ends_with_0_and_quiet_says_nothing(self):
        result = run_on_free_port(lambda port: TOOL + ["-t", "1", "-q", "-p", str(port)])
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))

    def test_a_closed_output_ends_it(self):
        # `wol-listen | head -1`: once head has gone, it ends at once (on
        # Windows, which does not tell, at the next line), saying so once.
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            program, port = start_on_free_port(lambda port: TOOL + ["-p", str(port)], READY,
                                               stdout=write_end)
        finally:
            os.close(write_end)
        with program:
            if WINE:
                send(port, magic_packet(MAC))
            self.assertEqual(program.finish(), 1)
            rest = program.rest("err")
            self.assertEqual(len(rest), 1, rest)
            self.assertRegex(rest[0], r"^wol-listen: cannot write the output: ")

    def test_a_datagram_of_two_packets_shows_each(self):
        program, port = listen("-c", "3")
        with program:
            send(port, magic_packet(MAC) + b"\x01\x02\x03\x04" + magic_packet("02:00:00:00:00:02"))
            send(port, magic_packet(MAC))
            self.assertEqual(program.finish(), 0)
            lines = [shown(line) for line in program.rest("out")]
        self.assertEqual(lines, [f"{LO}:{port} {MAC} password 1.2.3.4 ok",
                                 f"{LO}:{port} 02:00:00:00:00:02 ok (at byte 106)",
                                 f"{LO}:{port} {MAC} ok"])

    @unittest.skipIf(WINE, "SIGSTOP is POSIX's; Windows does not say when a datagram came")
    @unittest.skipIf(len(TOOL) > 1, "qemu-user refuses SO_TIMESTAMPNS (\"Protocol not available\"): "
                     "when each datagram came is not known")
    def test_lines_come_in_the_order_the_packets_arrived(self):
        # Sent alternately to two ports while it cannot read (stopped): it
        # reads many of each socket at once, and shows them as they came.
        other = free_udp_port()
        program, port = listen("-p", str(other), "-c", "20")
        with program:
            program.signal(signal.SIGSTOP)
            for i in range(20):
                send(port if i % 2 == 0 else other, magic_packet(f"02:00:00:00:00:{i:02x}"))
            program.signal(signal.SIGCONT)
            self.assertEqual(program.finish(), 0)
            lines = [shown(line).split(" ")[1] for line in program.rest("out")]
        self.assertEqual(lines, [f"02:00:00:00:00:{i:02x}" for i in range(20)])

    @unittest.skipIf(WINE or len(TOOL) > 1 or not sys.platform.startswith("linux"),
                     "Linux counts what a socket dropped (SO_RXQ_OVFL); qemu-user carries the "
                     "count unconverted, or not at all")
    def test_what_the_system_dropped_is_said(self):
        # Stopped, it reads nothing, and its buffer overflows: what it
        # dropped is said on standard error and in the JSON summary, and
        # with what it shows it adds up to what was sent.
        sent = 20000
        program, port = listen("--json", "-t", "600")
        with program:
            program.signal(signal.SIGSTOP)
            with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sock:
                for _ in range(sent):
                    sock.sendto(magic_packet(MAC), (LO, port))
                program.signal(signal.SIGCONT)
                wait_until_read(port)
                sock.sendto(magic_packet("02:00:00:00:00:99"), (LO, port))  # the end
            shown_count = 0
            while "02:00:00:00:00:99" not in (line := program.next_line("out")):
                shown_count += 1
            program.signal(signal.SIGTERM)
            self.assertEqual(program.finish(), 0)
            summary = json.loads(program.rest("out")[-1])["summary"]
            err = program.rest("err")
        self.assertEqual(summary["packets"], shown_count + 1)
        self.assertGreater(summary["dropped"], 0)
        self.assertEqual(shown_count + summary["dropped"], sent)
        self.assertRegex(err[-1], rf"^wol-listen: the system dropped {summary['dropped']} "
                                  rf"datagrams unread in all, its buffer full \({shown_count + 1} "
                                  r"shown\)$")

    def test_a_steady_stream_does_not_hide_a_stop(self):
        # The signals' request is looked at before the sockets (on Windows a
        # wait names the first handle that is ready, so it comes first).
        program, port = listen("-4")
        stop = signal.SIGINT if WINE else signal.SIGTERM  # Wine turns SIGINT into Ctrl-C
        with program:
            done = threading.Event()

            def stream():
                with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sock:
                    for _ in range(10_000_000):  # bounded; ends when the listener does
                        if done.is_set():
                            return
                        sock.sendto(magic_packet(MAC), (LO, port))

            sender = threading.Thread(target=stream, daemon=True)
            sender.start()
            self.assertIsNotNone(program.next_line("out"))  # the stream is being read
            program.signal(stop)
            status = program.finish()
            done.set()
            sender.join(timeout=WAIT)
        self.assertEqual(status, 0)

    @unittest.skipIf(WINE, "SIGHUP is POSIX's")
    def test_sighup_stops_it_as_the_terminal_goes(self):
        for args, status in (([], 0), (["--expect", MAC], 3)):
            with self.subTest(args=args):
                program, port = listen(*args)
                with program:
                    program.signal(signal.SIGHUP)
                    self.assertEqual(program.finish(), status)

    def test_a_port_that_is_taken_is_named(self):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as holder:
            holder.bind(("0.0.0.0", 0))  # receives only
            port = holder.getsockname()[1]
            run_ = subprocess.run(TOOL + ["-4", "-p", str(port)], capture_output=True, text=True,
                                  timeout=WAIT, check=False)
        self.assertEqual(run_.returncode, 1)
        self.assertRegex(run_.stderr.strip(),
                         rf"^wol-listen: UDP port {port}: .+; another program listens there; "
                         r"stop it, or choose another port with -p PORT$")

    def test_command_lines_it_cannot_use(self):
        cases = [
            (["-4", "-6"], ["-4 and -6 together leave nothing to listen on; give neither for both",
                            HINT]),
            (["--nope"], ["unknown option '--nope'", HINT]),
            (["--expect", MAC, "-c", "2"],
             ["-c and --expect together: --expect stops at its packet; give -t SECONDS to bound "
              "the wait", HINT]),
            ([MAC], [f"unexpected argument '{MAC}' (MACs go with --mac or --expect)", HINT]),
            (["--mac", "11:22:33:44:55:GG", "-p", str(free_udp_port())],
             ["--mac 11:22:33:44:55:GG: mac contains non-hex characters"]),
            (["--expect", "nosuchpc", "--ethers", os.devnull, "-p", str(free_udp_port())],
             [f"--expect nosuchpc: not a MAC address, and not in {os.devnull}"]),
        ]
        if WINE:
            cases.append((["-e"], [
                "-e reads raw Ethernet frames, which this system gives to no program without a "
                "capture driver (on Windows: Npcap, as Wireshark installs it); Linux only", HINT]))
        for args, err in cases:
            with self.subTest(args=args):
                result = subprocess.run(TOOL + args, capture_output=True, text=True,
                                        timeout=WAIT, check=False)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr.replace("\r", "").splitlines(),
                                 [line if line == HINT else "wol-listen: " + line for line in err])

    def test_an_unknown_interface_is_named_with_the_known_ones(self):
        result = subprocess.run(TOOL + ["-I", "wol9", "-p", str(free_udp_port())],
                                capture_output=True, text=True, timeout=WAIT, check=False)
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stderr.strip(), r"^wol-listen: wol9: no such interface; there are: ")

    def test_version(self):
        result = subprocess.run(TOOL + ["-V"], capture_output=True, text=True, timeout=WAIT,
                                check=False)
        self.assertEqual((result.returncode, result.stdout.strip()),
                         (0, "wol-listen 1.0.0 (tarnwick-wol 1.0.0)"))

    def test_help_manual_page_and_docs_say_the_same(self):
        # --help is written from the option table; docs/wol-listen.md holds it
        # whole, and each option of the manual page begins with its line.
        run = subprocess.run(TOOL + ["--help"], capture_output=True, text=True, timeout=WAIT,
                             check=False)
        self.assertEqual(run.returncode, 0)
        self.assertTrue(run.stdout.startswith("usage: wol-listen [OPTIONS]\n"), run.stdout)
        self.assertEqual([line for line in run.stdout.splitlines() if len(line) > 80], [])
        check_option_pairs(self, TOOL, "wol-listen", "wol-listen.1")
        if WINE:
            # Windows' help names its own -I forms and ethers file; the pages
            # describe both, and are checked against Linux's help.
            return
        check_help_text(self, run.stdout, "wol-listen", "wol-listen.1")


def run(command):
    subprocess.run(command, check=True, timeout=WAIT, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL)


def setUpModule():
    # Under Wine, the first program starts the server: let it start here, on
    # no pipe of ours (see wol_wake_test.py).
    subprocess.run(TOOL + ["--version"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=300, check=False)


if __name__ == "__main__":
    unittest.main(verbosity=1)
