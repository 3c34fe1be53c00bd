#!/usr/bin/env bash
# Machines known by name while they sleep, as an administrator with a laptop
# on two networks meets them. The sender has two links: wolA (10.1.0.0/24,
# where its default route goes, and a router that answers for two
# addresses) and wolB (10.2.0.0/24, a switch with the machine "desktop" and
# later an impostor). The sender talks to desktop once; `wol-wake --learn`
# (as a user, without capabilities, into $XDG_STATE_HOME) learns it, named by
# the hosts file, and "laptop" from a DHCP lease file, never seen; it passes
# over the router's MAC and a neighbour entry that failed. Desktop then
# sleeps (its address gone; only a capture and a raw listener on its link
# hear anything) and `wol-wake desktop`, with neither -i nor -I, reaches it
# as the directed broadcast 10.2.0.255 out of wolB, which -v says, while
# nothing goes out of wolA. --up tells the right machine (status 0) from an
# impostor at desktop's address with another MAC (status 4 and its message).
# --known lists what was learned; a machine whose subnet is on no interface
# is sent the default way, and that is said.
#
#   netns_known_test.sh MAC native|emulated|wine SENDER...
#
# Under Wine the sender reads Wine's neighbour table as root, with
# --known-file. Needs root; skips (77) where it cannot make namespaces.
set -euo pipefail

mac=$1 kind=$2
shift 2
sender=("$@")
# shellcheck source=netns_common.sh
source "$(dirname "$0")/netns_common.sh"

readonly desktop_ip=10.2.0.20 laptop_mac=02:00:00:00:00:21 impostor_mac=02:00:00:00:00:66
readonly router_mac=02:00:00:00:00:fe tcp_port=2222
desktop_mac=$(echo "$mac" | tr 'A-F' 'a-f')

new_namespace tx_ns tx
new_namespace router_ns router
new_namespace switch_ns switch
new_namespace desktop_ns desktop
new_namespace impostor_ns impostor

# wolA: the router, the default route, two addresses of one MAC.
link "$tx_ns" wolA 10.1.0.1/24 "$router_ns" wolA 10.1.0.254/24
ip -n "$router_ns" link set wolA address "$router_mac"
ip -n "$router_ns" addr add 10.1.0.253/24 dev wolA
ip -n "$tx_ns" route add default via 10.1.0.254
# wolB: a switch (a bridge) with the sender, desktop and the impostor.
ip -n "$switch_ns" link add br0 type bridge
ip -n "$switch_ns" link set br0 up
plug() { # NS ADDRESS/PREFIX|- MAC|-: NS's wolB, on the switch's port
  local port=p${#namespaces[@]}$RANDOM
  ip link add wolB netns "$1" type veth peer name "$port" netns "$switch_ns"
  [ "$3" = - ] || ip -n "$1" link set wolB address "$3"
  [ "$2" = - ] || ip -n "$1" addr add "$2" dev wolB
  ip -n "$switch_ns" link set "$port" master br0 up
  ip -n "$1" link set wolB up
}
plug "$tx_ns" 10.2.0.1/24 -
plug "$desktop_ns" "$desktop_ip/24" "$desktop_mac"
plug "$impostor_ns" - "$impostor_mac"
# Names come from the hosts file; no name server answers (a refusal, at once).
etc_file "$tx_ns" hosts "127.0.0.1 localhost" "$desktop_ip desktop.example.lan desktop"
etc_file "$tx_ns" resolv.conf "nameserver 127.0.0.1"
start_sender

# The sender's learning, as a user: its state directory is its own.
state=$work/state
mkdir -p "$state"
chmod 0777 "$work" "$state"
export XDG_STATE_HOME=$state
printf '%s\n' "1765620000 $laptop_mac 10.2.0.21 laptop 01:$laptop_mac" \
  "1765620000 02:00:00:00:00:22 10.2.0.22 * *" >"$work/dnsmasq.leases"
chmod a+r "$work/dnsmasq.leases"
if [ "$kind" = native ]; then
  wol_wake() { run_as_nobody "$@"; }
  known_file=$state/tarnwick-wol/machines
else
  known_file=$work/machines
  wol_wake() { run_sender --known-file "$known_file" "$@"; }
fi
# "MAC NAME # ADDRESS INTERFACE SUBNET TIME": the time left out.
known_lines() { sed 's/ [0-9T:-]*Z$/ TIME/' "$known_file"; }

# qemu-user before 10 passes no neighbour request (RTM_GETNEIGH) of an
# emulated program on to the kernel: nothing can be learned there.
if [ "$kind" = emulated ]; then
  probe=$(run_sender --learn -n --known-file "$work/probe" 2>&1 || true)
  if grep -q "Operation not supported" <<<"$probe"; then
    cannot_run_here "${sender[0]##*/} does not pass rtnetlink's neighbour requests (RTM_GETNEIGH) on to the kernel"
  fi
fi

# --- learning -------------------------------------------------------------------
# The sender talks to desktop and to both of the router's addresses, and
# once failed to reach another.
for address in "$desktop_ip" 10.1.0.254 10.1.0.253; do
  ip netns exec "$tx_ns" bash -c "echo hello >/dev/udp/$address/$probe_port"
done
wait_for "the neighbour entries to prove answers" bash -c \
  "[ \"\$(ip -n '$tx_ns' neigh show | grep -c 'lladdr.*\(REACHABLE\|STALE\|DELAY\)')\" -ge 3 ]"
ip -n "$tx_ns" neigh add 10.2.0.99 dev wolB lladdr 02:00:00:00:00:99 nud failed
# The tables list in an order of their own: each output sorted, the
# router's two addresses in either order.
# last_outcome COMMAND...: "STATUS LAST_LINE" of COMMAND.
last_outcome() {
  local out
  out=$(outcome "$@")
  echo "${out%% *} $(echo "${out#* }" | tail -n 1)"
}
sorted() { printf '%s\n' "$@" | LC_ALL=C sort; }
sorted_outcome() {
  local out
  out=$(outcome "$@")
  echo "${out%% *}"
  echo "${out#* }" | sed 's/10\.1\.0\.253, 10\.1\.0\.254/10.1.0.254, 10.1.0.253/' |
    sed 's/20[0-9T:-]*Z/TIME/' | LC_ALL=C sort
}
expect "--learn (status, output)" \
  "$(sorted_outcome wol_wake --learn --leases "$work/dnsmasq.leases")" \
  "0
$(sorted "added   02:00:00:00:00:22 (no name) 10.2.0.22 on wolB" \
    "added   $desktop_mac desktop $desktop_ip on wolB" \
    "added   $laptop_mac laptop 10.2.0.21 on wolB" \
    "passed over $router_mac: answers for 10.1.0.254, 10.1.0.253 on wolA 10.1.0.0/24: a router's or proxy ARP's MAC, taken as no machine's")"
expect "the known-machines file" "$(known_lines | LC_ALL=C sort)" \
  "$(sorted "$desktop_mac desktop # $desktop_ip wolB 10.2.0.0/24 TIME" \
    "02:00:00:00:00:22 # 10.2.0.22 wolB 10.2.0.0/24 TIME" \
    "$laptop_mac laptop # 10.2.0.21 wolB 10.2.0.0/24 TIME")"
# Learning again keeps what it knows and a person's own lines, and moves a
# machine seen elsewhere.
printf '# my printer\n02:00:00:00:00:33 printer\n' >>"$known_file"
sed -i 's/ # 10\.2\.0\.22 wolB / # 10.2.0.29 wolB /' "$known_file"
expect "--learn again (status, output)" \
  "$(sorted_outcome wol_wake --learn --leases "$work/dnsmasq.leases" | grep -v 'passed over')" \
  "0
$(sorted "changed 02:00:00:00:00:22 (no name) 10.2.0.22 on wolB, was 10.2.0.29 wolB" \
    "kept    $desktop_mac desktop $desktop_ip on wolB" \
    "kept    $laptop_mac laptop 10.2.0.21 on wolB")"
expect "a person's lines, kept" "$(tail -n 2 "$known_file")" "# my printer
02:00:00:00:00:33 printer"
expect "--known (status, output)" \
  "$(sorted_outcome wol_wake --known)" \
  "0
-        02:00:00:00:00:22  10.2.0.22  wolB       TIME
NAME     MAC                ADDRESS    INTERFACE  LAST SEEN
desktop  $desktop_mac  $desktop_ip  wolB       TIME
laptop   $laptop_mac  10.2.0.21  wolB       TIME
printer  02:00:00:00:00:33  -          -          -"

# --- desktop sleeps, and is woken by name out of the right interface ---------------
capture lan "$desktop_ns" wolB ip
capture wrong "$router_ns" wolA ip
wait_for "tshark to capture on desktop's link" probe_captured lan "$desktop_ip"
wait_for "tshark to capture on the router's link" probe_captured wrong 10.1.0.254
ip -n "$desktop_ns" addr del "$desktop_ip/24" dev wolB
expect "wol-wake -v desktop (status, output)" \
  "$(outcome wol_wake -v desktop | sed 's/(20[0-9T:-]*Z)/(TIME)/')" \
  "0 desktop: last seen at $desktop_ip on wolB (TIME): sending to 10.2.0.255:9 out of wolB, the interface of 10.2.0.0/24
sent $desktop_mac to 10.2.0.255:9 via wolB from 10.2.0.1"
expect "wol-wake laptop -n -v, never seen: its lease's subnet (status, last line)" \
  "$(last_outcome wol_wake -n -v laptop | sed 's/: [0-9a-f]*$//')" \
  "0 would send $laptop_mac to 10.2.0.255:9 via wolB from 10.2.0.1"
wait_for "tshark to show the packet on desktop's link" wire_has lan 1
expect "what reached desktop's link" "$(seen lan)" "10.2.0.255 9 $(dissected_macs "$desktop_mac")"
# The router's link heard the probe alone (tshark has shown the packet on
# the other link, which left first).
expect "what reached the router's link" "$(seen wrong)" ""

# A machine last seen on a subnet that no interface has now: the default.
printf '02:00:00:00:00:44 gone # 10.9.0.5 wolC 10.9.0.0/24 2026-01-01T00:00:00Z\n' >>"$known_file"
expect "a machine whose subnet is gone (status, output)" \
  "$(outcome wol_wake -n gone | sed 's/: [0-9a-f]*$//')" \
  "0 wol-wake: gone: 10.9.0.0/24, where it was last seen (10.9.0.5 on wolC), is on no interface now: sending to 255.255.255.255:9
would send 02:00:00:00:00:44 to 255.255.255.255:9"
if [ "$kind" != wine ]; then
  expect "a name in neither file (status, output)" "$(outcome wol_wake -n nosuch)" \
    "1 wol-wake: nosuch: not a MAC address, and not in /etc/ethers or $known_file"
fi

# --- --up: the right machine, then an impostor at its address ---------------------
# Desktop asleep, its network card listening: woken, it takes its address
# again and answers.
ip -n "$desktop_ns" addr add 10.2.0.30/24 dev wolB
ip -n "$tx_ns" neigh flush dev wolB
ip netns exec "$desktop_ns" python3 "$here/sleeping_machine.py" "$desktop_mac" - wolB \
  "$desktop_ip/24" "$tcp_port" >"$work/desktop.log" 2>&1 &
pids+=($!)
sleeper=$!
wait_for "desktop to listen while asleep" grep -q ready "$work/desktop.log"
expect "wol-wake desktop --up, the right machine (status, last line)" \
  "$(last_outcome wol_wake desktop --up "$desktop_ip:$tcp_port" -t 60 |
    sed 's/after [0-9.]* s$/after ... s/')" "0 up $desktop_ip after ... s"
kill "$sleeper" 2>/dev/null || true
wait "$sleeper" 2>/dev/null || true
# Desktop sleeps again; the impostor has its address and answers.
ip -n "$desktop_ns" addr del "$desktop_ip/24" dev wolB
ip -n "$impostor_ns" addr add "$desktop_ip/24" dev wolB
ip netns exec "$impostor_ns" python3 "$here/sleeping_machine.py" 02:00:00:00:00:01 - wolB \
  10.2.0.66/24 "$tcp_port" >"$work/impostor.log" 2>&1 &
pids+=($!)
wait_for "the impostor to listen" grep -q ready "$work/impostor.log"
ip -n "$tx_ns" neigh flush dev wolB
expect "wol-wake desktop --up, an impostor (status, last line)" \
  "$(last_outcome wol_wake desktop --up "$desktop_ip:$tcp_port" -t 60)" \
  "4 wol-wake: $desktop_ip answers as $impostor_mac, not $desktop_mac: another machine has that address"

if [ "$status" = 0 ]; then
  echo "ok: $kind sender, desktop learned, woken by name out of wolB while asleep, and told" \
    "from an impostor; laptop named by its lease; the router and a failed entry passed over"
fi
exit "$status"
