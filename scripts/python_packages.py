#!/usr/bin/env python3
"""Writes the Python package's wheels and its source distribution.

    python_packages.py --out DIR --version VERSION [--epoch SECONDS]
                       [PLATFORM=LIBRARY ...]

Each PLATFORM=LIBRARY gives one wheel, tagged py3-none-PLATFORM, of the
package in bindings/python/ with LIBRARY inside it as
tarnwick_wol/libtarnwick-wol.so or tarnwick_wol/tarnwick-wol.dll; the source
distribution is written too. VERSION (the project's) must be the version
that bindings/python/pyproject.toml and the package's __version__ give.

The same inputs give the same bytes: the files go in a fixed order, dated
SECONDS (default SOURCE_DATE_EPOCH, else 2000-01-01), with fixed
permissions and owners. A Linux library is refused when it needs a library
or a glibc symbol version that its manylinux tag does not allow (read with
binutils' readelf). Only the standard library and readelf are used.
"""
import argparse
import base64
import csv
import gzip
import hashlib
import io
import os
import re
import subprocess
import sys
import tarfile
import time
import tomllib
import zipfile

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE = os.path.join(TOP, "bindings", "python")
PACKAGE = "tarnwick_wol"
MODULES = ["__init__.py", "__main__.py", "py.typed"]

# What a manylinux_X_Y wheel's native file may need besides glibc X.Y: the
# libraries every such system has (PEP 600, as the manylinux2014 policy
# lists them).
MANYLINUX_LIBRARIES = {
    "libc.so.6", "libm.so.6", "libdl.so.2", "libpthread.so.0", "librt.so.1",
    "libgcc_s.so.1", "libstdc++.so.6",
}
# Their other version nodes, as far as manylinux2014 (glibc 2.17) allows.
MANYLINUX_2_17_NODES = {"GLIBCXX": (3, 4, 19), "CXXABI": (1, 3, 7), "GCC": (4, 8, 0)}


def fail(message):
    sys.exit(f"python_packages.py: {message}")


def project():
    with open(os.path.join(SOURCE, "pyproject.toml"), "rb") as file:
        return tomllib.load(file)["project"]


def metadata(meta, version_of):
    """The core metadata (METADATA in a wheel, PKG-INFO in an sdist)."""
    lines = [
        "Metadata-Version: 2.1",
        f"Name: {meta['name']}",
        f"Version: {version_of}",
        f"Summary: {meta['description']}",
        f"Keywords: {','.join(meta.get('keywords', []))}",
        f"License: {meta['license']['text']}",
        f"Requires-Python: {meta['requires-python']}",
    ]
    lines += [f"Classifier: {each}" for each in meta.get("classifiers", [])]
    lines.append("Description-Content-Type: text/markdown")
    with open(os.path.join(SOURCE, meta["readme"]), encoding="utf-8") as file:
        readme = file.read()
    return ("\n".join(lines) + "\n\n" + readme).encode("utf-8")


def package_version():
    with open(os.path.join(SOURCE, PACKAGE, "__init__.py"), encoding="utf-8") as file:
        found = re.search(r'^__version__ = "([^"]+)"$', file.read(), re.M)
    return found.group(1) if found else None


def read(path):
    with open(path, "rb") as file:
        return file.read()


def readelf(option, library):
    result = subprocess.run(["readelf", option, "--wide", library], capture_output=True,
                            text=True, check=False)
    if result.returncode != 0:
        fail(f"readelf {option} {library}: {result.stderr.strip()}")
    return result.stdout


def check_manylinux(platform, library):
    """Refuses a native file that needs more than its manylinux tag allows."""
    found = re.match(r"manylinux_(\d+)_(\d+)_", platform)
    if not found:
        return
    glibc = (int(found.group(1)), int(found.group(2)))
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", readelf("--dynamic", library))
    for name in needed:
        if name not in MANYLINUX_LIBRARIES and not name.startswith("ld-linux"):
            fail(f"{library} needs {name}, which {platform} does not allow")
    for node, text in re.findall(r"Name: ((?:GLIBC|GLIBCXX|CXXABI|GCC)_)([0-9.]+)",
                                 readelf("--version-info", library)):
        node = node.rstrip("_")
        have = tuple(int(part) for part in text.split("."))
        limit = glibc if node == "GLIBC" else MANYLINUX_2_17_NODES[node]
        if have > limit:
            fail(f"{library} needs {node}_{text}, above {platform}'s "
                 f"{node}_{'.'.join(map(str, limit))}")


def zip_entry(archive, name, data, epoch, executable=False):
    info = zipfile.ZipInfo(name, date_time=zip_time(epoch))
    info.compress_type = zipfile.ZIP_DEFLATED
    info.create_system = 3  # Unix, so that the permissions below count
    info.external_attr = (0o100755 if executable else 0o100644) << 16
    archive.writestr(info, data, compresslevel=9)


def zip_time(epoch):
    stamp = time.gmtime(max(epoch, 315532800))  # a zip file's dates start in 1980
    return stamp[:6]


def record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return [name, f"sha256={digest}", str(len(data))]


def write_wheel(out, meta, version_of, platform, library, epoch):
    native = "tarnwick-wol.dll" if library.endswith(".dll") else "libtarnwick-wol.so"
    files = [(f"{PACKAGE}/{name}", read(os.path.join(SOURCE, PACKAGE, name)), False)
             for name in MODULES]
    files.append((f"{PACKAGE}/{native}", read(library), True))
    info = f"{PACKAGE}-{version_of}.dist-info"
    wheel = (f"Wheel-Version: 1.0\nGenerator: tarnwick-wol scripts/python_packages.py\n"
             f"Root-Is-Purelib: false\nTag: py3-none-{platform}\n").encode()
    files += [
        (f"{info}/METADATA", metadata(meta, version_of), False),
        (f"{info}/WHEEL", wheel, False),
        (f"{info}/LICENSE", read(os.path.join(TOP, "LICENSE")), False),
    ]
    record = io.StringIO()
    writer = csv.writer(record, lineterminator="\n")
    for name, data, _ in files:
        writer.writerow(record_line(name, data))
    writer.writerow([f"{info}/RECORD", "", ""])
    files.append((f"{info}/RECORD", record.getvalue().encode(), False))
    path = os.path.join(out, f"{PACKAGE}-{version_of}-py3-none-{platform}.whl")
    with zipfile.ZipFile(path, "w") as archive:
        for name, data, executable in files:
            zip_entry(archive, name, data, epoch, executable)
    return path


def write_sdist(out, meta, version_of, epoch):
    root = f"{PACKAGE}-{version_of}"
    files = [("PKG-INFO", metadata(meta, version_of)),
             ("pyproject.toml", read(os.path.join(SOURCE, "pyproject.toml"))),
             ("README.md", read(os.path.join(SOURCE, "README.md"))),
             ("LICENSE", read(os.path.join(TOP, "LICENSE")))]
    files += [(f"{PACKAGE}/{name}", read(os.path.join(SOURCE, PACKAGE, name)))
              for name in MODULES]
    path = os.path.join(out, f"{root}.tar.gz")
    with open(path, "wb") as raw, \
            gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=epoch, compresslevel=9) as packed, \
            tarfile.open(fileobj=packed, mode="w", format=tarfile.PAX_FORMAT) as archive:
        directories = sorted({os.path.dirname(name) for name, _ in files} - {""})
        for name in [root] + [f"{root}/{each}" for each in directories]:
            entry = tarfile.TarInfo(name)
            entry.type, entry.mode, entry.mtime = tarfile.DIRTYPE, 0o755, epoch
            archive.addfile(entry)
        for name, data in files:
            entry = tarfile.TarInfo(f"{root}/{name}")
            entry.size, entry.mode, entry.mtime = len(data), 0o644, epoch
            archive.addfile(entry, io.BytesIO(data))
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--epoch", type=int,
                        default=int(os.environ.get("SOURCE_DATE_EPOCH", "946684800")))
    parser.add_argument("wheels", nargs="*", metavar="PLATFORM=LIBRARY")
    args = parser.parse_args()
    meta = project()
    for what, found in (("bindings/python/pyproject.toml", meta["version"]),
                        (f"{PACKAGE}.__version__", package_version())):
        if found != args.version:
            fail(f"{what} gives the version {found}, the project {args.version}")
    os.makedirs(args.out, exist_ok=True)
    for each in args.wheels:
        platform, _, library = each.partition("=")
        if not platform or not library:
            fail(f"not PLATFORM=LIBRARY: {each}")
        check_manylinux(platform, library)
        print(f"  {os.path.basename(write_wheel(args.out, meta, args.version, platform, library, args.epoch))}")
    print(f"  {os.path.basename(write_sdist(args.out, meta, args.version, args.epoch))}")


if __name__ == "__main__":
    main()
