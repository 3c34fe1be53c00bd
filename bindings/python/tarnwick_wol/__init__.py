"""Wake-on-LAN through the tarnwick-wol library: the 102-byte magic packet
for a MAC address, or that packet sent as one UDP datagram over IPv4.

    >>> import tarnwick_wol
    >>> tarnwick_wol.send("00:11:22:33:44:55", "192.168.1.255")
    >>> tarnwick_wol.packet("001122334455")[:12].hex()
    'ffffffffffff001122334455'

A MAC address is written AA:BB:CC:DD:EE:FF (':' is the only separator) or
AABBCCDDEEFF, in any mix of upper and lower case. Every failure raises an
exception whose text is the library's own message, word for word: a fault
in an argument is a ValueError (MacAddressError, AddressError, PortError),
a failure to send is an OSError (SendError), and all four are Error.

The calls may come from any number of threads: the library keeps one
last-error message for the whole process, so each call holds one lock over
its call into the library and the reading of that call's message.

The wheels carry the native library inside the package; installed from the
source distribution, the package loads the system's (libtarnwick-wol.so.1,
from the Debian package libtarnwick-wol1, or tarnwick-wol.dll).
"""

from __future__ import annotations

import ctypes
import operator
import os
import threading
from typing import Optional

__all__ = [
    "DEFAULT_ADDRESS",
    "DEFAULT_PORT",
    "PACKET_SIZE",
    "AddressError",
    "Error",
    "MacAddressError",
    "PortError",
    "SendError",
    "library_version",
    "packet",
    "send",
]

__version__ = "1.0.0"

#: The length of a magic packet: six 0xFF bytes, then the MAC sixteen times.
PACKET_SIZE = 102
#: Where a packet goes when no address is given: the limited broadcast.
DEFAULT_ADDRESS = "255.255.255.255"
#: The UDP port a packet goes to when no port is given.
DEFAULT_PORT = 9

_INT_MIN, _INT_MAX = -(2**31), 2**31 - 1


class Error(Exception):
    """A call into the library failed; str() is the library's message."""


class MacAddressError(Error, ValueError):
    """The MAC address is empty or in neither form."""


class AddressError(Error, ValueError):
    """The address is not an IPv4 address in dotted-quad form."""


class PortError(Error, ValueError):
    """The port is above 65535."""


class SendError(Error, OSError):
    """The packet could not be sent: the socket layer did not start, no
    socket could be opened, or the send failed."""


_lock = threading.Lock()
_lib: Optional[ctypes.CDLL] = None
_dll_directory = None  # Windows: keeps the package's folder on the DLL path


def _load() -> ctypes.CDLL:
    """The native library: the one inside this package, by its absolute
    path, or else the system's. 32-bit Windows exports the functions as
    __stdcall, which WinDLL calls; everywhere else they use the C
    convention, which CDLL calls."""
    global _dll_directory
    here = os.path.dirname(os.path.abspath(__file__))
    if os.name == "nt":
        bundled = os.path.join(here, "tarnwick-wol.dll")
        system = "tarnwick-wol.dll"
        loader = ctypes.WinDLL if ctypes.sizeof(ctypes.c_void_p) == 4 else ctypes.CDLL
    else:
        bundled = os.path.join(here, "libtarnwick-wol.so")
        system = "libtarnwick-wol.so.1"
        loader = ctypes.CDLL
    path = bundled if os.path.isfile(bundled) else system
    if os.name == "nt" and path == bundled and _dll_directory is None:
        _dll_directory = os.add_dll_directory(here)
    try:
        lib = loader(path)
    except OSError as error:
        raise OSError(f"cannot load the tarnwick-wol library ({path}): {error}") from None
    lib.wol_version.argtypes = []
    lib.wol_version.restype = ctypes.c_char_p
    lib.wol_last_error.argtypes = []
    lib.wol_last_error.restype = ctypes.c_char_p
    lib.wol_packet.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_ubyte), ctypes.c_int]
    lib.wol_packet.restype = ctypes.c_int
    lib.wol_send.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int]
    lib.wol_send.restype = ctypes.c_int
    return lib


def _library() -> ctypes.CDLL:
    """The library, loaded at the first call; the caller holds the lock."""
    global _lib
    if _lib is None:
        _lib = _load()
    return _lib


def _c_text(value: Optional[str], what: str) -> Optional[bytes]:
    """`value` as the library reads it: UTF-8, whatever the locale. A NUL
    inside would end the text early, and the library would judge only what
    comes before it ("00:11:22:33:44:55\\0junk" would pass); it goes as the
    byte 0xFF instead, which no UTF-8 text holds, so that the library sees
    the whole text and names its fault itself."""
    if value is None:
        return None
    if not isinstance(value, str):
        raise TypeError(f"{what} must be str, not {type(value).__name__}")
    return value.encode("utf-8", "surrogatepass").replace(b"\0", b"\xff")


def _failure(lib: ctypes.CDLL) -> Error:
    message = (lib.wol_last_error() or b"").decode("ascii", "replace")
    if message.startswith("mac "):
        return MacAddressError(message)
    if message.startswith("invalid broadcast_ip"):
        return AddressError(message)
    if message.startswith("port "):
        return PortError(message)
    if message.startswith("buf "):
        return Error(message)
    return SendError(message)


def library_version() -> str:
    """The native library's version, such as "1.0.0"."""
    with _lock:
        return _library().wol_version().decode("ascii")


def packet(mac: str) -> bytes:
    """The 102-byte magic packet for `mac`.

    Raises MacAddressError (a ValueError) with the library's message when
    `mac` is empty or in neither form, TypeError when it is no str."""
    text = _c_text(mac, "mac")
    buffer = (ctypes.c_ubyte * PACKET_SIZE)()
    with _lock:
        lib = _library()
        if lib.wol_packet(text, buffer, PACKET_SIZE) != PACKET_SIZE:
            raise _failure(lib)
    return bytes(buffer)


def send(mac: str, address: Optional[str] = None, port: int = DEFAULT_PORT) -> None:
    """Sends the magic packet for `mac` as one UDP datagram, broadcasts
    allowed, to `address` (an IPv4 dotted quad; None or "" is
    255.255.255.255) on UDP `port` (at most 65535; 0 or below is 9).

    Raises MacAddressError, AddressError or PortError (ValueErrors) for a
    fault in an argument and SendError (an OSError) when the datagram could
    not be sent, each with the library's message; TypeError for an argument
    of the wrong type."""
    mac_text = _c_text(mac, "mac")
    address_text = _c_text(address, "address")
    port = operator.index(port)
    # ctypes would keep only the low 32 bits of a larger number (and send
    # 4294967305 to port 9): above the C int it is out of range, as the
    # library says of anything above 65535; below it, it means port 9.
    if port > _INT_MAX:
        raise PortError("port out of range")
    port = max(port, _INT_MIN)
    with _lock:
        lib = _library()
        if lib.wol_send(mac_text, address_text, port) != 0:
            raise _failure(lib)
