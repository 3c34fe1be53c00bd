#!/usr/bin/env bash
# Runs a test's command while no other test on this machine holds the same
# lock: for what the machine has only one of, such as UDP port 9 on
# 127.0.0.1. CTest's RESOURCE_LOCK keeps the tests of one run apart; this
# keeps apart those of runs at the same time too (scripts/test-all.sh tests
# several builds at once; another checkout or user may be testing as well).
#   machine_lock.sh NAME COMMAND...
# The lock is the file /tmp/tarnwick-wol-NAME.lock, made by whoever comes
# first and readable by everyone. Later users only open it for reading:
# reading is enough for flock, and creating (O_CREAT) a file that another
# user owns in a sticky /tmp is refused where fs.protected_regular is on.
set -uo pipefail
lock=/tmp/tarnwick-wol-$1.lock
shift
[ -e "$lock" ] || (umask 0 && set -C && : >"$lock") 2>/dev/null
exec 9<"$lock" || exit 1
flock 9 || exit 1
# The command does not inherit the lock: a program that outlives it (a Wine
# server) must not hold it.
"$@" 9<&-
