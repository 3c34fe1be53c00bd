"""python -m tarnwick_wol MAC [ADDRESS [PORT]]: sends the magic packet for
MAC to ADDRESS (default 255.255.255.255) on UDP PORT (default 9) and says
so; on failure prints the library's message and exits 1."""

from __future__ import annotations

import argparse
import sys
from typing import List, Optional

from . import DEFAULT_ADDRESS, DEFAULT_PORT, Error, __version__, library_version, send


class _Version(argparse.Action):
    """-V: the package's version and the library's, which loading tells."""

    def __init__(self, option_strings: List[str], dest: str, **kwargs: object) -> None:
        super().__init__(option_strings, dest, nargs=0,
                         help="show the versions of this package and the library")

    def __call__(self, parser: argparse.ArgumentParser, namespace: object,
                 values: object, option_string: Optional[str] = None) -> None:
        try:
            print(f"tarnwick_wol {__version__}, library {library_version()}")
        except OSError as error:
            parser.exit(1, f"tarnwick_wol: {error}\n")
        parser.exit(0)


def main(argv: Optional[List[str]] = None) -> int:
    parser = argparse.ArgumentParser(
        prog="python -m tarnwick_wol",
        description="Wake a machine by Wake-on-LAN: send the magic packet for MAC "
        "as one UDP datagram.",
    )
    parser.add_argument("mac", metavar="MAC", help="AA:BB:CC:DD:EE:FF or AABBCCDDEEFF")
    parser.add_argument(
        "address", metavar="ADDRESS", nargs="?", default=DEFAULT_ADDRESS,
        help=f"an IPv4 address (default {DEFAULT_ADDRESS})",
    )
    parser.add_argument(
        "port", metavar="PORT", nargs="?", type=int, default=DEFAULT_PORT,
        help=f"UDP port, 1 to 65535 (default {DEFAULT_PORT})",
    )
    parser.add_argument("-q", "--quiet", action="store_true", help="print only errors")
    parser.add_argument("-V", "--version", action=_Version)
    args = parser.parse_args(argv)
    try:
        send(args.mac, args.address, args.port)
    except (Error, OSError) as error:
        print(f"tarnwick_wol: {error}", file=sys.stderr)
        return 1
    if not args.quiet:
        port = args.port if args.port > 0 else DEFAULT_PORT
        print(f"sent {args.mac} to {args.address or DEFAULT_ADDRESS}:{port}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
