#!/usr/bin/env bash
# Proves, as an administrator would try it, that a wake-up from network A
# reaches a machine on network B through a router only by way of wol-relay,
# and that the relay refuses, limits and logs as it says.
#
#   A 192.0.2.0/24                 router R               B 198.51.100.0/24 (a bridge in R)
#   sender .2  ── wolA ──  .1 [forwards unicast,  .1 ── relay .10, relay2 .11, target .20
#                              not directed broadcasts]
#   (and, for one case, a link wolC 203.0.113.0/24 from the relay to the target)
#
# - Without a relay, a directed broadcast from A to B's 198.51.100.255 does
#   not reach B's target (R does not forward it; a unicast sent after it
#   does arrive).
# - Debian's unmodified wakeonlan and the build's wol-wake in A send to the
#   relay's unicast address; wol-listen on the target shows each accepted
#   packet as B's broadcast, a password kept; wol-listen --expect ends with
#   0, and with 3 when nothing comes.
# - A MAC not allowed, a payload that is no magic packet and a sender
#   outside --from are refused, logged, and never reach B; refusals that
#   cost nothing (own, broadcast, sender) name no MAC. After the first of a
#   kind, refusals of that kind are counted for a few seconds: each check
#   tallies the full lines and the counts, so that it holds however the
#   windows fall, and the tally is the summary's.
# - A burst of 1,000 requests for one MAC is one broadcast, the others
#   refused as duplicates (or by the rate when it lasts); a burst of 1,000
#   MACs to a relay with --allow-any is --global-rate's number; the summary
#   counts every request (and any the system dropped).
# - Two relays on B: each one's broadcast is refused by the other (and its
#   own by itself), so one request makes one copy. Two relays whose -i
#   point at each other forward a request at most once each, with generous
#   rates, by whatever address each names the other: its own, a second
#   one, its IPv6 one, or 127.0.0.1 for two relays of one machine.
# - 127.255.255.255 is a broadcast, never forwarded; 1,000 requests from
#   outside --from write a few lines, and the summary counts them all.
# - With -I, the relay follows its interface when it is deleted and made
#   again (a new index each time): every forward arrives, and it holds no
#   more descriptors at the end than at the start.
# - -l with a link-local address and its %IFACE receives, and logs the
#   scope of a link-local source; without %IFACE it does not start, and
#   says why; -i's address on another link is no loop.
# - A SIGHUP while the relay starts (here: while it waits for a DNS server
#   of the test's own to resolve -i's name) does not end it.
# - The build's relay as an unprivileged user: port 9 needs
#   CAP_NET_BIND_SERVICE and -e CAP_NET_RAW, each named when missing; with
#   them (as its systemd unit gives them) it forwards, -e as a raw frame.
#
#   netns_relay_test.sh MAC native|emulated|wine SENDER...
#
# Needs root; skips (77) where it cannot make namespaces.
set -euo pipefail

mac=$1 kind=$2
shift 2
sender=("$@")
# shellcheck source=netns_common.sh
source "$(dirname "$0")/netns_common.sh"
needs wakeonlan setpriv ss pgrep

mapfile -t listener < <(build_program wol-listen)
mapfile -t relay < <(build_program wol-relay)
readonly a_net=192.0.2 b_net=198.51.100 c_net=203.0.113 b6=2001:db8:b
readonly relay_ip=$b_net.10 relay2_ip=$b_net.11 target_ip=$b_net.20
readonly allowed_w=02:00:00:00:00:01 allowed_p=02:00:00:00:00:03 not_allowed=02:00:00:00:00:04
readonly unrelayed=02:00:00:00:00:05 marker=02:00:00:00:00:06 burst_mac=02:00:00:00:00:07
readonly other_way=02:00:00:00:00:08 framed=02:00:00:00:00:0a last_one=02:00:00:00:00:0b
mac_lower=$(echo "$mac" | tr 'A-F' 'a-f')

# --- the networks -------------------------------------------------------------
new_namespace tx_ns a
new_namespace r_ns r
new_namespace relay_ns relay
new_namespace relay2_ns relay2
new_namespace target_ns target
link "$tx_ns" wolA "$a_net.2/24" "$r_ns" wolA "$a_net.1/24"
ip -n "$tx_ns" route add default via "$a_net.1"
ip -n "$r_ns" link add brB type bridge
ip -n "$r_ns" addr add "$b_net.1/24" brd + dev brB
ip -n "$r_ns" link set brB up
for pair in "$relay_ns:$relay_ip" "$relay2_ns:$relay2_ip" "$target_ns:$target_ip"; do
  ns=${pair%%:*} port=b${pair##*.}
  ip link add "$port" netns "$r_ns" type veth peer name wolB netns "$ns"
  ip -n "$r_ns" link set "$port" master brB up
  ip -n "$ns" addr add "${pair#*:}/24" brd + dev wolB
  ip -n "$ns" link set wolB up
  ip -n "$ns" route add default via "$b_net.1"
done
ip netns exec "$r_ns" sysctl -qw net.ipv4.ip_forward=1
start_wines "$relay_ns:relay" "$relay2_ns:relay2" "$target_ns:target"

# prefix_of NS: the Wine prefix of NS's programs.
prefix_of() {
  case "$1" in
  "$relay_ns") echo "$work/wine-relay" ;;
  "$relay2_ns") echo "$work/wine-relay2" ;;
  "$target_ns") echo "$work/wine-target" ;;
  *) echo "$work/wine" ;;
  esac
}
# run_in NS COMMAND...: runs COMMAND in NS.
run_in() {
  local ns=$1
  shift
  ip netns exec "$ns" env WINEPREFIX="$(prefix_of "$ns")" timeout 300 "$@"
}
# background NAME NS COMMAND...: COMMAND in NS with its output in NAME.out
# and NAME.err, until cleanup or stop; the PID that signals reach (timeout
# passes them on, to COMMAND alone: see stoppable) in the variable pid_NAME.
background() {
  local name=$1 ns=$2
  shift 2
  rm -f "$work/$name.out" "$work/$name.err" # a waiter must not read a former run's lines
  ip netns exec "$ns" env WINEPREFIX="$(prefix_of "$ns")" "${stoppable[@]}" "$@" \
    </dev/null >"$work/$name.out" 2>"$work/$name.err" &
  pids+=($!)
  printf -v "pid_$name" %s $!
}
# stop NAME: asks NAME to stop (SIGTERM, or Wine's Ctrl-C) and waits.
stop() {
  local pid="pid_$1"
  kill -s "$([ "$kind" = wine ] && echo INT || echo TERM)" "${!pid}"
  wait "${!pid}" || fail "$1 ended with status $?: $(cat "$work/$1.err")"
}
# program_of NAME: the PID of NAME's program itself (timeout's child), for
# the signals that timeout does not pass on and for /proc. Not for Wine.
program_of() {
  local pid="pid_$1"
  wait_for "$1's program to run" pgrep -P "${!pid}" >/dev/null
  pgrep -P "${!pid}"
}
has() { grep -q -- "$2" "$work/$1" 2>/dev/null; }  # NAME.FILE PATTERN
count() { grep -c -- "$2" "$work/$1" || true; }     # NAME.FILE PATTERN
lines() { sed 's/^[0-9T:.-]* //' "$work/$1" | tr -d '\r'; } # without times
portless() { sed -E 's/( from [^ ]+):[0-9]+/\1/'; }         # sources without their ports
# heard_lines: what the target heard, "SOURCE > DESTINATION MAC ...", the
# time, interface and source port left out.
heard_lines() {
  lines target.out | sed -E 's/^[^ ]+ (udp|eth) //; s/^([0-9.]+):[0-9]+ >/\1 >/'
}
send_a() { echo "send (A): $*"; run_in "$tx_ns" "$@" >/dev/null; }
wakeonlan_a() { send_a wakeonlan "$@"; }
wol_wake_a() { send_a "${sender[@]}" "$@"; }

# gone PID: no such process, or one that ended.
gone() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null || true)
  [ -z "$state" ] || [[ $state == Z* ]]
}
# up_or_ended NAME: NAME has logged that it started, or has ended.
up_or_ended() {
  local pid="pid_$1"
  has "$1.err" "started: " || gone "${!pid}"
}

# awaited DESCRIPTION COMMAND...: as wait_for, for the outcome that a case
# checks rather than a step the test needs: when it does not come, that
# case fails, and the test goes on with the next one.
awaited() {
  local what=$1 tries=300
  shift
  until "$@"; do
    tries=$((tries - 1))
    if [ "$tries" -le 0 ]; then
      echo "FAIL: $what did not happen within 30 s" >&2
      status=1
      return 1
    fi
    sleep 0.1
  done
}

# datagrams NS COUNT TO PORT FORM [FROM]: COUNT magic packets from NS to
# TO:PORT, as fast as Python sends them, from the address FROM if given
# (an IPv6 one with its %IFACE, as TO may be); broadcasts allowed. FORM is
# the MAC, which may hold {0:02x} and {1:02x}, the datagram's number's two
# bytes.
datagrams() {
  local ns=$1
  shift
  echo "send ($ns): $1 datagrams to $2 port $3${5:+ from $5}"
  run_in "$ns" python3 -c "
import socket, sys
def place(address, port):
    if ':' not in address:
        return (address, port)
    host, _, link = address.partition('%')
    return (host, port, 0, socket.if_nametoindex(link) if link else 0)
count, to, form = int(sys.argv[1]), place(sys.argv[2], int(sys.argv[3])), sys.argv[4]
s = socket.socket(socket.AF_INET6 if len(to) == 4 else socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
if len(sys.argv) > 5:
    s.bind(place(sys.argv[5], 0))
for i in range(count):
    mac = bytes.fromhex(form.format(i >> 8, i & 255).replace(':', ''))
    s.sendto(b'\xff' * 6 + mac * 16, to)
" "$@"
}
# read_all NS [PORT]: whether the UDP sockets on PORT (9) in NS have nothing
# left to read (ss's Recv-Q), so that what is sent next finds room.
read_all() {
  ip netns exec "$1" ss -H -u -l -n "sport = :${2:-9}" | awk '{ q += $2 } END { exit q != 0 }'
}

# The refusals in NAME.err, each kind's tally: its full lines ("refused MAC
# from SOURCE: KIND: REASON") and the N of its counts ("refused N more
# (KIND) in 5.0 s: ..."); "KIND N" a line, sorted, kinds with none left out.
tallies() {
  lines "$1.err" | awk '
    /^refused [0-9]+ more \(/ { kind = $4; gsub(/[()]/, "", kind); n[kind] += $2; next }
    /^refused / { if (match($0, /: [a-z-]+: /)) n[substr($0, RSTART + 2, RLENGTH - 4)]++ }
    END { for (kind in n) print kind, n[kind] }' | sort
}
tally() { tallies "$1" | awk -v kind="$2" '$1 == kind { n = $2 } END { print n + 0 }'; } # NAME KIND
# summary NAME: NAME's last summary; its_count NUMBER_OF: one of its figures.
summary() { lines "$1.err" | grep '^summary after ' | tail -n 1; }
its_count() { sed -nE "s/.* ([0-9]+) $1.*/\1/p" <<<"$summary" | head -n 1; }
# The summary's refusals by kind, as tallies gives them.
summary_tallies() {
  sed -nE 's/.* refused \((.*)\).*/\1/p' <<<"$summary" | tr ',' '\n' | sed 's/^ //' |
    grep . | sort || true
}
# stopped NAME: stops NAME and reads its summary (into $summary), whose
# counts by kind must be the log's tallies, and whose forwarded, failed
# and refused must add up to its requests.
stopped() {
  stop "$1"
  summary=$(summary "$1")
  echo "$1: $summary"
  expect "$1's refusals, logged or counted, as its summary counts them" \
    "$(tallies "$1")" "$(summary_tallies)"
  expect "$1's summary: forwarded + failed + refused = requests" \
    "$(($(its_count forwarded) + $(its_count failed) + $(its_count refused)))" \
    "$(its_count "requests?:")"
}
# handled NAME COUNT: asks NAME for a summary (SIGUSR1) and tells whether it
# had read COUNT requests by then, or the system had dropped some of them.
# Not for Wine, whose programs have no SIGUSR1.
handled() {
  local before
  before=$(count "$1.err" "summary after ")
  kill -USR1 "$(program_of "$1")"
  wait_for "$1's summary" bash -c "[ \$(grep -c 'summary after ' '$work/$1.err') -gt $before ]"
  summary=$(summary "$1")
  [ "$(($(its_count "requests?:") + $(its_count "more dropped") + 0))" -ge "$2" ]
}

# --- the listener on B's target ---------------------------------------------------
background target "$target_ns" "${listener[@]}" -p 9
wait_for "the listener to listen" has target.err "listening on"
heard() { has target.out " $1 "; } # MAC

# --- without a relay: a directed broadcast does not cross R -------------------
wakeonlan_a -i "$b_net.255" "$unrelayed"
wakeonlan_a -i "$target_ip" "$marker" # unicast: routed
wait_for "the unicast marker to reach the target" heard "$marker"
expect "what crossed R without a relay (the marker alone)" "$(heard_lines)" \
  "$a_net.2 > $target_ip:9 $marker ok"

# --- the relay ---------------------------------------------------------------------
printf '%s\n' "# machines of B" "$allowed_w pc-w" "$mac pc-t" "$allowed_p pc-p" "$marker" \
  "$burst_mac" "$other_way" "$framed" >"$work/allow"
background relay "$relay_ns" "${relay[@]}" --allow "$work/allow" --from "$a_net.0/24" \
  -I wolB --rate 1/3600 --global-rate 100/3600
wait_for "the relay to start" has relay.err "started: "
relayed() { has relay.err "$1"; }

wakeonlan_a -i "$relay_ip" "$allowed_w"
wol_wake_a -i "$relay_ip" "$mac"
wol_wake_a -i "$relay_ip" -P 192.168.1.254 "$allowed_p"
wait_for "the three wake-ups to reach the target" heard "$allowed_p"
# Refused: a MAC not allowed, no magic packet, a sender outside --from (R).
wakeonlan_a -i "$relay_ip" "$not_allowed"
run_in "$tx_ns" bash -c "echo 'no magic here' >/dev/udp/$relay_ip/9"
echo "send (R): wakeonlan -i $relay_ip $allowed_w"
run_in "$r_ns" wakeonlan -i "$relay_ip" "$allowed_w" >/dev/null
wakeonlan_a -i "$relay_ip" "$marker"
# Each forward comes back to the relay as its own broadcast: the first is
# logged, the others may be counted. The rest is each the first of its kind.
cat >"$work/decisions" <<EOF
forwarded $allowed_w (pc-w) from $a_net.2 to $b_net.255:9
forwarded $mac_lower (pc-t) from $a_net.2 to $b_net.255:9
forwarded $allowed_p (pc-p) from $a_net.2 with its password to $b_net.255:9
refused $not_allowed from $a_net.2: not-allowed: not in $work/allow
refused - from $a_net.2: not-magic: too-short, 14 bytes, fewer than a magic packet's 102
refused - from $b_net.1: sender: not from a network of --from
forwarded $marker from $a_net.2 to $b_net.255:9
refused - from $relay_ip: own: sent by this relay
EOF
decisions() { lines relay.err | grep -v '^started' | portless | sort -u; } # each line once
all_decided() { [ -z "$(decisions | comm -13 - <(sort "$work/decisions"))" ]; }
wait_for "the relay's decisions up to the marker" all_decided
# (In sorted order: a forward's echo and the next request may come either way.)
expect "the relay's decisions" "$(decisions | grep -v '^refused [0-9]* more ')" \
  "$(sort "$work/decisions")"
wait_for "the marker at the target" has target.out "$relay_ip:[0-9]* > .* $marker ok"
expect "what the target heard through the relay" "$(heard_lines | grep "^$relay_ip " | sort)" \
  "$(sort <<EOF
$relay_ip > $b_net.255:9 $allowed_w ok
$relay_ip > $b_net.255:9 $mac_lower ok
$relay_ip > $b_net.255:9 $allowed_p password 192.168.1.254 ok
$relay_ip > $b_net.255:9 $marker ok
EOF
)"

# --- --expect -------------------------------------------------------------------------
background expect "$target_ns" "${listener[@]}" -p 7 --expect "$other_way" -t 120
wait_for "the expecting listener to listen" has expect.err "listening on"
wakeonlan_a -i "$target_ip" -p 7 "$marker"
wakeonlan_a -i "$target_ip" -p 7 "$other_way"
set +e
wait "$pid_expect"
expect_status=$?
set -e
expect "wol-listen --expect when the packet arrives (status, packets shown)" \
  "$expect_status $(lines expect.out | awk '{print $6}' | sort | tr '\n' ' ')" \
  "0 $(printf '%s\n' "$marker" "$other_way" | sort | tr '\n' ' ')"
set +e
run_in "$target_ns" "${listener[@]}" -q -p 7 --expect "$framed" -t 1 >/dev/null 2>"$work/expect3.err"
expect_status=$?
set -e
expect "wol-listen --expect when nothing comes (status, message)" \
  "$expect_status $(tr -d '\r' <"$work/expect3.err")" \
  "3 wol-listen: no packet for $framed in 1 s"

# --- a burst of 1,000 for one MAC ---------------------------------------------------------
datagrams "$tx_ns" 1000 "$relay_ip" 9 "$burst_mac"
wait_for "the relay to read the burst" read_all "$relay_ns"
# The last request, after everything: a broadcast on B, the relay's first.
datagrams "$target_ns" 1 "$b_net.255" 9 "$last_one"
wait_for "the relay to reach the end of the burst" relayed \
  "refused - from $target_ip:[0-9]*: broadcast: sent to $b_net.255, not to this relay"
expect "forwards of the burst's MAC" "$(count relay.err "forwarded $burst_mac")" 1
expect "the first refusal of the burst's MAC" \
  "$(lines relay.err | grep "^refused $burst_mac " | head -n 1 | portless)" \
  "refused $burst_mac from $a_net.2: duplicate: the same request was forwarded within the last 2 s"
stopped relay
# Eleven requests before the burst (four of them the relay's own echoes),
# the burst and its forward's echo, the broadcast. The system counts what
# it dropped for want of room (Linux; 0 elsewhere, so not under Wine).
requests=$(its_count "requests?:") dropped=$(its_count "more dropped")
if [ "$kind" != wine ]; then
  expect "the summary: every request of the burst counted, read or dropped" \
    "$((requests + ${dropped:-0}))" 1013
fi
expect "the relay's decisions but the burst's (forwarded, not-allowed, not-magic, sender, broadcast)" \
  "$(its_count forwarded) $(tally relay not-allowed) $(tally relay not-magic) $(tally relay sender) $(tally relay broadcast)" \
  "5 1 1 1 1"
# The burst's refusals: duplicates within 2 s of its forward, by the rate
# after that; with the five echoes (one may have been dropped).
expect "the echoes and the burst's refusals" \
  "$(($(tally relay own) + $(tally relay duplicate) + $(tally relay rate-mac)))" "$((requests - 9))"
if [ -z "$dropped" ]; then
  expect "the relay's own echoes" "$(tally relay own)" 5
fi
expect "the target heard the burst's MAC" "$(count target.out " $burst_mac ")" 1

# --- two relays on B --------------------------------------------------------------------
# relay2 forwards for any MAC, at most 5 in an hour: a burst of 1,000 MACs
# is five broadcasts, each refused by relay (as a broadcast) and by relay2
# itself (as its own).
background relay "$relay_ns" "${relay[@]}" --allow "$work/allow" -I wolB --rate 1/3600
wait_for "the relay to start again" has relay.err "started: "
# A broadcast on B is no request, from whomever it comes.
echo "send (target): wakeonlan -i $b_net.255 $allowed_w"
run_in "$target_ns" wakeonlan -i "$b_net.255" "$allowed_w" >/dev/null
wait_for "the relay to refuse a broadcast" relayed \
  "refused - from $target_ip:[0-9]*: broadcast: sent to $b_net.255, not to this relay"
if [ "$kind" != wine ]; then
  background relay2 "$relay2_ns" "${relay[@]}" --allow-any -I wolB --global-rate 5/3600
  wait_for "relay2 to start" has relay2.err "started: "
  datagrams "$tx_ns" 1000 "$relay2_ip" 9 "02:01:00:00:{0:02x}:{1:02x}"
  wait_for "relay2 to read the burst" read_all "$relay2_ns"
  # The burst and the echoes of its five forwards.
  wait_for "relay2 to reach the end of its burst" handled relay2 1005
  expect "relay2's forwards of 1000 MACs" "$(count relay2.err "forwarded 02:01:")" 5
  # The target's broadcast and relay2's five.
  wait_for "relay to see relay2's five broadcasts" handled relay 6
  # One request to relay: one copy on B, refused by relay2 as a broadcast.
  wakeonlan_a -i "$relay_ip" "$framed"
  wait_for "relay2 to refuse relay's broadcast" has relay2.err \
    "refused - from $relay_ip:[0-9]*: broadcast: sent to $b_net.255, not to this relay"
  wait_for "relay to refuse its own broadcast" relayed \
    "refused - from $relay_ip:[0-9]*: own: sent by this relay"
  wakeonlan_a -i "$target_ip" "$marker" # after any copy there could be
  wait_for "the marker" heard "$a_net.2:[0-9]* > $target_ip:9 $marker"
  expect "copies of one request on B with two relays" "$(count target.out " $framed ")" 1
  stopped relay2
  expect "relay2's forwards and broadcasts refused" \
    "$(its_count forwarded) $(tally relay2 broadcast)" "5 1"
  stopped relay
  expect "relay's forwards, and broadcasts and echoes refused" \
    "$(its_count forwarded) $(tally relay broadcast) $(tally relay own)" "1 6 1"
else
  stopped relay
fi

# --- two relays whose -i point at each other ---------------------------------------------
# Whatever address each names the other by, a request is forwarded at most
# once by each, though the rates would allow fifty: the second arrival at a
# relay is refused as a loop when -i names its sender, or else as the
# request it has just forwarded. chain1 (on the relay's machine, port 10009)
# sends to -i on chain2's port; chain2 to -i on 10009.
ip -n "$relay_ns" addr add "$b_net.12/24" dev wolB
ip -n "$relay2_ns" addr add "$b_net.13/24" dev wolB
ip -n "$relay_ns" addr add "$b6::10/64" dev wolB nodad
ip -n "$relay2_ns" addr add "$b6::11/64" dev wolB nodad
# chain1's -i | chain2's namespace, port, -i | forwards | who refuses it, as what
chains=(
  "$relay2_ip $relay2_ns 10009 $relay_ip 1 chain2 loop"
  "$relay2_ip $relay2_ns 10009 $b_net.12 2 chain1 loop"
  "$b_net.13 $relay2_ns 10009 $b_net.12 2 chain1 duplicate"
  "$b6::11 $relay2_ns 10009 $relay_ip 2 chain1 duplicate"
  "127.0.0.1 $relay_ns 10010 127.0.0.1 2 chain1 duplicate"
)
row=0
for each in "${chains[@]}"; do
  read -r to1 ns2 port2 to2 forwards refuser refusal <<<"$each"
  row=$((row + 1))
  chained=02:00:00:00:09:0$row
  echo "chain1 -i $to1, chain2 -i $to2"
  background chain1 "$relay_ns" "${relay[@]}" -p 10009 --allow-any --rate 50/1 \
    --global-rate 100/1 -i "$to1" --to-port "$port2"
  background chain2 "$ns2" "${relay[@]}" -p "$port2" --allow-any --rate 50/1 \
    --global-rate 100/1 -i "$to2" --to-port 10009
  wait_for "the chained relays to start" bash -c \
    "grep -q started: '$work/chain1.err' && grep -q started: '$work/chain2.err'"
  wakeonlan_a -i "$relay_ip" -p 10009 "$chained"
  if awaited "$refuser to refuse it as $refusal (chain1 -i $to1, chain2 -i $to2)" \
    has "$refuser.err" "refused $chained from [^ ]*: $refusal: "; then
    :
  fi
  stopped chain1
  stopped chain2
  expect "forwards of one request between relays that point at each other by $to1 and $to2" \
    "$(cat "$work"/chain*.err | grep -c "forwarded $chained")" "$forwards"
done

# --- 127.255.255.255, and a flood from outside --from --------------------------------------
# relay3 takes requests from A and from this machine's loopback, and sends to
# the target: its loopback's broadcast is refused as one, never forwarded.
background relay3 "$relay_ns" "${relay[@]}" -p 10039 --allow-any --from "$a_net.0/24" \
  --from 127.0.0.1 -i "$target_ip" --to-port 9
wait_for "relay3 to start" has relay3.err "started: "
datagrams "$relay_ns" 1 127.255.255.255 10039 02:00:00:00:0c:01
datagrams "$relay_ns" 1 127.0.0.1 10039 02:00:00:00:0c:02 # after it, forwarded
if awaited "relay3 to forward a request from its loopback" has relay3.err \
  "forwarded 02:00:00:00:0c:02 from 127.0.0.1:"; then
  expect "relay3's decisions on its loopback's broadcast" \
    "$(lines relay3.err | grep " 127.0.0.1:" | portless)" \
    "refused - from 127.0.0.1: broadcast: sent to 127.255.255.255, not to this relay
forwarded 02:00:00:00:0c:02 from 127.0.0.1 to $target_ip:9"
fi
# 1,000 requests from R's side on B (outside --from), in five rounds that
# each find room in the relay's buffer; then one from R's side on A, which
# is forwarded: a line that comes after everything before it.
started_at=$(date +%s)
for _ in 1 2 3 4 5; do
  datagrams "$r_ns" 200 "$relay_ip" 10039 02:00:00:00:0c:03 "$b_net.1"
  wait_for "relay3 to read the flood" read_all "$relay_ns" 10039
done
datagrams "$r_ns" 1 "$relay_ip" 10039 02:00:00:00:0c:04 "$a_net.1"
wait_for "relay3 to reach the end of the flood" has relay3.err "forwarded 02:00:00:00:0c:04 "
took=$(($(date +%s) - started_at))
stopped relay3
expect "relay3's requests, read or dropped (the flood, two from its loopback, the last one)" \
  "$(($(its_count "requests?:") + $(its_count "more dropped") + 0))" 1003
expect "relay3's forwards, and refusals from outside --from" \
  "$(its_count forwarded) $(tally relay3 sender)" "2 $(($(its_count "requests?:") - 3))"
# The first refusal in full, then a count every 5 s at most (and one at the end).
flood_lines=$(lines relay3.err | grep -c "^refused.*sender")
if [ "$flood_lines" -gt $((2 * (took / 5 + 1))) ]; then
  expect "lines for 1000 refusals from outside --from in $took s" "$flood_lines" \
    "at most $((2 * (took / 5 + 1)))"
fi
expect "the first count of refusals from outside --from" \
  "$(lines relay3.err | grep -m 1 "^refused [0-9]* more (sender)" |
    sed -E 's/^refused [0-9]+ more/refused N more/; s/ in [0-9]+\.[0-9] s:/ in N.N s:/; s/ [0-9]+$/ N/')" \
  "refused N more (sender) in N.N s: from $b_net.1 N"

# --- -I's interface deleted and made again ------------------------------------------------
# relay4 sends out of wolC, a link to the target that is deleted and made
# again, with a new index, twenty times, a forward after each: every one
# arrives, and the relay holds no socket for the interfaces that went.
make_c() { link "$relay_ns" wolC "$c_net.1/24" "$target_ns" wolC "$c_net.2/24"; }
make_c
if [ "$kind" != wine ]; then
  background relay4 "$relay_ns" "${relay[@]}" -p 10049 --allow-any --global-rate 100/1 -I wolC
  wait_for "relay4 to start" has relay4.err "started: "
  descriptors() { find "/proc/$relay4_pid/fd" -mindepth 1 -maxdepth 1 | wc -l; }
  for round in $(seq 0 20); do
    if [ "$round" != 0 ]; then
      ip -n "$relay_ns" link del wolC
      make_c
    fi
    recreated=$(printf '02:00:00:00:0d:%02x' "$round")
    wakeonlan_a -i "$relay_ip" -p 10049 "$recreated"
    awaited "the forward after wolC was made again $round times" \
      has target.out "$c_net.1:[0-9]* > $c_net.255:9 $recreated ok" || break
    if [ "$round" = 0 ]; then
      relay4_pid=$(program_of relay4)
      first_descriptors=$(descriptors)
    fi
  done
  no_more_descriptors() { [ "$(descriptors)" -le "$first_descriptors" ]; }
  awaited "relay4's descriptors back to $first_descriptors after 20 new wolC" no_more_descriptors ||
    true
  echo "relay4's descriptors: $first_descriptors after the first forward, $(descriptors) at the end"
  stopped relay4
  expect "relay4's forwards and failures" "$(its_count forwarded) $(its_count failed)" "21 0"
else
  # Wine's sockets leave by an interface that Wine's server knew when it
  # started: a forward out of wolC made again fails there with "Invalid
  # argument", as a fresh Wine program's does, and /proc shows Wine's
  # descriptors, not the program's.
  echo "not under Wine: -I's interface made again (Wine keeps the interfaces it knew)"
fi

# --- -l with a link-local address ------------------------------------------------------------
# Each without duplicate address detection, so usable at once: wolC's own
# link-local address is as new as the link, and a forward there needs one.
ip -n "$relay_ns" addr add fe80::10/64 dev wolB nodad
ip -n "$relay_ns" addr add fe80::c/64 dev wolC nodad
ip -n "$target_ns" addr add fe80::1/64 dev wolB nodad
expect "-l with a link-local address but not its interface (status, message)" \
  "$(outcome run_in "$relay_ns" "${relay[@]}" -p 10029 --allow-any -l fe80::10)" \
  "1 wol-relay: -l 'fe80::10': a link-local address is one on each link; name its interface: fe80::10%IFACE"
# A source's link as the log shows it: its name, or on Windows its index
# (a destination keeps -i's words).
scope_of() {
  if [ "$kind" = wine ]; then
    ip -n "$relay_ns" -o link show "$1" | cut -d: -f1
  else
    echo "$1"
  fi
}
# relay5 receives on fe80::10 of B alone; a request from fe80::1 of B:
# -i | what relay5 logs
links=(
  "fe80::1%wolC forwarded 02:00:00:00:0e:01 from [fe80::1%$(scope_of wolB)] to [fe80::1%wolC]:10029"
  "fe80::1%wolB refused 02:00:00:00:0e:02 from [fe80::1%$(scope_of wolB)]: loop: -i would send it back where it came from"
)
garbled=$(links_garbled)
if [ -n "$garbled" ]; then
  echo "skipped: relay5, a link-local source on one link and -i on another: $garbled"
else
  for each in "${links[@]}"; do
    read -r to decision <<<"$each"
    background relay5 "$relay_ns" "${relay[@]}" -p 10029 -l fe80::10%wolB --allow-any -i "$to" \
      --to-port 10029
    wait_for "relay5 to start or end" up_or_ended relay5
    if has relay5.err "started: "; then
      link_mac=$(awk '{print $2}' <<<"$decision")
      datagrams "$target_ns" 1 fe80::10%wolB 10029 "$link_mac" fe80::1%wolB
      if awaited "relay5 (-i $to) to decide on $link_mac" has relay5.err " $link_mac from "; then
        expect "relay5 with -i $to on a request from fe80::1 of B" \
          "$(lines relay5.err | grep " $link_mac from " | portless)" "$decision"
      fi
      stopped relay5
    else
      echo "FAIL: relay5 did not start on fe80::10%wolB: $(cat "$work/relay5.err")" >&2
      status=1
    fi
  done
fi

# --- a SIGHUP while the relay starts ----------------------------------------------------------
# The relay waits for -i's name from a DNS server of the test's own, which
# answers only once the relay has had its SIGHUP. Before any of that, the
# relay's handlers are in place: the signal asks it to read its allow-list
# again once it runs, and never ends it.
if [ "$kind" != wine ]; then
  etc_file "$relay_ns" resolv.conf "nameserver 127.0.0.1" "options timeout:30 attempts:2"
  ip netns exec "$relay_ns" timeout 300 python3 -c "
import os, socket, sys, time
base, address = sys.argv[1], socket.inet_aton(sys.argv[2])
def note(text):
    with open(base + '.log', 'a') as log:
        log.write(text + '\n')
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(('127.0.0.1', 53))
s.settimeout(0.1)
note('ready')
waiting = []
end = time.monotonic() + 240
while time.monotonic() < end:
    try:
        waiting.append(s.recvfrom(512))
        note('asked')
    except socket.timeout:
        pass
    if not os.path.exists(base + '.go'):
        continue
    for query, peer in waiting:  # an address for A, none for AAAA
        question = query[12:query.index(b'\0', 12) + 5]
        a = question[-4:-2] == b'\0\1'
        answer = b'\xc0\x0c\0\1\0\1\0\0\0\x3c\0\4' + address if a else b''
        s.sendto(query[:2] + b'\x81\x80\0\1\0' + (b'\1' if a else b'\0') + b'\0\0\0\0' +
                 question + answer, peer)
    waiting = []
" "$work/dns" "$target_ip" &
  pids+=($!)
  wait_for "the DNS server to listen" has dns.log ready
  background hup "$relay_ns" "${relay[@]}" -p 10019 --allow-any -i wake-target.test
  wait_for "the relay to ask for -i's name" has dns.log asked
  hup_pid=$(program_of hup)
  expect "the starting relay's handler for SIGHUP (SigCgt's bit 0)" \
    "$((0x$(awk '/^SigCgt/ {print $2}' "/proc/$hup_pid/status") & 1))" 1
  kill -HUP "$hup_pid"
  touch "$work/dns.go"
  wait_for "the relay to start or end" up_or_ended hup
  if has hup.err "started: "; then
    awaited "the relay to read its allow-list again, as SIGHUP asked" \
      has hup.err "reload: nothing to read again (--allow-any)" || true
    stopped hup
  else
    set +e
    wait "$pid_hup"
    hup_status=$?
    set -e
    expect "the relay after a SIGHUP while it started (status, log)" \
      "$hup_status $(tr -d '\r' <"$work/hup.err")" "running, then reload"
  fi
else
  echo "not under Wine: a SIGHUP while the relay starts (Windows programs have no SIGHUP)"
fi
# --- as an unprivileged user, with the capabilities it needs --------------------------
if [ "$kind" = native ]; then
  status_and_error() { # COMMAND...: "STATUS FIRST_LINE_OF_STDERR"
    local result
    set +e
    "$@" >/dev/null 2>"$work/outcome"
    result=$?
    set -e
    echo "$result $(head -n 1 "$work/outcome")"
  }
  expect "the relay on port 9 without CAP_NET_BIND_SERVICE (status, message)" \
    "$(status_and_error as_nobody "$relay_ns" "" "${relay[0]}" --allow-any -I wolB)" \
    "1 wol-relay: UDP port 9: Permission denied; a port below 1024 needs root or CAP_NET_BIND_SERVICE; run as root, give the program that right once (sudo setcap cap_net_bind_service+ep \"\$(command -v wol-relay)\"), or choose a port from 1024 up with -p PORT"
  expect "the relay with -e without CAP_NET_RAW (status, message)" \
    "$(status_and_error as_nobody "$relay_ns" net_bind_service "${relay[0]}" --allow-any -e -I wolB)" \
    "1 wol-relay: -e: cannot open a raw Ethernet socket: Operation not permitted (it needs root or CAP_NET_RAW)"
  expect "wol-listen on port 9 without CAP_NET_BIND_SERVICE (status, message)" \
    "$(status_and_error as_nobody "$target_ns" "" "${listener[0]}" -4 -p 9)" \
    "1 wol-listen: UDP port 9: Permission denied; a port below 1024 needs root or CAP_NET_BIND_SERVICE; run as root, give the program that right once (sudo setcap cap_net_bind_service+ep \"\$(command -v wol-listen)\"), or choose a port from 1024 up with -p PORT"
  expect "wol-listen -e without CAP_NET_RAW (status, message)" \
    "$(status_and_error as_nobody "$target_ns" "" "${listener[0]}" -e -p 40009)" \
    "1 wol-listen: raw Ethernet frames: Operation not permitted; reading them needs root or CAP_NET_RAW; run as root, or give the program that right once (sudo setcap cap_net_raw,cap_net_bind_service+ep \"\$(command -v wol-listen)\")"
  # With both, as the unit gives them: a raw frame on B, heard as one.
  stop target
  background target "$target_ns" "${listener[@]}" -e -p 9
  wait_for "the listener to listen for frames" has target.err "raw Ethernet frames"
  cp "$work/allow" "$for_nobody/allow" # where the user can read it
  nobody_command "$relay_ns" net_bind_service,net_raw "${relay[0]}"
  "${nobody[@]}" --allow "$for_nobody/allow" -e -I wolB </dev/null >/dev/null 2>"$work/nobody.err" &
  pids+=($!)
  pid_nobody=$!
  wait_for "the unprivileged relay to start" has nobody.err "started: "
  wakeonlan_a -i "$relay_ip" "$framed"
  wait_for "the frame at the target" has target.out " eth .* $framed ok"
  relay_mac=$(ip -n "$relay_ns" link show wolB | awk '/link\/ether/ {print $2}')
  expect "the unprivileged relay's frame at the target" "$(heard_lines | grep "$framed")" \
    "$relay_mac > ff:ff:ff:ff:ff:ff $framed ok"
  kill "$pid_nobody"
fi

if [ "$status" = 0 ]; then
  echo "ok: $kind programs, wake-ups crossed R only through the relay; refusals, limits, two" \
    "relays and the capabilities behaved as documented"
fi
exit "$status"
