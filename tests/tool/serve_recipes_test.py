"""docs/wol-serve.md's recipes, replayed with curl exactly as they are
written: every curl line of the API, Home Assistant's rest_command and its
rest binary_sensor (the YAML read as Home Assistant reads it, !secret and
all, and the sensor's template rendered by Jinja, as Home Assistant renders
it), and the Node-RED flow's http request node. The docs' host, wol.lan:9009,
is reached on 127.0.0.1 (curl --connect-to), so that each request carries
the Host header the docs' client would send; every wake goes to a receiver
of the test's own on 127.0.0.1.

    serve_recipes_test.py WOL-SERVE

Debian's /usr/bin/python3 with python3-yaml and python3-jinja2, and curl;
without them it skips (77) and says which is missing."""
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(HERE))
from loopback_receiver import Receiver, magic_packet  # noqa: E402
from running_program import WAIT, start_on_free_port  # noqa: E402

TOOL = sys.argv[1:]
del sys.argv[1:]
DOCS = os.path.join(os.path.dirname(os.path.dirname(HERE)), "docs", "wol-serve.md")
LO = "127.0.0.1"
MAC = "00:11:22:33:44:55"
DOCS_HOST = "wol.lan:9009"


def cannot_run(why):
    print(f"SKIP: {why}")
    sys.exit(77)


try:
    import jinja2
    import yaml
except ImportError as missing:
    cannot_run(f"{missing.name} is not installed for /usr/bin/python3 "
               "(python3-yaml, python3-jinja2)")
if not shutil.which("curl"):
    cannot_run("curl is not installed")


def section(title):
    """The text of the docs' section `title`, up to the next one."""
    text = open(DOCS, encoding="utf-8").read()
    found = re.search(rf"^## {re.escape(title)}\n(.*?)(?=^## )", text, re.M | re.S)
    assert found, f"docs/wol-serve.md has no section {title!r}"
    return found.group(1)


def blocks(text, language=""):
    return re.findall(rf"^```{language}\n(.*?)^```", text, re.M | re.S)


class Recipes(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temporary = tempfile.TemporaryDirectory()
        work = cls.temporary.name
        cls.receiver = Receiver()
        # The machine is "up": its --up port is open all along.
        cls.up = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        cls.up.bind((LO, 0))
        cls.up.listen(16)
        machines = os.path.join(work, "machines")
        with open(machines, "w", encoding="utf-8") as f:
            f.write(f"desktop {MAC} -i {LO} -p {cls.receiver.port} "
                    f"--up {LO}:{cls.up.getsockname()[1]}\n")
        made = subprocess.run(TOOL + ["--new-token", "home", "desktop"], capture_output=True,
                              text=True, timeout=WAIT, check=True, stdin=subprocess.DEVNULL)
        cls.token, line = [each.strip() for each in made.stdout.splitlines()][1:4:2]
        tokens = os.path.join(work, "tokens")
        with open(tokens, "w", encoding="utf-8") as f:
            f.write(line + "\n")
        cls.served, cls.port = start_on_free_port(
            lambda port: TOOL + ["--machines", machines, "--tokens", tokens, "--listen",
                                 f"{LO}:{port}", "--host", "wol.lan"], r"serving ",
            kind=socket.SOCK_STREAM)
        # The docs' request without tokens names 127.0.0.1:9009: a second
        # one, without tokens, answers to that name on a free port.
        cls.bare, cls.bare_port = start_on_free_port(
            lambda port: TOOL + ["--machines", machines, "--listen", f"{LO}:{port}",
                                 "--host", LO], r"serving ", kind=socket.SOCK_STREAM)

    @classmethod
    def tearDownClass(cls):
        for program in (cls.served, cls.bare):
            program.close()
        cls.up.close()
        cls.receiver.close()
        cls.temporary.cleanup()

    def curl(self, arguments, environment=None):
        """curl with `arguments`, the docs' hosts reached on 127.0.0.1: its
        status and body."""
        command = ["curl", "--silent", "--show-error", "--max-time", str(WAIT),
                   "--connect-to", f"wol.lan:9009:{LO}:{self.port}",
                   "--connect-to", f"{LO}:9009:{LO}:{self.bare_port}",
                   "--write-out", "\n%{http_code}"] + arguments
        done = subprocess.run(command, capture_output=True, text=True, timeout=WAIT * 2,
                              env={**os.environ, **(environment or {})}, check=True)
        body, status = done.stdout.rsplit("\n", 1)
        return int(status), body

    def test_every_curl_line_of_the_api(self):
        lines = [line for block in blocks(section("The API"))
                 for line in block.splitlines() if line.startswith("curl ")]
        self.assertEqual(len(lines), 4, lines)
        for line in lines:
            # The line as a shell would split it, $TOKEN from the environment.
            words = subprocess.run(["sh", "-c", "printf '%s\\0' " + line[len("curl "):]],
                                   capture_output=True, text=True, check=True,
                                   env={**os.environ, "TOKEN": self.token}).stdout
            status, body = self.curl(words.split("\0")[:-1])
            self.assertEqual(status, 200, (line, body))
            answer = json.loads(body)
            if "/wake" in line:
                self.assertEqual(answer["sent"][0]["to"], f"{LO}:{self.receiver.port}", line)
                self.assertEqual(self.receiver.take(1), [magic_packet(MAC)], line)
                if "wait=" in line:
                    self.assertTrue(answer["up"], line)
            else:
                self.assertEqual([m["name"] for m in answer["machines"]], ["desktop"])

    def home_assistant(self):
        class Loader(yaml.SafeLoader):
            pass
        secrets = {"wol_serve_bearer": "Bearer " + self.token}
        Loader.add_constructor("!secret", lambda loader, node: secrets[loader.construct_scalar(node)])
        [block] = blocks(section("Home Assistant"), "yaml")
        return yaml.load(block, Loader=Loader)

    def test_home_assistants_rest_command(self):
        command = self.home_assistant()["rest_command"]["wake_desktop"]
        headers = [f"{name}: {value}" for name, value in command["headers"].items()]
        arguments = ["--request", command["method"].upper()]
        for header in headers:
            arguments += ["--header", header]
        status, body = self.curl(arguments + [command["url"]])
        self.assertEqual(status, 200, body)
        self.assertEqual(self.receiver.take(1), [magic_packet(MAC)])

    def test_home_assistants_binary_sensor_is_on_once_the_machine_is_up(self):
        [sensor] = self.home_assistant()["binary_sensor"]
        self.assertEqual(sensor["platform"], "rest")
        arguments = []
        for name, value in sensor["headers"].items():
            arguments += ["--header", f"{name}: {value}"]
        template = jinja2.Environment().from_string(sensor["value_template"])
        # The first probe may not have answered yet: "unknown" until then.
        for _ in range(WAIT * 10):
            status, body = self.curl(arguments + [sensor["resource"]])
            self.assertEqual(status, 200, body)
            rendered = template.render(value_json=json.loads(body)).strip()
            if rendered == "True":
                break
            self.assertEqual(rendered, "False")
            time.sleep(0.1)
        self.assertEqual(rendered, "True")

    def test_node_reds_http_request_node(self):
        [block] = blocks(section("Node-RED"), "json")
        flow = json.loads(block)
        [node] = [each for each in flow if each["type"] == "http request"]
        self.assertEqual(node["authType"], "bearer")
        [inject] = [each for each in flow if each["type"] == "inject"]
        self.assertEqual(inject["wires"], [[node["id"]]])
        # The inject node's payload, a time in milliseconds, is the body.
        status, body = self.curl(["--request", node["method"], "--header",
                                  "Authorization: Bearer " + self.token, "--data",
                                  "1765600000000", node["url"]])
        self.assertEqual(status, 200, body)
        self.assertEqual(json.loads(body)["sent"][0]["count"], 1)
        self.assertEqual(self.receiver.take(1), [magic_packet(MAC)])


if __name__ == "__main__":
    unittest.main(verbosity=2)
