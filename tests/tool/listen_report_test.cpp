// What wol-listen writes for each packet: the line and the JSON object of
// a datagram and of a frame, for a packet, a packet with a password and
// each kind of fault.
#include "report.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

using wol::Arrival;
using Bytes = std::vector<unsigned char>;

// Builds a 102-byte magic packet (six 0xFF bytes, then sixteen copies of one six-byte MAC) and
// appends `after`. For example, a four-byte `after` gives the 106 bytes that the first JSON case
// reports as "size":106.
Bytes packet(const Bytes &after = {}) {
  Bytes out(6, 0xFF);
  for (int copy = 0; copy < 16; ++copy) {
    out.insert(out.end(), {0x00, 0x11, 0x22, 0x33, 0x44, 0x55});
  }
  out.insert(out.end(), after.begin(), after.end());
  return out;
}

// Fixes every field of the arrival so that each expected line can be written out literally. The
// time is a whole second plus 45 ms, which the JSON shows as ".045". Both address literals must
// parse, because the returned optionals are dereferenced without a check.
Arrival datagram(const Bytes &bytes) {
  Arrival a;
  a.bytes = bytes;
  a.time = std::chrono::system_clock::from_time_t(1796299387) + std::chrono::milliseconds(45);
  a.source = *wol::parse_address("192.0.2.10");
  a.source_port = 40000;
  a.destination = *wol::parse_address("198.51.100.255");
  a.destination_port = 9;
  return a;
}

// The line without its local time, which depends on the time zone.
std::string without_time(const std::string &line) {
  // Matches only at the start of the line: a date, a time to the millisecond, and the space after
  // it. If no stamp is found, the failure prints the line and the line comes back unchanged, so
  // the later comparison also fails.
  const std::regex stamp(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} )");
  EXPECT_TRUE(std::regex_search(line, stamp)) << line;
  return std::regex_replace(line, stamp, "");
}

// Where the arrival came from, as the listener names it: its interface,
// and its source address with a link-local one's link.
wol::listen::Place place(const Arrival &a, const std::string &iface) {
  std::string source = wol::address_text(a.source);
  // A scope of 0 adds no link. A nonzero scope n appends "%wol" and n, so scope 3 gives
  // "fe80::2%wol3", as the UTF-8 test expects.
  if (a.source.scope != 0) {
    source += "%wol" + std::to_string(a.source.scope);
  }
  return wol::listen::place_of(iface, source);
}

// Reads the arrival's own bytes with read_magic_packet, so the verdict in each line comes from the
// real reader. An empty interface name shows as "?", as in the too-short case below.
std::string line_of(const Arrival &a, const std::string &iface = "wol1") {
  return without_time(wol::listen::text_line(
      a, wol::read_magic_packet(a.bytes.data(), a.bytes.size()), place(a, iface)));
}

// Keeps the time, because the JSON writes it in UTC (the trailing "Z"), so it does not depend on
// the time zone.
std::string json_of(const Arrival &a, const std::string &iface = "wol1") {
  return wol::listen::json_line(a, wol::read_magic_packet(a.bytes.data(), a.bytes.size()),
                                place(a, iface));
}

TEST(ListenReport, LinesSayWhatArrivedFromWhereToWhere) {
  EXPECT_EQ(line_of(datagram(packet())),
            "wol1 udp 192.0.2.10:40000 > 198.51.100.255:9 00:11:22:33:44:55 ok");
  EXPECT_EQ(line_of(datagram(packet({192, 168, 1, 254}))),
            "wol1 udp 192.0.2.10:40000 > 198.51.100.255:9 00:11:22:33:44:55 password "
            "192.168.1.254 ok");
  // Ten zero bytes before a whole packet move it to offset 10, which the line reports as "(at byte
  // 10)". A packet at offset 0 adds no such note.
  Bytes late(10, 0x00);
  const Bytes whole = packet();
  late.insert(late.end(), whole.begin(), whole.end());
  EXPECT_EQ(line_of(datagram(late)),
            "wol1 udp 192.0.2.10:40000 > 198.51.100.255:9 00:11:22:33:44:55 ok (at byte 10)");
  // Fifty bytes are fewer than the 102 a packet needs, so no MAC is read and "-" takes its place.
  EXPECT_EQ(line_of(datagram(Bytes(50, 0x41)), ""),
            "? udp 192.0.2.10:40000 > 198.51.100.255:9 - too-short (50 bytes, fewer than a "
            "magic packet's 102)");
  // IPv6 addresses are bracketed so that the port's colon stays apart from the address's colons.
  // Scope 1 shows as "%wol1".
  Arrival ipv6 = datagram(packet());
  ipv6.source = *wol::parse_address("fe80::1");
  ipv6.source.scope = 1;
  ipv6.destination = *wol::parse_address("ff02::1");
  EXPECT_EQ(line_of(ipv6), "wol1 udp [fe80::1%wol1]:40000 > [ff02::1]:9 00:11:22:33:44:55 ok");
  // One trailing byte is neither a four- nor a six-byte password, so the verdict is extra-bytes. A
  // reset destination shows as "?" while its port is still printed.
  Arrival unknown = datagram(packet({1}));
  unknown.destination.reset();
  EXPECT_EQ(line_of(unknown), "wol1 udp 192.0.2.10:40000 > ?:9 00:11:22:33:44:55 extra-bytes (a "
                              "magic packet, then 1 byte that is no SecureOn password (4 or 6 "
                              "bytes))");
  // A frame names its ends by MAC with no ports. Its six-byte password is written with colons,
  // where the four-byte one above is written with dots.
  Arrival frame = datagram(packet({0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f}));
  frame.frame = true;
  frame.source_mac = {0x02, 0, 0, 0, 0, 0x01};
  frame.destination_mac = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(line_of(frame), "wol1 eth 02:00:00:00:00:01 > ff:ff:ff:ff:ff:ff 00:11:22:33:44:55 "
                            "password 0a:0b:0c:0d:0e:0f ok");
  // Each VLAN tag is written after "vlan", and several tags are joined by '.'.
  frame.vlans = {100};
  EXPECT_EQ(line_of(frame), "wol1 eth vlan 100 02:00:00:00:00:01 > ff:ff:ff:ff:ff:ff "
                            "00:11:22:33:44:55 password 0a:0b:0c:0d:0e:0f ok");
  frame.vlans = {100, 200}; // QinQ: the service provider's tag first
  EXPECT_EQ(line_of(frame), "wol1 eth vlan 100.200 02:00:00:00:00:01 > ff:ff:ff:ff:ff:ff "
                            "00:11:22:33:44:55 password 0a:0b:0c:0d:0e:0f ok");
}

TEST(ListenReport, JsonHoldsTheSameFactsWithNullsWhereNoneApply) {
  EXPECT_EQ(json_of(datagram(packet({1, 2, 3, 4}))),
            R"({"time":"2026-12-03T12:03:07.045Z","interface":"wol1","transport":"udp",)"
            R"("source":"192.0.2.10","source_port":40000,"destination":"198.51.100.255",)"
            R"("destination_port":9,"mac":"00:11:22:33:44:55","password":"1.2.3.4",)"
            R"("verdict":"ok","detail":"a magic packet with a SecureOn password",)"
            R"("offset":0,"size":106})");
  // 120 zero bytes hold no run of six 0xFF bytes, so the verdict is no-sync and mac and password
  // are null. A frame has no ports, so both port fields are null. The datagram's object above has
  // no "vlans" key.
  Arrival frame = datagram(Bytes(120, 0x00));
  frame.frame = true;
  frame.source_mac = {0x02, 0, 0, 0, 0, 0x01};
  frame.destination_mac = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  frame.vlans = {100, 200};
  EXPECT_EQ(json_of(frame, "a \"quoted\"\tname"),
            R"({"time":"2026-12-03T12:03:07.045Z","interface":"a \"quoted\"\u0009name",)"
            R"("transport":"ethernet","vlans":[100,200],"source":"02:00:00:00:00:01",)"
            R"("source_port":null,)"
            R"("destination":"00:11:22:33:44:55","destination_port":null,"mac":null,)"
            R"("password":null,"verdict":"no-sync","detail":"no run of six 0xFF bytes in )"
            R"(120 bytes","offset":0,"size":120})");
}

// The interface's name in JSON is valid UTF-8 whatever its bytes; a
// link-local source keeps its link.
TEST(ListenReport, JsonIsValidUtf8AndKeepsTheLink) {
  Arrival a = datagram(packet());
  a.source = *wol::parse_address("fe80::2");
  a.source.scope = 3;
  // The lone 0xff byte is written as the text \xff (its backslash escaped in the JSON), while the
  // valid two-byte sequence stays as ä.
  const std::string json = json_of(a, "wl\xff\xc3\xa4");
  EXPECT_NE(json.find(R"("interface":"wl\\xffä")"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("source":"fe80::2%wol3")"), std::string::npos) << json;
  // The summary is a separate object holding the packet count and the dropped count.
  EXPECT_EQ(wol::listen::json_summary(12, 3), R"({"summary":{"packets":12,"dropped":3}})");
}

} // namespace
