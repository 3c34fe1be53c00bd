#!/usr/bin/env bash
# Checks a service's systemd unit (wol-relay's, wol-serve's) as the build
# installs it: systemd's own check finds nothing to report (with the build's
# program in ExecStart, as this machine has no installed one), and the
# service runs as a dynamic user with the capabilities given and no other,
# reads its options from /etc/default/NAME, reloads by SIGHUP, and is not
# restarted over a command line it cannot use.
#   service_unit_test.sh UNIT PROGRAM BINDIR [CAPABILITY...]
set -euo pipefail
unit=$1 program=$2 bindir=$3
shift 3
capabilities="$*"
name=$(basename "$unit" .service)
options=$(tr 'a-z-' 'A-Z_' <<<"$name")_OPTIONS
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

has() { # LINE: exactly that line, once
  [ "$(grep -cxF -- "$1" "$unit")" = 1 ] || fail "the unit lacks '$1'"
}
has "ExecStart=$bindir/$name \$$options"
has "EnvironmentFile=-/etc/default/$name"
has "ExecReload=/bin/kill -HUP \$MAINPID"
has "RestartPreventExitStatus=2"
has "DynamicUser=yes"
has "NoNewPrivileges=yes"
has "AmbientCapabilities=$capabilities"
has "CapabilityBoundingSet=$capabilities"
has "WantedBy=multi-user.target"
if grep -E '^(User|Group)=' "$unit"; then
  fail "the unit names a user: it runs as a dynamic one"
fi
granted=$({ grep -o '^[^#]*CAP_[A-Z_]*' "$unit" || true; } | grep -o 'CAP_[A-Z_]*' | sort -u |
  tr '\n' ' ' || true)
expected=$(tr ' ' '\n' <<<"$capabilities" | grep . | sort -u | tr '\n' ' ' || true)
[ "$granted" = "$expected" ] || fail "the unit grants '$granted', not '$expected'"

if ! command -v systemd-analyze >/dev/null; then
  # shellcheck source=../cannot_run.sh
  source "$(dirname "$0")/../cannot_run.sh"
  [ "$status" = 0 ] || exit 1
  cannot_run "systemd-analyze is not installed (on Debian: systemd), so systemd's own check of the unit cannot run"
else
  sed "s|^ExecStart=[^ ]*|ExecStart=$program|" "$unit" >"$work/$name.service"
  # (The manual page is checked where the package installs it: deb_test.)
  if ! systemd-analyze verify --man=no "$work/$name.service" >"$work/verify" 2>&1 ||
    [ -s "$work/verify" ]; then
    cat "$work/verify"
    fail "systemd-analyze verify reports the unit"
  fi
fi
[ "$status" = 0 ] && echo "ok: $name's unit checks clean, as a dynamic user with '${capabilities:-no capability}'"
exit "$status"
