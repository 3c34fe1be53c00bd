#!/usr/bin/env bash
# Proves that wol-listen identifies what each sender sent: a sending
# namespace joined by a veth pair to a listening one, where the build's
# wol-listen shows, one line each, every mode of the build's wol-wake (-i to
# the listener, to the subnet's broadcast, the default 255.255.255.255, -a,
# -6, -P with four and six bytes, -e as a raw frame), Debian's wakeonlan and
# etherwake (to the target's own MAC, and with -b and a password to the
# broadcast MAC); tshark, on the same link, names the same MACs. The lines
# are compared whole, but for the time and the source port. Then, over a
# second link, -I shows one link's packets alone; and frames tagged 802.1Q,
# QinQ, and for a VLAN device of the listener's, each once with its tags.
#
#   netns_listen_test.sh MAC native|emulated|wine SENDER...
#
# Needs root; skips (77) where it cannot make namespaces.
set -euo pipefail

mac=$1 kind=$2
shift 2
sender=("$@")
# shellcheck source=netns_common.sh
source "$(dirname "$0")/netns_common.sh"
needs wakeonlan

mapfile -t listener < <(build_program wol-listen)
readonly tx_ip=192.0.2.1 rx_ip=192.0.2.2 password6=0a:0b:0c:0d:0e:0f
mac_lower=$(echo "$mac" | tr 'A-F' 'a-f')

new_namespace tx_ns tx
new_namespace rx_ns rx
link "$tx_ns" wol0 "$tx_ip/24" "$rx_ns" wol0 "$rx_ip/24"
ip -n "$tx_ns" addr change "$tx_ip/24" broadcast 192.0.2.255 dev wol0
ip -n "$rx_ns" addr change "$rx_ip/24" broadcast 192.0.2.255 dev wol0
ip -n "$tx_ns" route add default dev wol0 # the limited broadcast leaves by it
start_wines "$rx_ns:rx"
# IPv6 sends from a link-local address once it is no longer tentative.
wait_for "the IPv6 link-local addresses" bash -c \
  "! ip -n '$tx_ns' -6 addr show dev wol0 | grep -q tentative && ip -n '$tx_ns' -6 addr show dev wol0 | grep -q 'scope link'"

frames=()
[ "$kind" != native ] || frames=(-e) # raw frames: the Linux build, run natively
ip netns exec "$rx_ns" env WINEPREFIX="$work/wine-rx" "${stoppable[@]}" "${listener[@]}" -p 9 -p 7 \
  "${frames[@]}" </dev/null >"$work/heard" 2>"$work/listener.err" &
pids+=($!)
wait_for "wol-listen to listen" grep -q "listening on" "$work/listener.err"
capture wire "$rx_ns" wol0 ip
wait_for "tshark to capture on wol0" probe_captured wire "$rx_ip"

sent=0 udp4=0 # packets sent, and those of them that are UDP over IPv4
peer() { # PROGRAM ARGS...: Debian's wakeonlan or etherwake in the sending namespace
  echo "send: $*"
  ip netns exec "$tx_ns" timeout 300 "$@" >/dev/null
  sent=$((sent + 1))
  [ "$1" != wakeonlan ] || udp4=$((udp4 + 1))
}
send_wake() {
  echo "send: wol-wake $*"
  run_sender "$@" >/dev/null
  sent=$((sent + 1))
  [[ " $* " == *" -6 "* || " $* " == *" -e "* ]] || udp4=$((udp4 + 1))
}

send_wake -i "$rx_ip" "$mac"
send_wake -i 192.0.2.255 -p 7 "$mac"
send_wake "$mac"
send_wake -a "$mac"
send_wake -6 -I wol0 "$mac"
send_wake -i "$rx_ip" -P 192.168.1.254 "$mac"
send_wake -i "$rx_ip" -P "$password6" "$mac"
peer wakeonlan -i 192.0.2.255 "$mac"
peer wakeonlan -i "$rx_ip" -p 7 "$mac"
if [ "$kind" = native ]; then
  needs etherwake
  send_wake -e -I wol0 -P "$password6" "$mac"
  peer etherwake -i wol0 "$mac"
  peer etherwake -b -i wol0 -p 192.168.1.254 "$mac"
fi
wait_for "wol-listen to show $sent packets" \
  bash -c "[ \$(grep -c . '$work/heard') -ge $sent ]"

tx_mac=$(ip -n "$tx_ns" link show wol0 | awk '/link\/ether/ {print $2}')
# A link-local source with its link: the interface's name, or on Windows
# (as Windows writes scopes) its index.
link=wol0
[ "$kind" != wine ] || link=$(ip -n "$rx_ns" -o link show wol0 | cut -d: -f1)
# SOURCE > DESTINATION MAC [password PW] VERDICT, by kind, in sorted order.
heard=$(tr -d '\r' <"$work/heard" | sed -E 's/^[^ ]+ [^ ]+ (udp|eth) //;
  s/^([0-9.]+|\[[0-9a-f:%a-z]+\]):[0-9]+ >/\1 >/' | sort)
expected=$(sed '/^$/d' <<EOF | sort
$tx_ip > $rx_ip:9 $mac_lower ok
$tx_ip > 192.0.2.255:7 $mac_lower ok
$tx_ip > 255.255.255.255:9 $mac_lower ok
$tx_ip > 192.0.2.255:9 $mac_lower ok
[fe80::LINK%$link] > [ff02::1]:9 $mac_lower ok
$tx_ip > $rx_ip:9 $mac_lower password 192.168.1.254 ok
$tx_ip > $rx_ip:9 $mac_lower password $password6 ok
$tx_ip > 192.0.2.255:9 $mac_lower ok
$tx_ip > $rx_ip:7 $mac_lower ok
$( [ "$kind" != native ] || printf '%s\n' \
  "$tx_mac > ff:ff:ff:ff:ff:ff $mac_lower password $password6 ok" \
  "$tx_mac > $mac_lower $mac_lower ok" \
  "$tx_mac > ff:ff:ff:ff:ff:ff $mac_lower password 192.168.1.254 ok")
EOF
)
garbled=$(links_garbled)
linkless=()
if [ -n "$garbled" ]; then
  echo "skipped: the link of a link-local source: $garbled"
  linkless=(-e 's/^\[fe80::LINK%[^]]*\]/[fe80::LINK]/')
fi
expect "what wol-listen showed (source > destination, MAC, password, verdict)" \
  "$(sed -E -e 's/^\[fe80::[0-9a-f:]+(%|\])/[fe80::LINK\1/' "${linkless[@]}" <<<"$heard" | sort)" \
  "$(sed -E -e '' "${linkless[@]}" <<<"$expected" | sort)"
# tshark names the same MAC in every UDP datagram it saw (probes aside).
wait_for "tshark to show the UDP datagrams" wire_has wire "$udp4"
expect "the MACs tshark saw over IPv4" "$(seen wire | awk '{print $3}' | sort -u)" \
  "$(dissected_macs "$mac")"

# --- -I: only what arrives on that interface, datagrams as frames ---------------
# A second link between the two; wol-listen -I wol0 shows what came over
# wol0 alone, over IPv4 and IPv6 and as frames.
if [ -n "$garbled" ]; then
  echo "skipped: wol-listen -I: $garbled"
else
  link "$tx_ns" wol1 198.51.100.1/24 "$rx_ns" wol1 198.51.100.2/24
  wait_for "wol1's IPv6 link-local address" bash -c \
    "! ip -n '$tx_ns' -6 addr show dev wol1 | grep -q tentative && ip -n '$tx_ns' -6 addr show dev wol1 | grep -q 'scope link'"
  ip netns exec "$rx_ns" env WINEPREFIX="$work/wine-rx" "${stoppable[@]}" "${listener[@]}" -p 7009 \
    -I wol0 "${frames[@]}" </dev/null >"$work/chosen" 2>"$work/chosen.err" &
  pids+=($!)
  wait_for "wol-listen -I wol0 to listen" grep -q "listening on" "$work/chosen.err"
  send_wake -i 198.51.100.2 -p 7009 02:00:00:00:00:01
  send_wake -6 -I wol1 -p 7009 02:00:00:00:00:02
  [ "$kind" != native ] || send_wake -e -I wol1 02:00:00:00:00:03
  send_wake -i "$rx_ip" -p 7009 02:00:00:00:00:04 # over wol0: the end
  wait_for "wol-listen -I wol0 to show what came over wol0" grep -q 02:00:00:00:00:04 "$work/chosen"
  expect "what wol-listen -I wol0 showed of what came over both links" \
    "$(awk '{print $2, $7}' "$work/chosen" | tr -d '\r')" "wol0 02:00:00:00:00:04"
fi

# --- frames with VLAN tags --------------------------------------------------------
# 802.1Q and QinQ (802.1ad outside, 802.1Q inside), written whole by a raw
# socket of the test's; and, where the kernel has VLAN devices (8021q), one
# on the listening side that takes its VLAN's frames: each frame shown
# once, on the link it came in on, with its tags.
if [ "$kind" = native ]; then
  ip netns exec "$rx_ns" "${stoppable[@]}" "${listener[@]}" -p 7010 -e </dev/null \
    >"$work/tagged" 2>"$work/tagged.err" &
  pids+=($!)
  wait_for "wol-listen -e to listen for tagged frames" grep -q "raw Ethernet" "$work/tagged.err"
  tagged() { # MAC TAG...: a frame out of wol0 with the tags (TPID:VID), outermost first
    echo "send: a frame for $1 tagged ${*:2}"
    ip netns exec "$tx_ns" python3 - "$@" <<'PY'
import socket, sys
mac = bytes.fromhex(sys.argv[1].replace(":", ""))
s = socket.socket(socket.AF_PACKET, socket.SOCK_RAW)
s.bind(("wol0", 0))
header = b"\xff" * 6 + s.getsockname()[4][:6]
for tag in sys.argv[2:]:
    tpid, vid = tag.split(":")
    header += int(tpid, 16).to_bytes(2, "big") + int(vid).to_bytes(2, "big")
s.send(header + b"\x08\x42" + b"\xff" * 6 + mac * 16)
PY
  }
  vlan_device=
  if ip -n "$rx_ns" link add link wol0 name wol0.101 type vlan id 101 2>/dev/null; then
    ip -n "$rx_ns" link set wol0.101 up
    vlan_device=1
  else
    echo "skipped: a VLAN device of the listener's: this kernel has none (no 8021q)"
  fi
  tagged 02:00:00:00:01:00 8100:100
  tagged 02:00:00:00:01:01 88a8:200 8100:300
  [ -z "$vlan_device" ] || tagged 02:00:00:00:01:02 8100:101
  tagged 02:00:00:00:01:03 # untagged: the end
  wait_for "the tagged frames to be shown" grep -q 02:00:00:00:01:03 "$work/tagged"
  expect "the tagged frames (interface, tags, MAC)" \
    "$(sed -E 's/^[^ ]+ ([^ ]+) eth (vlan [0-9.]+ )?.* ([0-9a-f:]{17}) ok.*$/\1 \2\3/' "$work/tagged")" \
    "$(printf '%s\n' "wol0 vlan 100 02:00:00:00:01:00" "wol0 vlan 200.300 02:00:00:00:01:01" \
      ${vlan_device:+"wol0 vlan 101 02:00:00:00:01:02"} "wol0 02:00:00:00:01:03")"
fi

if [ "$status" = 0 ]; then
  echo "ok: $kind wol-listen identified $sent packets of wol-wake, wakeonlan" \
    "$([ "$kind" = native ] && echo "and etherwake" || echo "(no frames off Linux)");" \
    "-I showed one link's alone; tagged frames with their tags"
fi
exit "$status"
