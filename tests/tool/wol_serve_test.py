"""wol-serve on 127.0.0.1: its page and API as a client sees them, each
refusal, a wake that reaches a receiver of the test's own, a wait for a
machine whose port opens later and for one whose port never does, the
files read again on SIGHUP, and a wake that still goes while a thousand
idle connections are open. Every datagram goes to 127.0.0.1.

    wol_serve_test.py [EMULATOR] WOL-SERVE"""
import http.client
import json
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(HERE))
from loopback_receiver import Receiver, magic_packet  # noqa: E402
from running_program import WAIT, free_port, start_on_free_port  # noqa: E402
from tool_docs import check_help_text, check_option_pairs  # noqa: E402

TOOL = sys.argv[1:]
del sys.argv[1:]
WINE = TOOL[0].endswith("wine-run.sh")
LO = "127.0.0.1"
MAC = "00:11:22:33:44:55"
OFFICE = "66:77:88:99:aa:bb"
STAMP = r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} "
STOP = signal.SIGINT if WINE else signal.SIGTERM


def new_token(client, *machines):
    """A token and its line, as --new-token prints them."""
    result = subprocess.run(TOOL + ["--new-token", client] + list(machines), capture_output=True,
                            text=True, timeout=WAIT, check=True, stdin=subprocess.DEVNULL)
    lines = [line.strip() for line in result.stdout.splitlines()]
    return lines[1], lines[3]


def free_tcp_port():
    return free_port(socket.SOCK_STREAM)


class Served:
    """wol-serve on a free port of 127.0.0.1, with the test's files."""

    def __init__(self, work, machines, tokens=None, extra=()):
        self.machines = os.path.join(work, "machines")
        with open(self.machines, "w", encoding="utf-8") as f:
            f.write(machines)
        command = ["--machines", self.machines] + list(extra)
        if tokens is not None:
            self.tokens = os.path.join(work, "tokens")
            with open(self.tokens, "w", encoding="utf-8") as f:
                f.write(tokens)
            command += ["--tokens", self.tokens]
        self.program, self.port = start_on_free_port(
            lambda port: TOOL + command + ["--listen", f"{LO}:{port}"], r"serving ",
            kind=socket.SOCK_STREAM)

    def request(self, method, path, headers=None, body=None):
        """(status, headers, parsed JSON or text)."""
        connection = http.client.HTTPConnection(LO, self.port, timeout=WAIT)
        try:
            connection.request(method, path, body=body, headers=headers or {})
            response = connection.getresponse()
            data = response.read().decode("utf-8")
            kind = response.getheader("Content-Type", "")
            return (response.status, dict(response.getheaders()),
                    json.loads(data) if kind.startswith("application/json") else data)
        finally:
            connection.close()

    def log(self):
        """The next line of its log, without its time."""
        line = self.program.next_line()
        assert line is not None and re.match(STAMP, line), (line, self.program.seen["err"])
        return re.sub("^" + STAMP, "", line)

    def stop(self):
        self.program.signal(STOP)
        return self.program.finish()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        if self.program.process.poll() is None:
            self.stop()
        self.program.close()


class WolServe(unittest.TestCase):
    def setUp(self):
        self.temporary = tempfile.TemporaryDirectory()
        self.work = self.temporary.name
        self.receiver = Receiver()
        self.lines = (f"desktop {MAC} -i {LO} -p {self.receiver.port}\n"
                      f"office {OFFICE} -i {LO} -p {self.receiver.port} -c 2\n")

    def tearDown(self):
        self.receiver.close()
        self.temporary.cleanup()

    def test_help_is_the_manual_pages_and_the_docs(self):
        check_option_pairs(self, TOOL, "wol-serve", "wol-serve.1")
        result = subprocess.run(TOOL + ["--help"], capture_output=True, text=True, timeout=WAIT,
                                stdin=subprocess.DEVNULL, check=True)
        check_help_text(self, result.stdout, "wol-serve", "wol-serve.1", least=9)

    def test_command_lines_it_refuses(self):
        cases = [
            ([], "--machines FILE is needed"),
            (["--machines", "m", "--listen", "0.0.0.0:9009"], "needs --tokens FILE"),
            (["--machines", "m", "--listen", "localhost:9009"], "must be an IP address"),
            (["--machines", "m", "--listen", "127.0.0.1:0"], "PORT must be"),
            (["--machines", "m", "extra"], "unexpected argument 'extra'"),
            (["--new-token", "a b"], "CLIENT may hold only"),
            (["--machines", "m", "--client-rate", "0/5"], "RATE must be"),
            (["--machines", "m", "--log", "file"], "WHERE must be stderr or syslog, not 'file'"),
        ]
        for args, message in cases:
            result = subprocess.run(TOOL + args, capture_output=True, text=True, timeout=WAIT,
                                    stdin=subprocess.DEVNULL, check=False)
            self.assertEqual(result.returncode, 2, args)
            self.assertIn(message, result.stderr, args)

    def test_no_other_program_takes_its_port(self):
        """A second server on its port is refused, though it asks to share
        it as the first did (Windows lets a port be shared so unless the
        first holds it alone), and the first serves on."""
        with Served(self.work, self.lines) as served:
            second = subprocess.run(
                TOOL + ["--machines", served.machines, "--listen", f"{LO}:{served.port}"],
                capture_output=True, text=True, timeout=WAIT, check=False,
                stdin=subprocess.DEVNULL)
            self.assertEqual(second.returncode, 1, second.stderr)
            self.assertIn(f"wol-serve: cannot listen on {LO}:{served.port}: ", second.stderr)
            self.assertEqual(served.request("GET", "/api/health")[0], 200)

    def test_a_client_with_a_token_wakes_its_machines_and_no_other(self):
        token, line = new_token("phone", "desktop")
        self.assertRegex(token, r"^wol_[0-9a-f]{64}$")
        self.assertRegex(line, r"^phone sha256:[0-9a-f]{64} desktop$")
        bearer = {"Authorization": "Bearer " + token}
        with Served(self.work, self.lines, tokens=line + "\n") as served:
            status, headers, page = served.request("GET", "/")
            self.assertEqual(status, 200)
            self.assertIn("<!DOCTYPE html>", page)
            self.assertIn("script-src 'self'", headers["Content-Security-Policy"])
            self.assertEqual(headers["X-Content-Type-Options"], "nosniff")
            self.assertNotIn("Set-Cookie", headers)
            self.assertNotIn("Access-Control-Allow-Origin", headers)
            self.assertEqual(served.request("GET", "/api/health")[:3:2], (200, {"status": "ok"}))

            status, headers, body = served.request("GET", "/api/machines")
            self.assertEqual((status, headers["WWW-Authenticate"]), (401, 'Bearer realm="wol-serve"'))
            self.assertRegex(served.log(), r"^- \(127.0.0.1\): refused \(401\): no token$")
            status, _, body = served.request("GET", "/api/machines", bearer)
            self.assertEqual((status, body), (200, {"machines": [{"name": "desktop", "mac": MAC}]}))

            status, _, body = served.request("POST", "/api/machines/desktop/wake", bearer)
            self.assertEqual(status, 200, body)
            self.assertEqual([(each["to"], each["count"]) for each in body["sent"]],
                             [(f"{LO}:{self.receiver.port}", 1)])
            self.assertEqual((body["machine"], body["mac"]), ("desktop", MAC))
            self.assertEqual(self.receiver.take(1), [magic_packet(MAC)])
            self.assertRegex(served.log(), rf"^phone \(127.0.0.1\) desktop: sent to {LO}:"
                                           rf"{self.receiver.port}")

            status, _, body = served.request("POST", "/api/machines/office/wake", bearer)
            self.assertEqual(status, 403)
            _, _, none = served.request("POST", "/api/machines/printer/wake", bearer)
            self.assertEqual(body, none)
            self.assertEqual(served.log(), "phone (127.0.0.1) office: refused (403): not its machine")
            # A flood of refusals: the first of each kind logged, the rest
            # counted by source, its line when the window ends or at the stop.
            for _ in range(50):
                self.assertEqual(served.request("GET", "/api/machines", {
                    "Authorization": "Bearer wol_" + "0" * 64})[0], 401)
            self.assertEqual(served.stop(), 0)
            lines = []
            while not lines or not lines[-1].startswith("summary"):
                lines.append(served.log())
                self.assertLess(len(lines), 20, lines)
            self.assertRegex(lines[-1], r"^summary after \d+ s: 1 woken, 0 failed, 53 refused "
                                        r"\(401 51, 403 2\)$")
            # Each refusal is in a line of its own or in a count (a slow
            # machine may end a window in the middle of the flood).
            def alone_and_counted(status, alone):
                counted = [int(found.group(1)) for found in (
                    re.match(rf"^refused (\d+) more \({status}\) in \d+\.\d s: from {LO} \d+$",
                             line) for line in lines) if found]
                return len([line for line in lines if line.startswith(alone)]), sum(counted)

            alone, counted = alone_and_counted(401, "- (127.0.0.1): refused (401)")
            self.assertEqual(alone + counted, 50, lines)
            self.assertLess(alone, 10, lines)
            self.assertEqual(sum(alone_and_counted(403, "phone (127.0.0.1) printer")), 1, lines)
        logged = "\n".join(served.program.seen["err"])
        self.assertNotIn(token[4:], logged)

    def test_without_tokens_only_a_request_no_page_elsewhere_can_make_wakes(self):
        with Served(self.work, self.lines) as served:
            status, _, body = served.request("POST", "/api/machines/office/wake")
            self.assertEqual((status, body["error"]),
                             (403, "a wake needs the header X-Requested-With: wol-serve"))
            # A form's POST, as another site's page would send it.
            status, _, _ = served.request(
                "POST", "/api/machines/office/wake",
                {"Content-Type": "application/x-www-form-urlencoded",
                 "Origin": "http://evil.example"}, body="a=b")
            self.assertEqual(status, 403)
            status, _, body = served.request("GET", "/api/machines", {"Host": "evil.example"})
            self.assertEqual(status, 421)
            status, _, body = served.request("POST", "/api/machines/office/wake",
                                             {"X-Requested-With": "wol-serve"})
            self.assertEqual((status, body["sent"][0]["count"]), (200, 2), body)
            self.assertEqual(self.receiver.take(2), [magic_packet(OFFICE)] * 2)

    def test_a_wait_ends_when_the_port_opens_or_when_its_time_is_up(self):
        opens_later = free_tcp_port()
        never = free_tcp_port()
        lines = (f"desktop {MAC} -i {LO} -p {self.receiver.port} --up {LO}:{opens_later} -r 1\n"
                 f"office {OFFICE} -i {LO} -p {self.receiver.port} --up {LO}:{never}\n")
        with Served(self.work, lines) as served:
            answers = {}

            def wake(name, seconds):
                answers[name] = served.request("POST", f"/api/machines/{name}/wake?wait={seconds}",
                                               {"X-Requested-With": "wol-serve"})

            waiting = threading.Thread(target=wake, args=("desktop", 60))
            waiting.start()
            # The machine "wakes" once its packet has arrived: its port opens.
            self.assertEqual(self.receiver.take(1)[:1], [magic_packet(MAC)])
            with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as listener:
                listener.bind((LO, opens_later))
                listener.listen()
                waiting.join(timeout=WAIT)
            status, _, body = answers["desktop"]
            self.assertEqual((status, body["up"]), (200, True), body)
            wake("office", 2)
            status, _, body = answers["office"]
            self.assertEqual((status, body["up"]), (200, False), body)
            self.assertGreaterEqual(body["seconds"], 2)

    @unittest.skipIf(WINE, "Windows has no SIGHUP")
    def test_sighup_reads_the_files_again_and_keeps_them_when_broken(self):
        with Served(self.work, self.lines) as served:
            with open(served.machines, "a", encoding="utf-8") as f:
                f.write(f"nas 02:00:00:00:00:01 -i {LO}\n")
            served.program.signal(signal.SIGHUP)
            self.assertEqual(served.log(), "read again: 3 machines")
            names = [m["name"] for m in served.request("GET", "/api/machines")[2]["machines"]]
            self.assertEqual(names, ["desktop", "office", "nas"])
            with open(served.machines, "a", encoding="utf-8") as f:
                f.write("broken 02:00:00:00:00:02 -p x\n")
            served.program.signal(signal.SIGHUP)
            self.assertRegex(served.log(), r"machines:4: PORT must be a number, not 'x'$")
            self.assertEqual(served.log(), "kept the machines and tokens as they were")
            self.assertEqual(len(served.request("GET", "/api/machines")[2]["machines"]), 3)

    def test_a_wake_goes_while_a_thousand_idle_connections_are_open(self):
        with Served(self.work, self.lines) as served:
            idle = []
            try:
                for _ in range(1000):
                    idle.append(socket.create_connection((LO, served.port), timeout=WAIT))
                status, _, body = served.request("POST", "/api/machines/desktop/wake",
                                                 {"X-Requested-With": "wol-serve"})
                self.assertEqual(status, 200, body)
                self.assertEqual(self.receiver.take(1), [magic_packet(MAC)])
            finally:
                for each in idle:
                    each.close()

    def test_what_a_request_may_hold_is_bounded(self):
        with Served(self.work, self.lines) as served:
            status, _, body = served.request("POST", "/api/machines/desktop/wake",
                                             {"X-Requested-With": "wol-serve"}, body="x" * 5000)
            self.assertEqual(status, 413, body)
            status, _, _ = served.request("GET", "/api/health", {"X-Padding": "y" * 10000})
            self.assertEqual(status, 431)


if __name__ == "__main__":
    unittest.main(verbosity=2)
