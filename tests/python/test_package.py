"""The Python package as pip installs it from a wheel: run by pytest with the
Python of a virtual environment that scripts/test-python.sh made and
installed the host's wheel into. Every datagram goes to 127.0.0.1, to a
receiver of the test's own; the failures to send happen where nothing can
leave: with no descriptor left for a socket, or in a network namespace of
the test's own whose loopback is down.

The library's "WSAStartup failed" and "sendto() failed" (a short send)
cannot happen on Linux, and the package never passes a buffer that gets
"buf is NULL" or "buf too small for 102-byte WoL packet"."""
import os
import re
import shutil
import socket
import subprocess
import sys
import threading

import pytest

import tarnwick_wol
from tarnwick_wol import AddressError, Error, MacAddressError, PortError, SendError

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.dirname(HERE))
from loopback_receiver import Receiver, magic_packet  # noqa: E402

MAC = "00:11:22:33:44:55"
LO = "127.0.0.1"
EMPTY = "mac is NULL or empty"
FORM = "mac must be AA:BB:CC:DD:EE:FF or AABBCCDDEEFF"
NON_HEX = "mac contains non-hex characters"
LENGTH = "mac has wrong length (expected 12 or 17 chars)"
ADDRESS = "invalid broadcast_ip (must be IPv4 dotted quad)"
PORT = "port out of range"


def test_it_is_the_wheels_package_with_its_own_library():
    folder = os.path.dirname(tarnwick_wol.__file__)
    assert sys.prefix != sys.base_prefix, "not in a virtual environment"
    assert folder.startswith(sys.prefix), f"{folder} is not the installed package"
    assert {"__init__.py", "__main__.py", "libtarnwick-wol.so", "py.typed"} <= set(
        os.listdir(folder))
    assert tarnwick_wol.library_version() == tarnwick_wol.__version__


@pytest.mark.parametrize("mac, digits", [
    ("00:11:22:33:44:55", "001122334455"),
    ("aA:Bb:cC:Dd:eE:Ff", "aabbccddeeff"),
    ("0123456789Cd", "0123456789cd"),
    ("FF:FF:FF:FF:FF:FF", "ffffffffffff"),
])
def test_the_packet_is_six_ff_then_the_mac_sixteen_times(mac, digits):
    assert tarnwick_wol.packet(mac) == bytes.fromhex("ff" * 6 + digits * 16)


def test_a_wake_arrives_on_loopback():
    with Receiver() as receiver:
        assert tarnwick_wol.send(MAC, LO, receiver.port) is None
        assert receiver.take(1) == [magic_packet(MAC)]


@pytest.mark.parametrize("call, kind, message", [
    (lambda: tarnwick_wol.packet(""), MacAddressError, EMPTY),
    (lambda: tarnwick_wol.packet(None), MacAddressError, EMPTY),
    (lambda: tarnwick_wol.packet("AA:BBCCDDEEFF"), MacAddressError, FORM),
    (lambda: tarnwick_wol.packet("AA-BB-CC-DD-EE-FF"), MacAddressError, NON_HEX),
    (lambda: tarnwick_wol.packet("AA:BB:CC:DD:EE:FF:"), MacAddressError, LENGTH),
    (lambda: tarnwick_wol.send("", LO, 9), MacAddressError, EMPTY),
    (lambda: tarnwick_wol.send("AABBCCDDEEFZ", LO, 9), MacAddressError, NON_HEX),
    (lambda: tarnwick_wol.send(MAC, "256.0.0.1", 9), AddressError, ADDRESS),
    (lambda: tarnwick_wol.send(MAC, "wol.lan", 9), AddressError, ADDRESS),
    (lambda: tarnwick_wol.send(MAC, LO, 65536), PortError, PORT),
    (lambda: tarnwick_wol.send(MAC, LO, 2**31), PortError, PORT),
    (lambda: tarnwick_wol.send(MAC, LO, 2**32 + 9), PortError, PORT),
], ids=["empty", "none", "form", "hyphens", "length", "send-empty", "send-non-hex",
        "address", "host-name", "port", "port-beyond-int", "port-that-would-wrap-to-9"])
def test_each_fault_is_its_exception_with_the_librarys_message(call, kind, message):
    with pytest.raises(kind) as raised:
        call()
    assert str(raised.value) == message
    assert isinstance(raised.value, Error) and isinstance(raised.value, ValueError)


# Every message of the library and the exception it becomes, those that no
# call from here can meet included.
KINDS = {
    EMPTY: MacAddressError, FORM: MacAddressError, NON_HEX: MacAddressError,
    LENGTH: MacAddressError, ADDRESS: AddressError, PORT: PortError,
    "WSAStartup failed": SendError, "socket() failed (winsock not initialized)": SendError,
    "sendto() failed": SendError, "sendto() failed (WSA error)": SendError,
    "buf is NULL": Error, "buf too small for 102-byte WoL packet": Error,
}


def test_every_message_of_the_library_has_its_exception():
    with open(os.path.join(TOP, "src", "wol.cpp"), encoding="utf-8") as source:
        messages = set(re.findall(r'^constexpr char k\w+\[\] = "([^"]*)";', source.read(), re.M))
    assert messages == set(KINDS)

    class Library:  # what the package reads after a failed call
        def __init__(self, message):
            self.wol_last_error = lambda: message.encode()

    for message, kind in KINDS.items():
        error = tarnwick_wol._failure(Library(message))
        assert (type(error), str(error)) == (kind, message)


@pytest.mark.parametrize("mac, message", [
    ("00:11:22:33:44:55\0", LENGTH),
    ("00:11:22:33:44\0:55", FORM),
    ("\0", NON_HEX),
    ("ÄA:BB:CC:DD:EE:FF", NON_HEX),
    ("AA:BB:CC:DD:EE:FＦ", NON_HEX),
    ("\udc80A:BB:CC:DD:EE:FF", NON_HEX),
], ids=["nul-after", "nul-inside", "nul-alone", "latin", "fullwidth", "lone-surrogate"])
def test_text_with_a_nul_or_beyond_ascii_is_judged_whole(mac, message):
    with pytest.raises(MacAddressError) as raised:
        tarnwick_wol.packet(mac)
    assert str(raised.value) == message


@pytest.mark.parametrize("address", ["127.0.0.1\0", "１２７.0.0.1", "127.0.0.1 "])
def test_an_address_with_a_nul_or_beyond_ascii_is_refused(address):
    with pytest.raises(AddressError, match=r"^invalid broadcast_ip \(must be IPv4 dotted quad\)$"):
        tarnwick_wol.send(MAC, address, 9)


@pytest.mark.parametrize("call", [
    lambda: tarnwick_wol.packet(b"001122334455"),
    lambda: tarnwick_wol.send(0x001122334455),
    lambda: tarnwick_wol.send(MAC, b"127.0.0.1", 9),
    lambda: tarnwick_wol.send(MAC, LO, 9.0),
    lambda: tarnwick_wol.send(MAC, LO, "9"),
])
def test_arguments_of_another_type_are_a_type_error(call):
    with pytest.raises(TypeError):
        call()


def in_netns(code, *, loopback_up):
    """`code` run by the venv's Python in a network namespace of its own
    (with a user namespace too when not root), its output and status; None
    where no namespace can be had. Nothing in it reaches this machine's
    network."""
    if not shutil.which("unshare") or not shutil.which("ip"):
        return None
    enter = ["unshare", "--net"] + (["--map-root-user"] if os.getuid() else [])
    up = "ip link set lo up && " if loopback_up else ""
    command = [*enter, "sh", "-c", f'{up}exec "$0" -c "$1"', sys.executable, code]
    if subprocess.run([*enter, "true"], capture_output=True, check=False).returncode != 0:
        return None
    return subprocess.run(command, capture_output=True, text=True, timeout=60, check=False)


def test_ports_zero_and_below_go_to_port_9_however_far_below():
    # Port 9 is listened on in a namespace of the test's own.
    code = """
import socket, tarnwick_wol
receiver = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
receiver.bind(("127.0.0.1", 9))
receiver.settimeout(10)
for port in (0, -1, -(2**31), -(2**31) - 1, -(2**64)):
    tarnwick_wol.send("00:11:22:33:44:55", "127.0.0.1", port)
    print(len(receiver.recv(2048)))
"""
    result = in_netns(code, loopback_up=True)
    if result is None:
        pytest.skip("no network namespace of the test's own can be made here")
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout.split() == ["102"] * 5


FAILED_SEND = """
import sys, tarnwick_wol
try:
    tarnwick_wol.send("00:11:22:33:44:55", "127.0.0.1", 9)
except tarnwick_wol.SendError as error:
    print(type(error).__name__, isinstance(error, OSError), error, sep="|")
    sys.exit(0)
sys.exit("sent")
"""


def test_no_socket_is_a_send_error():
    # Every descriptor in use: the library's socket() fails before any send.
    code = """
import resource, os, tarnwick_wol
tarnwick_wol.library_version()  # loaded while it can be
resource.setrlimit(resource.RLIMIT_NOFILE, (64, 64))
kept = []
try:
    while len(kept) < 64:
        kept.append(os.open(os.devnull, os.O_RDONLY))
except OSError:
    pass
""" + FAILED_SEND
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                            timeout=60, check=False)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "SendError|True|socket() failed (winsock not initialized)"


def test_a_refused_send_is_a_send_error():
    # A network namespace of the test's own, whose loopback is down: the
    # datagram has nowhere to go, and nothing leaves this machine.
    result = in_netns(FAILED_SEND, loopback_up=False)
    if result is None:
        pytest.skip("no network namespace of the test's own can be made here")
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "SendError|True|sendto() failed (WSA error)"


def test_eight_threads_each_get_their_own_calls_result():
    cases = [
        (lambda: tarnwick_wol.packet(MAC), magic_packet(MAC)),
        (lambda: tarnwick_wol.packet("AA-BB"), NON_HEX),
        (lambda: tarnwick_wol.packet(""), EMPTY),
        (lambda: tarnwick_wol.packet("AA:BB:CC:DD:EE:FF:"), LENGTH),
        (lambda: tarnwick_wol.send(MAC, "1.2.3", 9), ADDRESS),
        (lambda: tarnwick_wol.send(MAC, LO, 70000), PORT),
        (lambda: tarnwick_wol.packet("AA:BBCCDDEEFF"), FORM),
        (lambda: tarnwick_wol.packet("aabbccddeeff"), magic_packet("aabbccddeeff")),
    ]
    wrong = []
    start = threading.Barrier(len(cases))

    def worker(index):
        start.wait(timeout=30)
        for round_ in range(2000):
            call, expected = cases[(index + round_) % len(cases)]
            try:
                got = call()
            except Error as error:
                got = str(error)
            if got != expected:
                wrong.append((index, round_, got, expected))
                return

    threads = [threading.Thread(target=worker, args=(i,)) for i in range(len(cases))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(timeout=120)
    assert not any(thread.is_alive() for thread in threads)
    assert wrong == []


def run_module(*args):
    return subprocess.run([sys.executable, "-m", "tarnwick_wol", *args], capture_output=True,
                          text=True, timeout=60, check=False)


def test_the_module_wakes_from_a_shell():
    with Receiver() as receiver:
        result = run_module(MAC, LO, str(receiver.port))
        assert (result.returncode, result.stderr) == (0, "")
        assert result.stdout == f"sent {MAC} to {LO}:{receiver.port}\n"
        assert receiver.take(1) == [magic_packet(MAC)]
        quiet = run_module("-q", "001122334455", LO, str(receiver.port))
        assert (quiet.returncode, quiet.stdout, quiet.stderr) == (0, "", "")
        assert receiver.take(1) == [magic_packet(MAC)]


@pytest.mark.parametrize("args, status, stdout, stderr", [
    (["AA-BB-CC-DD-EE-FF", LO, "9"], 1, "", f"tarnwick_wol: {NON_HEX}\n"),
    ([MAC, "1.2.3.4.5", "9"], 1, "", f"tarnwick_wol: {ADDRESS}\n"),
    ([MAC, LO, "65536"], 1, "", f"tarnwick_wol: {PORT}\n"),
    (["-V"], 0, f"tarnwick_wol {tarnwick_wol.__version__}, library 1.0.0\n", ""),
])
def test_the_module_says_what_failed(args, status, stdout, stderr):
    result = run_module(*args)
    assert (result.returncode, result.stdout, result.stderr) == (status, stdout, stderr)


def test_the_module_refuses_a_port_that_is_no_number():
    result = run_module(MAC, LO, "nine")
    assert result.returncode == 2
    assert result.stderr.endswith("error: argument PORT: invalid int value: 'nine'\n")
