#!/usr/bin/env bash
# The Python step of scripts/test-all.sh; runs alone too:
#   scripts/test-python.sh
# Builds the wheels and the source distribution (scripts/packages.sh
# python), then tests them as pip users get them:
#   wheel_contents   every wheel's and the sdist's files, tags, metadata and
#                    RECORD, and each native library's kind, exports and
#                    glibc needs (tests/python/wheels_test.py)
#   reproducible     a second build gives the same bytes
#   host_wheel       pip installs this machine's wheel offline into a new
#                    virtual environment, where pytest runs
#                    tests/python/test_package.py
#   sdist            pip installs the source distribution offline (with
#                    Debian's setuptools), and it loads the library that
#                    the system gives it
#   arm64_wheel      host_wheel's for the aarch64, armv7l and s390x wheels, in
#   armhf_wheel      Debian's Python of that architecture under qemu-user
#   s390x_wheel      (scripts/foreign-python.sh; pip itself tells that the
#                    wheel is this Python's)
# The Windows wheels are checked as files only: Windows' Python is not in
# Debian, and Wine runs no Python here. Everything it writes stays in
# build/python/test/ (the other architectures' Pythons in a cache, see
# scripts/foreign-python.sh); every datagram goes to 127.0.0.1 or into a network
# namespace of the test's own. Needs Debian's /usr/bin/python3 with venv,
# pip, pytest and setuptools. Ends with "test-python: N passed, N failed";
# exit status 0 only when nothing failed.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
work=$top/build/python/test
python=/usr/bin/python3
# pip as on a new machine: no settings of this one's, no cache.
export PIP_CONFIG_FILE=/dev/null PIP_NO_CACHE_DIR=1 PIP_DISABLE_PIP_VERSION_CHECK=1

# shellcheck source=../tests/cannot_run.sh
source "$top/tests/cannot_run.sh"
# shellcheck source=step-tests.sh
source "$top/scripts/step-tests.sh"

for module in venv ensurepip pytest setuptools; do
  "$python" -c "import $module" 2>/dev/null ||
    cannot_run "$python has no $module (python3-venv, python3-pytest, python3-setuptools)"
done

# A virtual environment that sees Debian's pytest and setuptools.
new_venv() { # FOLDER
  rm -rf "$1"
  "$python" -m venv --system-site-packages "$1"
}

reproducible() {
  local first=$work/first name status=0
  rm -rf "$first" && mkdir -p "$first"
  cp "$top"/build/packages/tarnwick_wol-* "$first/"
  "$top/scripts/packages.sh" python >/dev/null || return 1
  for name in "$first"/*; do
    if cmp "$name" "$top/build/packages/$(basename "$name")"; then
      echo "same bytes: $(basename "$name")"
    else
      status=1
    fi
  done
  return "$status"
}

host_wheel() {
  new_venv "$work/venv" || return 1
  "$work/venv/bin/pip" install --no-index \
    "$top"/build/packages/tarnwick_wol-*-py3-none-manylinux_2_17_x86_64.whl || return 1
  package_tests "$work/venv/bin/python"
}

# tests/python/test_package.py by pytest in PYTHON, from a folder of its
# own, so that nothing beside the tests is imported.
package_tests() { # PYTHON
  (cd "$work" && PYTHONDONTWRITEBYTECODE=1 "$1" -m pytest -p no:cacheprovider -v \
    "$top/tests/python/test_package.py")
}

sdist() {
  new_venv "$work/sdist-venv" || return 1
  "$work/sdist-venv/bin/pip" install --no-index --no-build-isolation \
    "$top"/build/packages/tarnwick_wol-*.tar.gz || return 1
  # No library inside: the one the system's loader finds, here the build's.
  (cd "$work" && LD_LIBRARY_PATH=$top/build/linux/lib "$work/sdist-venv/bin/python" -c '
import os, tarnwick_wol
folder = os.path.dirname(tarnwick_wol.__file__)
assert "libtarnwick-wol.so" not in os.listdir(folder), os.listdir(folder)
assert "py.typed" in os.listdir(folder)
assert tarnwick_wol.packet("00:11:22:33:44:55")[6:12].hex() == "001122334455"
print("the package of the sdist loads", tarnwick_wol.library_version(), "from the system")')
}

# A wheel of another Linux architecture, in that architecture's Python.
foreign_wheel() { # DEBIAN_ARCH WHEEL_PLATFORM
  local venv=$work/venv-$1 status
  "$top/scripts/foreign-python.sh" "$1" "$venv"
  status=$?
  [ "$status" = 0 ] || return "$status"
  "$venv/bin/pip" install --no-index "$top"/build/packages/tarnwick_wol-*-py3-none-"$2".whl ||
    return 1
  # Debian's pytest is pure Python, as is this Python's version of it.
  PYTHONPATH=/usr/lib/python3/dist-packages package_tests "$venv/bin/python"
}

main() {
  mkdir -p "$work"
  echo "-- packages"
  if ! "$top/scripts/packages.sh" python; then
    echo "test-python: 0 passed, 1 failed (the packages were not built)"
    exit 1
  fi
  local version
  version=$(cd "$top/build/packages" && ls tarnwick_wol-*.tar.gz | sed 's/^tarnwick_wol-\(.*\)\.tar\.gz$/\1/')
  run_test wheel_contents "$python" "$top/tests/python/wheels_test.py" "$top/build/packages" "$version"
  run_test reproducible reproducible
  run_test host_wheel host_wheel
  run_test sdist sdist
  run_test arm64_wheel foreign_wheel arm64 manylinux_2_17_aarch64
  run_test armhf_wheel foreign_wheel armhf manylinux_2_17_armv7l
  run_test s390x_wheel foreign_wheel s390x manylinux_2_17_s390x
  sum_up test-python
}

main "$@"
