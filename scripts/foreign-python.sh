#!/usr/bin/env bash
# A Python of another Linux architecture, run by qemu-user, for testing that
# architecture's wheel in the interpreter its users run:
#   scripts/foreign-python.sh DEBIAN_ARCH VENV
# e.g. scripts/foreign-python.sh arm64 build/python/test/venv-arm64
#
# Takes Debian's own interpreter (python3.X-minimal, libpython3.X-stdlib and
# the libraries they need) of this machine's suite and Python version from
# the machine's apt sources, with apt, in folders of its own: the system's
# dpkg, apt state and architectures stay as they are, and no root is needed.
# The packages are unpacked once into
#   ${XDG_CACHE_HOME:-~/.cache}/tarnwick-wol/python-DEBIAN_ARCH/
# and VENV becomes a virtual environment of that interpreter whose
# bin/python runs it under qemu-user, so that a test's subprocesses of
# sys.executable run it too, and whose bin/pip is the pip that Debian's
# venv installs.
#
# Status 0 with VENV ready; 77 with the reason on its last line where the
# architecture's qemu-user or packages cannot be had; 1 on anything else.
set -euo pipefail

arch=${1:?DEBIAN_ARCH: arm64, armhf or s390x}
venv=${2:?VENV: the folder to make}
case $arch in
  arm64) qemu=qemu-aarch64 ;;
  armhf) qemu=qemu-arm ;;
  s390x) qemu=qemu-s390x ;;
  *) echo "foreign-python.sh: no qemu-user known for $arch" >&2; exit 1 ;;
esac
skip() { echo "SKIP: $*"; exit 77; }

command -v "$qemu" >/dev/null || skip "no $qemu (qemu-user) to run $arch's Python"
# The pip that `python3 -m venv` puts into a virtual environment.
pip_wheel=$(compgen -G '/usr/share/python-wheels/pip-*.whl' | head -n 1) ||
  skip "no pip wheel in /usr/share/python-wheels (python3-pip-whl, which python3-venv brings)"
version=$(/usr/bin/python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')
cache=${XDG_CACHE_HOME:-$HOME/.cache}/tarnwick-wol/python-$arch
root=$cache/root

if [ ! -x "$root/usr/bin/python$version" ]; then
  apt_dir=$cache/apt
  rm -rf "$cache" && mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$cache/debs"
  : >"$apt_dir/status"
  # The machine's sources and keys; everything else of apt's its own.
  apt_options=(-o "Dir::State::Lists=$apt_dir/lists" -o "Dir::State::status=$apt_dir/status"
    -o "Dir::Cache=$apt_dir" -o "APT::Architecture=$arch" -o "APT::Architectures::=$arch"
    -o Debug::NoLocking=1 -o APT::Sandbox::User="$(id -un)")
  # apt says a source it cannot reach, and goes on: the lists tell.
  apt-get "${apt_options[@]}" -qq update >"$cache/apt.log" 2>&1 || true
  compgen -G "$apt_dir/lists/*binary-${arch}_Packages*" >/dev/null ||
    skip "apt cannot read $arch's package lists from this machine's sources ($cache/apt.log)"
  # What the interpreter needs to run: its own packages and the libraries
  # they depend on, not the programs a dpkg installation would bring along.
  mapfile -t packages < <(apt-cache "${apt_options[@]}" depends --recurse --no-recommends \
    --no-suggests --no-conflicts --no-breaks --no-replaces --no-enhances \
    "python$version-minimal" "libpython$version-stdlib" 2>>"$cache/apt.log" |
    grep -E '^(lib|zlib|python)' | grep -v perl | sort -u)
  [ "${#packages[@]}" -gt 0 ] || skip "no python$version for $arch in this machine's sources"
  # Each package at its candidate version, or else at another version that
  # the sources list: a mirror may lack an architecture's latest security
  # update and still have the release's.
  fetch() { # PACKAGE
    local other
    apt-get "${apt_options[@]}" -qq download "$1" && return 0
    for other in $(apt-cache "${apt_options[@]}" madison "$1" | awk -F'|' '{gsub(/ /, "", $2); print $2}'); do
      apt-get "${apt_options[@]}" -qq download "$1=$other" && return 0
    done
    return 1
  }
  for package in "${packages[@]}"; do
    (cd "$cache/debs" && fetch "$package") >>"$cache/apt.log" 2>&1 ||
      skip "apt cannot download $arch's $package for python$version ($cache/apt.log)"
  done
  for deb in "$cache"/debs/*.deb; do
    dpkg-deb -x "$deb" "$root.new"
  done
  # /bin, /sbin and /lib as a merged-/usr system has them, links into /usr:
  # Debian 13's packages ship /usr/lib alone, while the programs still name
  # their loader /lib/ld-linux-....so; Debian 12's ship both.
  for folder in bin sbin lib lib64; do
    if [ -d "$root.new/$folder" ] && [ ! -L "$root.new/$folder" ]; then
      mkdir -p "$root.new/usr/$folder"
      cp -a "$root.new/$folder/." "$root.new/usr/$folder/"
      rm -rf "${root:?}.new/$folder"
    fi
    [ -e "$root.new/$folder" ] || [ ! -d "$root.new/usr/$folder" ] ||
      ln -s "usr/$folder" "$root.new/$folder"
  done
  mv "$root.new" "$root"
  rm -rf "$apt_dir" "$cache/debs"
fi

# A virtual environment as `python -m venv` makes one (bin/pythonX.Y is the
# interpreter), where bin/python and bin/pip are programs that this machine
# can run: bin/python names itself as the interpreter, so that a test's
# subprocesses of sys.executable run it too; bin/pip runs the pip of
# Debian's python3-pip-whl (pure Python, from its wheel) as bin/pythonX.Y,
# whose ELF header pip reads to tell which wheels this Python takes
# (armv7l's hard float).
if [ -e "$venv" ] && [ ! -e "$venv/pyvenv.cfg" ]; then
  echo "foreign-python.sh: $venv is there and is no virtual environment: not replaced" >&2
  exit 1
fi
rm -rf "$venv"
mkdir -p "$venv/bin" "$venv/lib/python$version/site-packages"
venv=$(cd "$venv" && pwd)
printf 'home = %s\ninclude-system-site-packages = false\nversion = %s\n' \
  "$root/usr/bin" "$version" >"$venv/pyvenv.cfg"
interpreter=$root/usr/bin/python$version
ln -s "$interpreter" "$venv/bin/python$version"
printf '#!/bin/sh\nexec %s -L %q -0 "$0" %q "$@"\n' "$qemu" "$root" "$interpreter" \
  >"$venv/bin/python"
printf '#!/bin/sh\nPYTHONPATH=%q exec %s -L %q -0 %q %q -m pip "$@"\n' \
  "$pip_wheel" "$qemu" "$root" "$venv/bin/python$version" "$interpreter" >"$venv/bin/pip"
chmod +x "$venv/bin/python" "$venv/bin/pip"
"$venv/bin/python" -c 'import sys; assert sys.prefix != sys.base_prefix' ||
  { echo "foreign-python.sh: $arch's python$version does not start under $qemu" >&2; exit 1; }
echo "$arch's python$version in $venv"
