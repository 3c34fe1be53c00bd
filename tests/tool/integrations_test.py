"""docs/integrations.md's recipes, run as they are written: Home Assistant's
shell_command and command_line binary sensor (the YAML read as Home
Assistant reads it), the Node-RED flow's exec node (its command made as
Node-RED makes it), and wol-wake@.service and its timer as the build
installs them (systemd's own check, then the service's command run once as
an unprivileged user, as its dynamic user would, on the docs' line of the
machines file).

Everything runs in two network namespaces of the test's own, deleted on
every path: the host of the recipes (192.168.1.10/24) and, across a veth
pair, the machine (192.168.1.20, MAC 00:11:22:33:44:55) with a receiver on
UDP port 9 that sees what reaches it. The machine is awake, then answers
with another MAC (DHCP gave its address to another device), then sleeps
(it answers no ping).

    integrations_test.py WOL-WAKE UNIT_DIR BINDIR

Needs root (network namespaces) and Debian's /usr/bin/python3 with
python3-yaml; without them it skips (77), unless CI runs it as root."""
import json
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from loopback_receiver import magic_packet  # noqa: E402

TOOL, UNIT_DIR, BINDIR = sys.argv[1:4]
del sys.argv[1:4]
DOCS = os.path.join(os.path.dirname(os.path.dirname(HERE)), "docs", "integrations.md")
MAC = "00:11:22:33:44:55"
OTHER_MAC = "02:00:00:00:00:99"
SUFFIX = os.getpid()
HOST, MACHINE = f"tw-int-{SUFFIX}-h", f"tw-int-{SUFFIX}-m"
# Home Assistant's limits: a shell_command ends after 60 s, a command_line
# sensor after its command_timeout (15 s unless set).
SHELL_COMMAND_LIMIT, SENSOR_LIMIT = 60, 15


def cannot_run(why):
    if os.environ.get("CI") == "true" and os.getuid() == 0:
        print(f"FAIL: {why}")
        sys.exit(1)
    print(f"SKIP: {why}")
    sys.exit(77)


try:
    import yaml
except ImportError:
    cannot_run("yaml is not installed for /usr/bin/python3 (python3-yaml)")
if os.getuid() != 0:
    cannot_run("the recipes run in network namespaces, which need root")
for tool in ("ip", "setpriv", "systemd-analyze"):
    if not shutil.which(tool):
        cannot_run(f"{tool} is not installed (iproute2, util-linux, systemd)")


def read(path):
    with open(path, encoding="utf-8") as file:
        return file.read()


def section(title, level="##"):
    text = read(DOCS)
    found = re.search(rf"^{level} {re.escape(title)}\n(.*?)(?=^#{{2,3}} |\Z)", text, re.M | re.S)
    assert found, f"docs/integrations.md has no section {title!r}"
    return found.group(1)


def block(text, kind):
    found = re.search(rf"^```{kind}\n(.*?)^```$", text, re.M | re.S)
    assert found, f"no ```{kind} block"
    return found.group(1)


def ip(*args):
    subprocess.run(["ip", *args], check=True, timeout=60)


class Receiver:
    """UDP port 9 in the machine's namespace: every datagram, in order."""

    CODE = """
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("0.0.0.0", 9))
print("ready", flush=True)
s.settimeout(120)
for _ in range(1000):
    print(s.recv(2048).hex(), flush=True)
"""

    def __init__(self):
        self.proc = subprocess.Popen(["ip", "netns", "exec", MACHINE, sys.executable, "-c",
                                      self.CODE], stdout=subprocess.PIPE, text=True)
        assert self.next_line() == "ready"

    def next_line(self):
        ready, _, _ = select.select([self.proc.stdout], [], [], 60)
        assert ready, "the receiver said nothing for 60 s"
        return self.proc.stdout.readline().strip()

    def take(self):
        return bytes.fromhex(self.next_line())

    def nothing_before(self, marker):
        """True when the next datagram is `marker`, sent now by the host."""
        in_host([sys.executable, "-c", f"""
import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
s.sendto({marker!r}, ("192.168.1.255", 9))
"""])
        return self.take() == marker

    def stop(self):
        self.proc.kill()
        self.proc.wait(timeout=60)
        self.proc.stdout.close()


def in_host(argv, *, limit=60, user=None, libraries=None):
    """`argv` in the host's namespace, with the build's wol-wake first on
    PATH (and `libraries` on the loader's path); its status, output and
    errors."""
    prefix = ["ip", "netns", "exec", HOST]
    if user:
        prefix += ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups"]
    env = dict(os.environ, PATH=os.path.dirname(TOOL) + os.pathsep + os.environ["PATH"])
    if libraries:
        env["LD_LIBRARY_PATH"] = libraries
    return subprocess.run(prefix + argv, capture_output=True, text=True, timeout=limit,
                          env=env, check=False)


def readable_copy(program, folder):
    """A copy of the build's `program`, and of the build's libraries that it
    loads, in `folder`, for a user who cannot reach the build (Debian 13's
    /root is 0700); run it with `folder` on the loader's path."""
    os.makedirs(folder, mode=0o755)
    build = os.path.dirname(os.path.dirname(os.path.realpath(program)))
    loads = subprocess.run(["ldd", program], capture_output=True, text=True, check=True,
                           timeout=60).stdout
    for name, path in re.findall(r"^\s*(\S+) => (/\S+)", loads, re.M):
        if os.path.realpath(path).startswith(build + os.sep):
            shutil.copy(path, os.path.join(folder, name))
    shutil.copy(program, folder)
    for name in os.listdir(folder):
        os.chmod(os.path.join(folder, name), 0o755)
    return os.path.join(folder, os.path.basename(program))


def shell(command, limit):
    return in_host(["sh", "-c", command], limit=limit)


class Recipes(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.namespaces = []
        try:
            for name in (HOST, MACHINE):
                ip("netns", "add", name)
                cls.namespaces.append(name)
            ip("-n", HOST, "link", "add", "wol0", "type", "veth", "peer", "name", "wol1",
               "netns", MACHINE)
            ip("-n", HOST, "addr", "add", "192.168.1.10/24", "brd", "+", "dev", "wol0")
            ip("-n", MACHINE, "link", "set", "wol1", "address", MAC)
            ip("-n", MACHINE, "addr", "add", "192.168.1.20/24", "brd", "+", "dev", "wol1")
            for namespace, link in ((HOST, "wol0"), (MACHINE, "wol1")):
                ip("-n", namespace, "link", "set", "lo", "up")
                ip("-n", namespace, "link", "set", link, "up")
            # As systemd sets it for the host's own namespace: any group may
            # send an ICMP echo without a raw socket.
            subprocess.run(["ip", "netns", "exec", HOST, "sysctl", "-q", "-w",
                            "net.ipv4.ping_group_range=0 2147483647"], check=True, timeout=60)
            cls.receiver = Receiver()
        except BaseException:
            cls.tearDownClass()
            raise
        cls.work = tempfile.mkdtemp()
        os.chmod(cls.work, 0o755)

    @classmethod
    def tearDownClass(cls):
        receiver = getattr(cls, "receiver", None)
        if receiver:
            receiver.stop()
        for name in cls.namespaces:
            subprocess.run(["ip", "netns", "del", name], check=False, timeout=60)
        if getattr(cls, "work", None):
            shutil.rmtree(cls.work)

    def machine_is(self, state):
        """awake; another (its address answered by another MAC); asleep
        (it answers no ping, and its receiver, standing in for a sleeping
        adapter, still sees what reaches it)."""
        ip("-n", MACHINE, "link", "set", "wol1", "address", OTHER_MAC if state == "another" else MAC)
        subprocess.run(["ip", "netns", "exec", MACHINE, "sysctl", "-q", "-w",
                        f"net.ipv4.icmp_echo_ignore_all={int(state == 'asleep')}"],
                       check=True, timeout=60)
        # What the host's neighbour table held belongs to the machine before.
        ip("-n", HOST, "neigh", "flush", "dev", "wol0")

    def home_assistant(self):
        return yaml.safe_load(block(section("Home Assistant"), "yaml"))

    def test_home_assistant_wakes_and_senses(self):
        config = self.home_assistant()
        wake = config["shell_command"]["wake_desktop"]
        sensor = config["command_line"][0]["binary_sensor"]
        limit = sensor.get("command_timeout", SENSOR_LIMIT)
        # The sensor's question ends in time, whatever the machine does.
        asked = int(re.search(r" -t (\d+) ", sensor["command"]).group(1))
        self.assertLessEqual(asked + 3, limit, "the sensor's -t leaves no room")
        self.machine_is("awake")
        run = shell(wake, SHELL_COMMAND_LIMIT)
        self.assertEqual((run.returncode, run.stdout, run.stderr), (0, "", ""))
        self.assertEqual(self.receiver.take(), magic_packet(MAC))
        for state, reads in (("awake", sensor["payload_on"]), ("another", sensor["payload_off"]),
                             ("asleep", sensor["payload_off"])):
            with self.subTest(state):
                self.machine_is(state)
                run = shell(sensor["command"], 60)
                self.assertEqual((run.stdout, run.stderr), (reads + "\n", ""))
                self.assertTrue(self.receiver.nothing_before(f"sensor {state}".encode()),
                                "the sensor sent something")

    def test_node_red_flow(self):
        nodes = {node["id"]: node for node in json.loads(block(section("Node-RED"), "json"))}
        inject = next(n for n in nodes.values() if n["type"] == "inject")
        run_node = nodes[inject["wires"][0][0]]
        self.assertEqual(run_node["type"], "exec")
        self.assertEqual({nodes[w[0]]["type"] for w in run_node["wires"]}, {"debug"})
        self.machine_is("awake")

        def command(payload):
            # As the exec node makes it: the command, the message's
            # property, then what is appended; run by a shell.
            made = run_node["command"]
            if run_node["addpay"]:
                made += " " + payload
            if run_node["append"].strip():
                made += " " + run_node["append"]
            self.assertEqual(run_node["useSpawn"], "false")
            return made

        run = shell(command(inject["payload"]), int(run_node["timer"]))
        self.assertEqual((run.returncode, run.stderr), (0, ""))
        self.assertEqual(run.stdout, f"sent {MAC} to 192.168.1.255:9\n")
        self.assertEqual(self.receiver.take(), magic_packet(MAC))
        run = shell(command("no-such-machine"), int(run_node["timer"]))
        self.assertEqual(run.returncode, 1)
        self.assertTrue(run.stderr.startswith("wol-wake: no-such-machine: not a MAC address"),
                        run.stderr)
        self.assertTrue(self.receiver.nothing_before(b"node-red"), "a refused payload was sent")

    def test_systemd_template_and_timer(self):
        service = os.path.join(UNIT_DIR, "wol-wake@.service")
        timer = os.path.join(UNIT_DIR, "wol-wake@.timer")
        text = read(service)
        exec_start = f"ExecStart={BINDIR}/wol-wake --machines ${{WOL_WAKE_MACHINES}} %i"
        for line in (exec_start, "Type=oneshot", "DynamicUser=yes", "CapabilityBoundingSet=",
                     "Environment=WOL_WAKE_MACHINES=/etc/wol-serve/machines"):
            self.assertIn(line, text.splitlines())
        self.assertIn("WantedBy=timers.target", read(timer).splitlines())
        # systemd's own check, of an instance, with the build's program.
        checked = os.path.join(self.work, "units")
        os.makedirs(checked)
        with open(os.path.join(checked, "wol-wake@.service"), "w", encoding="utf-8") as out:
            out.write(text.replace(f"ExecStart={BINDIR}/wol-wake", f"ExecStart={TOOL}"))
        shutil.copy(timer, checked)
        verify = subprocess.run(["systemd-analyze", "verify", "--man=no",
                                 os.path.join(checked, "wol-wake@desktop.service"),
                                 os.path.join(checked, "wol-wake@desktop.timer")],
                                capture_output=True, text=True, timeout=120, check=False)
        self.assertEqual((verify.returncode, verify.stdout + verify.stderr), (0, ""))
        # The service's command once, as the docs' line of the machines file
        # says; then a line whose machine does not come up fails the unit.
        machines = os.path.join(self.work, "machines")
        with open(machines, "w", encoding="utf-8") as out:
            out.write(block(section("systemd (Linux)", "###"), "text"))
            out.write("laptop 00:11:22:33:44:66 -i 192.168.1.255 --up 192.168.1.20 -t 1 -r 0\n")
        os.chmod(machines, 0o644)
        words = exec_start.split("=", 1)[1].split()
        copies = os.path.join(self.work, "for-nobody")
        program = readable_copy(TOOL, copies)

        def start(instance):
            argv = [program if w == f"{BINDIR}/wol-wake" else machines
                    if w == "${WOL_WAKE_MACHINES}" else instance if w == "%i" else w for w in words]
            return in_host(argv, limit=180, user="65534", libraries=copies)

        self.machine_is("awake")
        run = start("desktop")
        self.assertEqual((run.returncode, run.stderr), (0, ""))
        self.assertRegex(run.stdout, rf"^sent {MAC} to 192\.168\.1\.255:9\n"
                                     r"up 192\.168\.1\.20 after \d+\.\d s\n$")
        self.assertEqual(self.receiver.take(), magic_packet(MAC))
        self.machine_is("asleep")
        run = start("laptop")
        self.assertEqual(run.returncode, 3)
        self.assertEqual(run.stderr, "wol-wake: 192.168.1.20: not up after 1 s; last try: no answer\n")
        self.assertEqual(self.receiver.take(), magic_packet("00:11:22:33:44:66"))


if __name__ == "__main__":
    unittest.main()
