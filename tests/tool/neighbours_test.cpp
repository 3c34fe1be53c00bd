// The neighbour tables: which entries name a machine that answered, and
// the system's own tables read (Linux's rtnetlink dump; under Wine,
// GetIpNetTable2 as Wine serves it).
#include "neighbours.h"

#include <gtest/gtest.h>

#include <string>

namespace {

wol::Endpoint ipv4(unsigned char last) {
  wol::Endpoint address;
  address.bytes = {192, 0, 2, last};
  return address;
}

wol::Neighbour entry(unsigned char last, wol::NeighbourState state,
                     std::optional<wol::MacBytes> mac = wol::MacBytes{0, 0x11, 0x22, 0x33, 0x44,
                                                                      0x55},
                     unsigned interface_index = 2) {
  wol::Neighbour one;
  one.address = ipv4(last);
  one.state = state;
  one.mac = mac;
  one.interface_index = interface_index;
  return one;
}

TEST(Neighbours, OnlyStatesThatShowAnAnswerNameAMachine) {
  using State = wol::NeighbourState;
  const struct {
    State state;
    bool answered;
  } cases[] = {
      {State::reachable, true}, {State::stale, true},     {State::delay, true},
      {State::probe, true},     {State::permanent, true}, {State::incomplete, false},
      {State::failed, false},   {State::other, false},
  };
  for (const auto &each : cases) {
    EXPECT_EQ(wol::proves_answer(entry(20, each.state)), each.answered)
        << wol::state_name(each.state);
  }
}

TEST(Neighbours, OnlyTheMacOfOneMachineCounts) {
  using State = wol::NeighbourState;
  const struct {
    std::optional<wol::MacBytes> mac;
    bool answered;
  } cases[] = {
      {wol::MacBytes{0x02, 0, 0, 0, 0, 1}, true},                 // locally administered: a machine
      {std::nullopt, false},                                      // none yet
      {wol::MacBytes{0, 0, 0, 0, 0, 0}, false},                   // zero
      {wol::MacBytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false}, // broadcast
      {wol::MacBytes{0x01, 0x00, 0x5E, 0, 0, 1}, false},          // IPv4 multicast
      {wol::MacBytes{0x33, 0x33, 0, 0, 0, 1}, false},             // IPv6 multicast
  };
  for (const auto &each : cases) {
    EXPECT_EQ(wol::proves_answer(entry(20, State::reachable, each.mac)), each.answered)
        << (each.mac ? wol::colon_mac(*each.mac) : std::string("none"));
  }
}

TEST(Neighbours, TheMacOfAnAddressComesFromAnEntryThatAnswered) {
  using State = wol::NeighbourState;
  const wol::MacBytes failed_mac{0, 0xAA, 0, 0, 0, 1};
  const wol::MacBytes good_mac{0, 0xBB, 0, 0, 0, 2};
  wol::Neighbours table;
  table.list = {entry(20, State::failed, failed_mac, 2), entry(20, State::stale, good_mac, 3),
                entry(21, State::incomplete, std::nullopt, 2)};
  EXPECT_EQ(wol::answering_mac(table, ipv4(20)), good_mac);
  EXPECT_EQ(wol::answering_mac(table, ipv4(20), 3), good_mac);
  EXPECT_EQ(wol::answering_mac(table, ipv4(20), 2), std::nullopt); // only its failed entry there
  EXPECT_EQ(wol::answering_mac(table, ipv4(21)), std::nullopt);
  EXPECT_EQ(wol::answering_mac(table, ipv4(22)), std::nullopt);
}

// The system's tables are read without an error, and what they hold is
// well formed: an interface for each entry, link-local ones scoped by it.
// qemu-user before 10 passes no neighbour request (RTM_GETNEIGH) of an
// emulated program on to the kernel: there the test skips, saying so.
TEST(Neighbours, TheSystemsTablesAreRead) {
  const wol::Neighbours table = wol::list_neighbours();
  const std::string unsupported = "Operation not supported";
  if (table.error.size() > unsupported.size() &&
      table.error.compare(table.error.size() - unsupported.size(), unsupported.size(),
                          unsupported) == 0) {
    GTEST_SKIP() << "this system does not pass a neighbour request on (qemu-user before 10): "
                 << table.error;
  }
  ASSERT_EQ(table.error, "");
  for (const wol::Neighbour &each : table.list) {
    EXPECT_NE(each.interface_index, 0U) << wol::address_text(each.address);
    if (wol::is_link_local(each.address)) {
      EXPECT_EQ(each.address.scope, each.interface_index) << wol::address_text(each.address);
    }
  }
}

} // namespace
