#!/usr/bin/env python3
"""What the Python packages hold, as pip receives them.

    wheels_test.py PACKAGES_DIR VERSION

Exactly six wheels and one source distribution. Each wheel: exactly its
files; the package's Python files as they stand in bindings/python/; its
WHEEL (one tag, py3-none-PLATFORM, and not pure) and METADATA; a RECORD
that lists every other file once with its size and SHA-256; a native
library of its platform's kind (PE32 or PE32+, the ELF class, byte order and
machine, the hard-float ABI for armv7l) that exports exactly the four
functions (tests/packaging/exports_test.sh); a Linux one needing nothing
beyond manylinux_2_17 (libc alone, glibc symbol versions up to 2.17, read
with binutils' readelf). The source distribution: the package's files,
pyproject.toml and the same metadata, under one top folder.
"""
import base64
import csv
import email.parser
import hashlib
import io
import os
import re
import subprocess
import sys
import tarfile
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
SOURCE = os.path.join(TOP, "bindings", "python")
sys.path.insert(0, os.path.dirname(HERE))
from native_kinds import native_kind  # noqa: E402

EXPORTS_TEST = os.path.join(TOP, "tests", "packaging", "exports_test.sh")
MODULES = ["tarnwick_wol/__init__.py", "tarnwick_wol/__main__.py", "tarnwick_wol/py.typed"]
SO, DLL = "tarnwick_wol/libtarnwick-wol.so", "tarnwick_wol/tarnwick-wol.dll"

# Platform tag: (native file, its kind).
PLATFORMS = {
    "manylinux_2_17_x86_64": (SO, "ELF64 little-endian x86-64 shared object"),
    "manylinux_2_17_aarch64": (SO, "ELF64 little-endian aarch64 shared object"),
    "manylinux_2_17_armv7l": (SO, "ELF32 little-endian arm hard-float shared object"),
    "manylinux_2_17_s390x": (SO, "ELF64 big-endian s390 shared object"),
    "win_amd64": (DLL, "PE32+ x86-64 DLL"),
    "win32": (DLL, "PE32 i386 DLL"),
}

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print(f"FAIL: {what}", flush=True)


def source(name):
    with open(os.path.join(SOURCE, name), "rb") as file:
        return file.read()


def headers(data):
    return email.parser.BytesHeaderParser().parsebytes(data)


def check_metadata(where, data, version):
    meta = headers(data)
    for field, value in (("Metadata-Version", "2.1"), ("Name", "tarnwick-wol"),
                         ("Version", version), ("License", "MIT"),
                         ("Requires-Python", ">=3.8"),
                         ("Description-Content-Type", "text/markdown")):
        check(meta[field] == value, f"{where}: {field} is {meta[field]!r}, not {value!r}")
    check("Typing :: Typed" in meta.get_all("Classifier", []), f"{where}: no Typing :: Typed")
    check(data.decode().split("\n\n", 1)[1] == source("README.md").decode(),
          f"{where}: the description is not bindings/python/README.md")


def check_record(wheel, info):
    rows = list(csv.reader(io.StringIO(wheel.read(f"{info}/RECORD").decode())))
    listed = [row[0] for row in rows]
    check(sorted(listed) == sorted(wheel.namelist()) and len(set(listed)) == len(listed),
          f"{wheel.filename}: RECORD lists {listed}")
    for name, digest, size in rows:
        if name == f"{info}/RECORD":
            check((digest, size) == ("", ""), f"{wheel.filename}: RECORD has a hash of itself")
            continue
        data = wheel.read(name)
        want = "sha256=" + base64.urlsafe_b64encode(
            hashlib.sha256(data).digest()).rstrip(b"=").decode()
        check((digest, size) == (want, str(len(data))),
              f"{wheel.filename}: RECORD's {name} is {digest} {size}")


def readelf(option, path):
    return subprocess.run(["readelf", option, "--wide", path], capture_output=True, text=True,
                          check=True).stdout


def check_manylinux(where, path):
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", readelf("--dynamic", path))
    check(all(name == "libc.so.6" or name.startswith("ld-linux") for name in needed),
          f"{where} needs {needed}")
    versions = re.findall(r"Name: ([A-Z]+)_([0-9.]+)", readelf("--version-info", path))
    check(versions and all(node == "GLIBC" for node, _ in versions),
          f"{where}: version nodes {versions}")
    for node, text in versions:
        check(tuple(map(int, text.split("."))) <= (2, 17), f"{where} needs {node}_{text}")


def check_native(where, name, data, kind, folder):
    got = native_kind(name, data)
    print(f"{where}: {got}", flush=True)
    check(got == kind, f"{where} is a {got}, not a {kind}")
    path = os.path.join(folder, where.replace("/", "_"))
    with open(path, "wb") as out:
        out.write(data)
    if name == SO:
        check_manylinux(where, path)
    run = subprocess.run(["bash", EXPORTS_TEST, path, "nm", "objdump"],
                         capture_output=True, text=True, check=False)
    print(run.stdout + run.stderr, end="", flush=True)
    check(run.returncode == 0, f"{where}: exports_test.sh failed")


def check_wheel(path, platform, version, folder):
    native, kind = PLATFORMS[platform]
    info = f"tarnwick_wol-{version}.dist-info"
    with zipfile.ZipFile(path) as wheel:
        expected = set(MODULES) | {native} | {f"{info}/{name}" for name in
                                              ("METADATA", "WHEEL", "LICENSE", "RECORD")}
        check(set(wheel.namelist()) == expected and len(wheel.namelist()) == len(expected),
              f"{path} holds {sorted(wheel.namelist())}")
        if set(wheel.namelist()) != expected:
            return
        for name in MODULES:
            check(wheel.read(name) == source(name), f"{path}: {name} is not the source's")
        check(wheel.read(f"{info}/LICENSE") == open(os.path.join(TOP, "LICENSE"), "rb").read(),
              f"{path}: LICENSE")
        tags = headers(wheel.read(f"{info}/WHEEL"))
        check(tags.get_all("Tag") == [f"py3-none-{platform}"], f"{path}: tags {tags.get_all('Tag')}")
        check((tags["Wheel-Version"], tags["Root-Is-Purelib"]) == ("1.0", "false"),
              f"{path}: WHEEL says {dict(tags)}")
        check_metadata(path, wheel.read(f"{info}/METADATA"), version)
        check_record(wheel, info)
        check_native(f"{platform}/{native}", native, wheel.read(native), kind, folder)


def check_sdist(path, version, wheel_metadata):
    root = f"tarnwick_wol-{version}"
    with tarfile.open(path) as sdist:
        files = {member.name: member for member in sdist.getmembers() if member.isfile()}
        expected = {f"{root}/{name}" for name in
                    MODULES + ["PKG-INFO", "pyproject.toml", "README.md", "LICENSE"]}
        check(set(files) == expected, f"{path} holds {sorted(files)}")
        check(all(name == root or name.startswith(root + "/") for name in sdist.getnames()),
              f"{path}: not all under {root}/")
        for name in MODULES + ["pyproject.toml", "README.md"]:
            if f"{root}/{name}" in files:
                check(sdist.extractfile(files[f"{root}/{name}"]).read() == source(name),
                      f"{path}: {name} is not the source's")
        if f"{root}/PKG-INFO" in files:
            data = sdist.extractfile(files[f"{root}/PKG-INFO"]).read()
            check_metadata(f"{path} PKG-INFO", data, version)
            check(data == wheel_metadata, f"{path}: PKG-INFO is not the wheels' METADATA")


def main():
    folder, version = sys.argv[1:3]
    found = sorted(name for name in os.listdir(folder) if name.startswith("tarnwick_wol-"))
    wheels = {f"tarnwick_wol-{version}-py3-none-{platform}.whl": platform for platform in PLATFORMS}
    sdist = f"tarnwick_wol-{version}.tar.gz"
    check(found == sorted(list(wheels) + [sdist]), f"{folder} holds {found}")
    with tempfile.TemporaryDirectory() as scratch:
        for name, platform in wheels.items():
            path = os.path.join(folder, name)
            if os.path.exists(path):
                print(f"{name}: {os.path.getsize(path)} bytes", flush=True)
                check_wheel(path, platform, version, scratch)
    some_wheel = os.path.join(folder, next(iter(wheels)))
    if os.path.exists(os.path.join(folder, sdist)) and os.path.exists(some_wheel):
        with zipfile.ZipFile(some_wheel) as wheel:
            metadata = wheel.read(f"tarnwick_wol-{version}.dist-info/METADATA")
        print(f"{sdist}: {os.path.getsize(os.path.join(folder, sdist))} bytes", flush=True)
        check_sdist(os.path.join(folder, sdist), version, metadata)
    print(f"{len(failures)} failures" if failures else "the wheels and the sdist hold what they should")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
