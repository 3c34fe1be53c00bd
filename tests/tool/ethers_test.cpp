// The ethers file as the tools read it: a text file like any other of
// theirs (byte order marks, UTF-16, a line's limit), names matched without
// regard to case, lines keyed by a host's address, and the reading that
// stops at what is no text. Files of the test's own; only localhost is
// resolved, from the hosts file, so that no name server is asked.
#include "ethers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace std::string_literals;

class EthersFile : public testing::Test {
protected:
  std::string file(const std::string &bytes) {
    std::ofstream(path_, std::ios::binary) << bytes;
    return path_.string();
  }
  // The MAC of `name`, or the error after "not a MAC address, and ".
  std::string look_up(const std::string &bytes, const std::string &name) {
    wol::EthersNames names(file(bytes));
    std::string error;
    const std::optional<wol::MacBytes> mac = names.find(name, error);
    return mac ? wol::colon_mac(*mac) : error.substr(error.find(", and ") + 6);
  }
  void TearDown() override { std::filesystem::remove(path_); }
  std::filesystem::path path_ =
      std::filesystem::temp_directory_path() /
      ("ethers-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".txt");
};

std::string utf16le(const std::string &text) {
  std::string out = "\xFF\xFE";
  for (const char c : text) {
    out += std::string{c, '\0'};
  }
  return out;
}

TEST_F(EthersFile, FindsNamesInEveryEncoding) {
  const std::string lines = "00:11:22:33:44:55 office-pc\r\n8:0:20:1:14:5c nas # the NAS\r\n";
  for (const std::string &bytes : {lines, "\xEF\xBB\xBF"s + lines, utf16le(lines)}) {
    EXPECT_EQ(look_up(bytes, "Office-PC"), "00:11:22:33:44:55");
    EXPECT_EQ(look_up(bytes, "nas"), "08:00:20:01:14:5c");
    EXPECT_EQ(look_up(bytes, "printer"), "not in " + path_.string());
  }
}

// As wakeonlan finds them: the name's addresses, then the line keyed by one.
TEST_F(EthersFile, FindsAHostByTheLineOfItsAddress) {
  const std::string bytes = "0a:0b:0c:0d:0e:0f 192.0.2.1\n00:11:22:33:44:55 127.0.0.1\n";
  EXPECT_EQ(look_up(bytes, "localhost"), "00:11:22:33:44:55");
  EXPECT_EQ(look_up(bytes, "127.0.0.1"), "00:11:22:33:44:55");
  EXPECT_EQ(look_up("00:11:22:33:44:56 localhost\n" + bytes, "localhost"), "00:11:22:33:44:56");
}

TEST_F(EthersFile, StopsAtWhatIsNoText) {
  const std::string good = "00:11:22:33:44:55 pc\n";
  EXPECT_EQ(look_up(good + "x\0y\n"s, "pc"),
            path_.string() + " cannot be read: line 2: NUL byte in line");
  EXPECT_EQ(look_up(good + std::string(1024, 'x') + "\n", "pc"),
            path_.string() + " cannot be read: line 2: line longer than 1023 bytes");
  EXPECT_EQ(look_up("\0\0\0\0"s, "pc"),
            path_.string() + " cannot be read: line 1: NUL byte in line");
  EXPECT_EQ(look_up(utf16le(good).substr(2), "pc"),
            path_.string() + " cannot be read: UTF-16 without a byte order mark; save it as "
                             "UTF-8, or as UTF-16 with one");
}

// A line that is no MAC is passed over by look-ups, and named as a problem
// by its number and field, never by what it held.
TEST_F(EthersFile, ListsProblemsWithoutTheirText) {
  const wol::EthersRead read = wol::read_ethers(file("root:x:0:0 secret\n00:11:22:33:44:55 pc\n"));
  ASSERT_TRUE(read.ethers) << read.error;
  ASSERT_EQ(read.ethers->problems().size(), 1U);
  EXPECT_EQ(read.ethers->problems()[0].line, 1U);
  EXPECT_EQ(read.ethers->problems()[0].message, "the first field is not a MAC address");
  EXPECT_EQ(read.ethers->entries().size(), 1U);
  std::filesystem::remove(path_);
  const wol::EthersRead missing = wol::read_ethers(path_.string());
  EXPECT_TRUE(missing.missing);
  EXPECT_FALSE(missing.ethers);
}

// Names are looked up in the ethers file, then in the known-machines file;
// a name in neither says where it was looked for.
class EthersAndKnownNames : public testing::Test {
protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_);
    std::ofstream(ethers_) << "02:00:00:00:00:01 printer\n02:00:00:00:00:02 desktop\n";
    std::ofstream(known_) << "02:00:00:00:00:03 Desktop # 192.168.1.20 eth0 192.168.1.0/24 "
                             "2026-12-13T09:30:00Z\n02:00:00:00:00:04 laptop\n";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string look_up(const std::string &name, const std::string &known_file) {
    wol::EthersNames names(ethers_.string(), known_file);
    std::string error;
    const std::optional<wol::MacBytes> mac = names.find(name, error);
    return mac ? wol::colon_mac(*mac) : error;
  }
  std::filesystem::path dir_ =
      std::filesystem::temp_directory_path() /
      ("ethers-known-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
  std::filesystem::path ethers_ = dir_ / "ethers";
  std::filesystem::path known_ = dir_ / "machines";
};

TEST_F(EthersAndKnownNames, TheEthersFileFirstThenTheKnownMachines) {
  const std::string known = known_.string();
  EXPECT_EQ(look_up("desktop", known), "02:00:00:00:00:02"); // the ethers file's
  EXPECT_EQ(look_up("LAPTOP", known), "02:00:00:00:00:04");
  EXPECT_EQ(look_up("nas", known),
            "not a MAC address, and not in " + ethers_.string() + " or " + known);
  // A known-machines file named by an option must be there.
  const std::string missing = (dir_ / "none").string();
  EXPECT_EQ(look_up("nas", missing)
                .rfind("not a MAC address, not in " + ethers_.string() + ", and " + missing +
                           " cannot be read: ",
                       0),
            0U);
  std::ofstream(known_, std::ios::binary | std::ios::app) << "x\0y\n"s;
  EXPECT_EQ(look_up("nas", known), "not a MAC address, not in " + ethers_.string() + ", and " +
                                       known + " cannot be read: line 3: NUL byte in line");
}

TEST_F(EthersAndKnownNames, WhereAMachineWasLastSeen) {
  wol::EthersNames names(ethers_.string(), known_.string());
  const wol::KnownMachine *desktop = names.known({0x02, 0, 0, 0, 0, 0x03});
  ASSERT_NE(desktop, nullptr);
  ASSERT_TRUE(desktop->sighting);
  EXPECT_EQ(wol::address_text(desktop->sighting->address), "192.168.1.20");
  EXPECT_EQ(desktop->sighting->interface_name, "eth0");
  const wol::KnownMachine *laptop = names.known({0x02, 0, 0, 0, 0, 0x04});
  ASSERT_NE(laptop, nullptr);
  EXPECT_FALSE(laptop->sighting);
  EXPECT_EQ(names.known({0x02, 0, 0, 0, 0, 0x01}), nullptr); // in the ethers file alone
}

} // namespace
