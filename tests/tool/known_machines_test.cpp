// The known-machines file: its lines read, machines seen merged into it,
// and everything else in it kept as it was.
#include "known_machines.h"

#include "text_lines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Builds a machine as learning would hand it to merge: the MAC and address texts must parse, since
// both optionals are dereferenced unchecked, and every sighting carries the same time stamp, so
// each expected line below ends with it.
wol::KnownMachine seen(const std::string &mac, const std::string &name, const std::string &address,
                       const std::string &interface_name, unsigned prefix) {
  wol::KnownMachine machine;
  machine.mac = *wol::mac_bytes(mac);
  machine.name = name;
  machine.sighting =
      wol::Sighting{*wol::parse_address(address), interface_name, prefix, "2026-12-13T10:00:00Z"};
  return machine;
}

// Holds six lines, of which four are machines: a comment, a full line with its sighting after '#',
// a hand-written line with one-digit octets and no sighting, a line that is no machine, a second
// "desktop" differing only in case, and an unnamed line with an IPv6 sighting.
const std::string kFile =
    "# kept by hand above\n"
    "00:11:22:33:44:55 desktop # 192.168.1.20 eth0 192.168.1.0/24 "
    "2026-12-01T08:00:00Z\n"
    "8:0:20:1:14:5c printer\n"
    "not a line of machines\n"
    "00:11:22:33:44:66 Desktop # the second of that name\n"
    "00:11:22:33:44:77 # 2001:db8::7 wlan0 2001:db8::/64 2026-12-02T08:00:00Z\n";

TEST(KnownMachines, LinesAreReadAsEthersLinesWithWhereEachWasSeen) {
  const wol::KnownMachines file = read_text_lines<wol::KnownMachines>(kFile);
  ASSERT_EQ(file.machines().size(), 4U);
  // Names are found regardless of case, and the first line with the name wins, so "DESKTOP" finds
  // the :55 line and never the later "Desktop".
  const wol::KnownMachine *desktop = file.find("DESKTOP");
  ASSERT_NE(desktop, nullptr);
  EXPECT_EQ(wol::colon_mac(desktop->mac), "00:11:22:33:44:55"); // the first of a name twice
  ASSERT_TRUE(desktop->sighting);
  EXPECT_EQ(wol::address_text(desktop->sighting->address), "192.168.1.20");
  EXPECT_EQ(desktop->sighting->interface_name, "eth0");
  EXPECT_EQ(wol::subnet_text(*desktop->sighting), "192.168.1.0/24");
  const wol::KnownMachine *printer = file.find("printer");
  ASSERT_NE(printer, nullptr);
  EXPECT_FALSE(printer->sighting); // a person's line, no place
  // Looks the unnamed line up by its MAC bytes, since it has no name to find.
  const wol::KnownMachine *unnamed = file.find(*wol::mac_bytes("00:11:22:33:44:77"));
  ASSERT_NE(unnamed, nullptr);
  EXPECT_EQ(unnamed->name, "");
  EXPECT_EQ(wol::subnet_text(*unnamed->sighting), "2001:db8::/64");
  EXPECT_EQ(file.find("nowhere"), nullptr);
  // Reading keeps every byte, so the comment, the stray line and the one-digit octets all come
  // back unchanged.
  EXPECT_EQ(file.text(), kFile); // read and written back: the same bytes
}

// Each case merges one sighting into a fresh copy of kFile; `before` is the old "address
// interface" text, "nowhere" when the line had no sighting, and "" when nothing about the place
// changed.
TEST(KnownMachines, AMachineSeenIsMergedIntoItsLine) {
  using Change = wol::KnownMachines::Change;
  const struct {
    const char *what;
    wol::KnownMachine seen;
    Change change;
    const char *line; // the machine's line afterwards
    const char *before;
  } cases[] = {
      {"the same place", seen("00:11:22:33:44:55", "desktop", "192.168.1.20", "eth0", 24),
       Change::kept,
       "00:11:22:33:44:55 desktop # 192.168.1.20 eth0 192.168.1.0/24 2026-12-13T10:00:00Z", ""},
      {"a new address", seen("00:11:22:33:44:55", "pc", "10.1.2.3", "eth1", 16), Change::changed,
       "00:11:22:33:44:55 desktop # 10.1.2.3 eth1 10.1.0.0/16 2026-12-13T10:00:00Z",
       "192.168.1.20 eth0"},
      {"a name for an unnamed line",
       seen("00:11:22:33:44:77", "laptop", "2001:db8::7", "wlan0", 64), Change::changed,
       "00:11:22:33:44:77 laptop # 2001:db8::7 wlan0 2001:db8::/64 2026-12-13T10:00:00Z", ""},
      {"a person's line gets a place", seen("08:00:20:01:14:5c", "", "192.168.1.9", "eth0", 24),
       Change::changed,
       "08:00:20:01:14:5c printer # 192.168.1.9 eth0 192.168.1.0/24 2026-12-13T10:00:00Z",
       "nowhere"},
      {"a new machine", seen("02:00:00:00:4e:5f", "nas", "192.168.1.30", "eth0", 24), Change::added,
       "02:00:00:00:4e:5f nas # 192.168.1.30 eth0 192.168.1.0/24 2026-12-13T10:00:00Z", ""},
      {"a new one with a name taken",
       seen("02:00:00:00:4e:5f", "Desktop", "192.168.1.31", "eth0", 24), Change::added,
       "02:00:00:00:4e:5f Desktop-4e5f # 192.168.1.31 eth0 192.168.1.0/24 2026-12-13T10:00:00Z",
       ""},
      {"an interface whose name has a space",
       seen("02:00:00:00:00:02", "pc", "192.168.1.33", "Ethernet 2 (50%)", 24), Change::added,
       "02:00:00:00:00:02 pc # 192.168.1.33 Ethernet%202%20(50%25) 192.168.1.0/24 "
       "2026-12-13T10:00:00Z",
       ""},
      {"a new one without a name", seen("02:00:00:00:00:01", "", "192.168.1.32", "eth0", 24),
       Change::added, "02:00:00:00:00:01 # 192.168.1.32 eth0 192.168.1.0/24 2026-12-13T10:00:00Z",
       ""},
  };
  // A new machine with a name already used gets "-" plus the hex of its last two MAC bytes
  // (Desktop-4e5f); a known line keeps its own name ("pc" is dropped); an interface name is
  // written with space as %20 and '%' as %25.
  for (const auto &each : cases) {
    // Re-read for every case so one merge never leaks into the next.
    wol::KnownMachines file = read_text_lines<wol::KnownMachines>(kFile);
    const wol::KnownMachines::Merged merged = file.merge(each.seen);
    EXPECT_EQ(merged.change, each.change) << each.what;
    EXPECT_EQ(wol::known_machine_line(merged.machine), each.line) << each.what;
    EXPECT_EQ(merged.before, each.before) << each.what;
    const std::string text = file.text();
    EXPECT_NE(text.find(std::string(each.line) + "\n"), std::string::npos) << each.what;
    // rfind at position 0 checks that the text still starts with the hand-kept comment.
    EXPECT_EQ(text.rfind("# kept by hand above\n", 0), 0U) << each.what;
    EXPECT_NE(text.find("\nnot a line of machines\n"), std::string::npos) << each.what;
    // Only an added machine grows the list; kept and changed ones rewrite their line in place.
    EXPECT_EQ(file.machines().size(), each.change == Change::added ? 5U : 4U) << each.what;
    // Read back from its text, the line means the same machine.
    const wol::KnownMachines read_back = read_text_lines<wol::KnownMachines>(text);
    const wol::KnownMachine *again = read_back.find(merged.machine.mac);
    ASSERT_NE(again, nullptr) << each.what;
    // The percent-encoded interface name must decode back to the original, spaces and '%'
    // included.
    EXPECT_EQ(again->sighting->interface_name, merged.machine.sighting->interface_name)
        << each.what;
  }
}

// A name already on another line stays that line's: the unnamed machine
// whose learned name is taken keeps no name rather than a second "desktop".
TEST(KnownMachines, ANameIsNeverTakenFromAnotherMachine) {
  wol::KnownMachines file = read_text_lines<wol::KnownMachines>(kFile);
  // "desktop" already belongs to :55, so the unnamed :77 line stays unnamed instead of gaining a
  // suffixed copy.
  const auto merged = file.merge(seen("00:11:22:33:44:77", "desktop", "2001:db8::7", "wlan0", 64));
  EXPECT_EQ(merged.machine.name, "");
  EXPECT_EQ(wol::colon_mac(file.find("desktop")->mac), "00:11:22:33:44:55");
}

// The file as read from the disk: one that is not there is nothing learned
// yet; one that holds a line too long is no file of machines, and is never
// written over.
TEST(KnownMachines, TheFileIsReadWholeOrNotAtAll) {
  const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
  // The current test's address makes the file name unique to this test in the shared temp folder.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("known-machines-" + std::to_string(reinterpret_cast<std::uintptr_t>(test)));
  // Removes any leftover so the first read really finds no file.
  std::filesystem::remove(file);
  const wol::KnownRead missing = wol::read_known_machines(file.string());
  EXPECT_TRUE(missing.missing);
  EXPECT_FALSE(missing.machines);
  // Binary mode writes kFile byte for byte, with no newline translation, so text() can be compared
  // exactly.
  std::ofstream(file, std::ios::binary) << kFile;
  const wol::KnownRead good = wol::read_known_machines(file.string());
  ASSERT_TRUE(good.machines) << good.error;
  EXPECT_EQ(good.machines->text(), kFile);
  std::ofstream(file, std::ios::binary | std::ios::app) << std::string(1024, 'x') << "\n";
  const wol::KnownRead too_long = wol::read_known_machines(file.string());
  EXPECT_FALSE(too_long.machines);
  // A file that is too long is an error, not a missing file, so callers can tell it apart from
  // nothing learned yet.
  EXPECT_FALSE(too_long.missing);
  EXPECT_EQ(too_long.line, 7U);
  EXPECT_EQ(too_long.error, "line longer than 1023 bytes");
  std::filesystem::remove(file);
}

} // namespace
