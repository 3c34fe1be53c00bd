// Where a machine that was last seen at an address is sent now, on one
// fixture of interfaces; and the known-machines file written whole, as
// learning writes it.
#include "destinations.h"
#include "program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

wol::Endpoint seen_at(const char *text, std::uint32_t scope = 0) {
  wol::Endpoint address = *wol::parse_address(text);
  address.scope = scope;
  return address;
}

// eth0: 192.168.1.10/24, fe80::10 (index 2); "Ethernet 2": 10.0.0.10/24,
// 2001:db8::10/64, fe80::11 (index 3, IPv4's index 7); ptp: a /31 and a
// /32; wide: 172.20.16.10/20; down0: up no more.
wol::Interfaces links_now() {
  wol::Interface eth0;
  eth0.name = "eth0";
  eth0.index = 2;
  eth0.up = true;
  eth0.addresses = {seen_at("192.168.1.10"), seen_at("fe80::10", 2)};
  eth0.prefixes = {24, 64};
  wol::Interface eth1;
  eth1.name = "Ethernet 2";
  eth1.index = 3;
  eth1.ipv4_index = 7;
  eth1.up = true;
  eth1.addresses = {seen_at("10.0.0.10"), seen_at("2001:db8::10"), seen_at("fe80::11", 3)};
  eth1.prefixes = {24, 64, 64};
  wol::Interface ptp;
  ptp.name = "ptp";
  ptp.index = 4;
  ptp.up = true;
  ptp.addresses = {seen_at("172.16.0.0"), seen_at("172.17.0.1")};
  ptp.prefixes = {31, 32};
  wol::Interface wide;
  wide.name = "wide";
  wide.index = 6;
  wide.up = true;
  wide.addresses = {seen_at("172.20.16.10")};
  wide.prefixes = {20};
  wol::Interface down;
  down.name = "down0";
  down.index = 5;
  down.addresses = {seen_at("192.168.9.1")};
  down.prefixes = {24};
  wol::Interfaces interfaces;
  interfaces.list = {eth0, eth1, ptp, wide, down};
  return interfaces;
}

struct SeenCase {
  const char *name;
  const char *address;
  std::uint32_t scope;
  const char *interface_name; // as the file says
  std::string expected;       // "SHOWN out of NAME (index N)", or "error: ..."
};

const SeenCase kSeenCases[] = {
    {"ipv4", "192.168.1.20", 0, "eth0", "192.168.1.255:9 out of eth0 (index 2)"},
    // The interface that has the subnet now, whatever the file says.
    {"ipv4_renamed", "10.0.0.20", 0, "eth7", "10.0.0.255:9 out of Ethernet 2 (index 7)"},
    {"ipv6_global", "2001:db8::20", 0, "Ethernet 2",
     "[ff02::1%Ethernet 2]:9 out of Ethernet 2 (index 3)"},
    // fe80::/64 is on every link: the file's interface says which.
    {"link_local", "fe80::20", 3, "Ethernet 2",
     "[ff02::1%Ethernet 2]:9 out of Ethernet 2 (index 3)"},
    {"link_local_gone", "fe80::20", 9, "wlan0", "error: is on no interface now"},
    {"subnet_gone", "192.168.2.20", 0, "eth1", "error: is on no interface now"},
    // A prefix that ends inside a byte: 172.20.16.0/20 holds 172.20.31.5,
    // not 172.20.0.5 (which a /19 would).
    {"inside_a_20", "172.20.31.5", 0, "wide", "172.20.31.255:9 out of wide (index 6)"},
    {"outside_a_20", "172.20.0.5", 0, "wide", "error: is on no interface now"},
    {"interface_down", "192.168.9.20", 0, "down0", "error: is on down0, which is down"},
    {"no_broadcast_31", "172.16.0.1", 0, "ptp", "error: has no directed broadcast (a /31)"},
    {"no_broadcast_32", "172.17.0.1", 0, "ptp", "error: has no directed broadcast (a /32)"},
};

void PrintTo(const SeenCase &c, std::ostream *out) { *out << c.name; }

class LastSeen : public testing::TestWithParam<SeenCase> {};

TEST_P(LastSeen, SendsToTheSubnetOutOfItsInterface) {
  const SeenCase &c = GetParam();
  const wol::Destinations to =
      wol::last_seen_on(links_now(), seen_at(c.address, c.scope), c.interface_name, 9);
  if (!to.error.empty()) {
    EXPECT_EQ("error: " + to.error, c.expected);
    return;
  }
  ASSERT_EQ(to.list.size(), 1U);
  const wol::Destination &out = to.list.front();
  EXPECT_EQ(out.shown + " out of " + out.interface_name + " (index " +
                std::to_string(out.interface_index) + ")",
            c.expected);
  EXPECT_EQ(out.port, 9);
  EXPECT_FALSE(out.frame);
}

INSTANTIATE_TEST_SUITE_P(Table, LastSeen, testing::ValuesIn(kSeenCases),
                         [](const testing::TestParamInfo<SeenCase> &info) {
                           return info.param.name;
                         });

// The file is written whole: its folders made, its permissions kept; where
// it cannot be written, the old one stands.
class ReplaceFile : public testing::Test {
protected:
  void TearDown() override { std::filesystem::remove_all(dir_); }
  static std::string read(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::filesystem::path dir_ =
      std::filesystem::temp_directory_path() /
      ("replace-file-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
};

TEST_F(ReplaceFile, MakesItsFoldersAndReplacesTheOldText) {
  const std::filesystem::path file = dir_ / "state" / "tarnwick-wol" / "machines";
  EXPECT_EQ(wol::replace_file(file.string(), "one\n"), "");
  EXPECT_EQ(read(file), "one\n");
  EXPECT_EQ(wol::replace_file(file.string(), "two\n"), "");
  EXPECT_EQ(read(file), "two\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()),
                          std::filesystem::directory_iterator()),
            1); // nothing left beside it
}

TEST_F(ReplaceFile, KeepsTheOldFileWhereItCannotBeWritten) {
  std::filesystem::create_directories(dir_);
  const std::filesystem::path blocker = dir_ / "plain";
  std::ofstream(blocker, std::ios::binary) << "a file, not a folder\n";
  const std::string error = wol::replace_file((blocker / "machines").string(), "x");
  EXPECT_NE(error, "");
  EXPECT_EQ(read(blocker), "a file, not a folder\n");
}

#ifndef _WIN32
TEST_F(ReplaceFile, KeepsThePermissions) {
  std::filesystem::create_directories(dir_);
  const std::filesystem::path file = dir_ / "machines";
  std::ofstream(file) << "old\n";
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  EXPECT_EQ(wol::replace_file(file.string(), "new\n"), "");
  struct stat status = {};
  ASSERT_EQ(::stat(file.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777U, 0600U);
  EXPECT_EQ(read(file), "new\n");
}
#endif

} // namespace
