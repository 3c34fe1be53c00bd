// Learning from the neighbour tables and leases, on one fixture of two
// links: which entries name machines, where each is seen, which name it
// gets, and the router rule.
#include "learning.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

wol::Endpoint at(const char *text, std::uint32_t scope = 0) {
  wol::Endpoint address = *wol::parse_address(text);
  address.scope = scope;
  return address;
}

wol::MacBytes mac(unsigned char last) { return {0x02, 0, 0, 0, 0, last}; }

wol::Interfaces two_links() {
  wol::Interfaces interfaces;
  wol::Interface eth0;
  eth0.name = "eth0";
  eth0.index = 2;
  eth0.addresses = {at("192.168.1.10"), at("fe80::10", 2)};
  eth0.prefixes = {24, 64};
  wol::Interface eth1;
  eth1.name = "Ethernet 2";
  eth1.index = 3;
  eth1.addresses = {at("10.0.0.10"), at("2001:db8::10"), at("fe80::11", 3)};
  eth1.prefixes = {24, 64, 64};
  interfaces.list = {eth0, eth1};
  return interfaces;
}

wol::Neighbour entry(const wol::Endpoint &address, unsigned char last, unsigned index,
                     wol::NeighbourState state = wol::NeighbourState::reachable) {
  wol::Neighbour one;
  one.address = address;
  one.mac = mac(last);
  one.interface_index = index;
  one.state = state;
  return one;
}

TEST(Learning, MachinesAreLearnedFromTheTablesAndTheLeases) {
  using State = wol::NeighbourState;
  wol::Neighbours table;
  table.list = {
      entry(at("fe80::a", 2), 0x0a, 2),                  // desktop: link-local first,
      entry(at("192.168.1.20"), 0x0a, 2, State::stale),  // then IPv4, which wins
      entry(at("192.168.1.21"), 0x0b, 2, State::failed), // never answered
      entry(at("10.0.0.1"), 0x0c, 3),                    // a router answering
      entry(at("10.0.0.2"), 0x0c, 3, State::delay),      // for two addresses
      entry(at("fe80::d", 3), 0x0d, 3),                  // IPv6 alone: the global
      entry(at("2001:db8::d"), 0x0d, 3, State::probe),   // address wins
      entry(at("172.16.0.5"), 0x0e, 2),                  // a /32 peer on eth0
  };
  const std::vector<wol::Lease> leases = {
      {mac(0x0a), at("192.168.1.20"), "desktop"}, // names a machine of the tables
      {mac(0x0f), at("192.168.1.30"), "nas"},     // one never asked for
      {mac(0x10), at("192.168.9.9"), "far"},      // one on no link of this host
      {mac(0x0c), at("10.0.0.1"), "router"},      // the router stays passed over
  };
  const wol::Learned learned = wol::learn(
      table, two_links(), leases,
      [](const wol::Endpoint &address) {
        return address.ipv6 ? std::string() : "host-" + std::to_string(address.bytes[3]);
      },
      "2026-12-13T10:00:00Z");
  std::vector<std::string> lines;
  for (const wol::KnownMachine &each : learned.machines) {
    lines.push_back(wol::known_machine_line(each));
  }
  const std::vector<std::string> expected = {
      "02:00:00:00:00:0a desktop # 192.168.1.20 eth0 192.168.1.0/24 2026-12-13T10:00:00Z",
      "02:00:00:00:00:0d # 2001:db8::d Ethernet%202 2001:db8::/64 2026-12-13T10:00:00Z",
      "02:00:00:00:00:0e host-5 # 172.16.0.5 eth0 172.16.0.5/32 2026-12-13T10:00:00Z",
      "02:00:00:00:00:0f nas # 192.168.1.30 eth0 192.168.1.0/24 2026-12-13T10:00:00Z",
      "02:00:00:00:00:10 far",
  };
  EXPECT_EQ(lines, expected);
  ASSERT_EQ(learned.passed_over.size(), 1U);
  EXPECT_EQ(learned.passed_over[0],
            "02:00:00:00:00:0c: answers for 10.0.0.1, 10.0.0.2 on Ethernet 2 10.0.0.0/24: a "
            "router's or proxy ARP's MAC, taken as no machine's");
}

// A machine with several IPv6 addresses on one link (temporary ones, as
// SLAAC hands out) is still one machine: the rule counts IPv4 alone.
TEST(Learning, SeveralIpv6AddressesOfOneMachineAreNoRouter) {
  wol::Neighbours table;
  table.list = {entry(at("2001:db8::1:1"), 0x21, 3), entry(at("2001:db8::1:2"), 0x21, 3),
                entry(at("2001:db8::1:3"), 0x21, 3)};
  const wol::Learned learned = wol::learn(
      table, two_links(), {}, [](const wol::Endpoint &) { return std::string(); }, "now");
  EXPECT_TRUE(learned.passed_over.empty());
  ASSERT_EQ(learned.machines.size(), 1U);
  EXPECT_EQ(wol::address_text(learned.machines[0].sighting->address), "2001:db8::1:1");
}

} // namespace
