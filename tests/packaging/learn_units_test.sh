#!/usr/bin/env bash
# Checks wol-wake's learning units as the build installs them: the timer
# starts the service every 10 minutes; the service runs wol-wake --learn
# into the system's known-machines file, as root with no capability but
# reading folders, writing its state folder alone; systemd's own check finds
# nothing to report (with the build's program in ExecStart). Then the
# service's command runs once, as root in a network namespace of its own,
# into a folder of the test's, and writes an ethers file.
#   learn_units_test.sh UNIT_DIR PROGRAM BINDIR
set -euo pipefail
units=$1 program=$2 bindir=$3
service=$units/wol-wake-learn.service timer=$units/wol-wake-learn.timer
work=$(mktemp -d)
ns=
cleanup() {
  [ -z "$ns" ] || ip netns del "$ns" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}
has() { # FILE LINE: exactly that line, once
  [ "$(grep -cxF -- "$2" "$1")" = 1 ] || fail "$(basename "$1") lacks '$2'"
}
readonly command="$bindir/wol-wake --learn -q --known-file /var/lib/tarnwick-wol/machines"
has "$service" "ExecStart=$command"
has "$service" "Type=oneshot"
has "$service" "StateDirectory=tarnwick-wol"
has "$service" "ProtectSystem=strict"
has "$service" "CapabilityBoundingSet=CAP_DAC_READ_SEARCH"
has "$timer" "OnUnitActiveSec=10min"
has "$timer" "WantedBy=timers.target"

# shellcheck source=../cannot_run.sh
source "$(dirname "$0")/../cannot_run.sh"
command -v systemd-analyze >/dev/null ||
  cannot_run "systemd-analyze is not installed (on Debian: systemd), so systemd's own check of the units cannot run"
sed "s|^ExecStart=[^ ]*|ExecStart=$program|" "$service" >"$work/wol-wake-learn.service"
cp "$timer" "$work/"
if ! systemd-analyze verify --man=no "$work/wol-wake-learn.service" "$work/wol-wake-learn.timer" \
  >"$work/verify" 2>&1 || [ -s "$work/verify" ]; then
  cat "$work/verify"
  fail "systemd-analyze verify reports the units"
fi

[ "$(id -u)" = 0 ] || cannot_run "running the service's command as root needs root"
ns=tarnwick-wol-learn-$$
ip netns add "$ns" || cannot_run "cannot create network namespaces"
ip -n "$ns" link set lo up
ip -n "$ns" link add wol0 type veth peer name wol1
ip -n "$ns" addr add 10.3.0.1/24 dev wol0
ip -n "$ns" link set wol0 up
ip -n "$ns" link set wol1 up
ip -n "$ns" neigh add 10.3.0.7 dev wol0 lladdr 02:00:00:00:00:07 nud permanent
run=${command/#$bindir\/wol-wake/$program}
run=${run/\/var\/lib\/tarnwick-wol/$work/state}
# shellcheck disable=SC2086 # the unit's words, as systemd splits them
ip netns exec "$ns" $run || fail "the service's command failed"
[ "$(sed 's/ [0-9T:-]*Z$//' "$work/state/machines" 2>/dev/null)" = \
  "02:00:00:00:00:07 # 10.3.0.7 wol0 10.3.0.0/24" ] ||
  fail "the service's command wrote '$(cat "$work/state/machines" 2>/dev/null)'"
[ "$status" = 0 ] && echo "ok: the timer runs wol-wake --learn every 10 minutes, and its command learns"
exit "$status"
