// The machines file, which wol-serve and `wol-wake --machines` read: a
// line's fields (double quotes hold spaces and '#'), a line as what
// wol-wake takes for one machine (and refuses what only a command line
// means), and a whole file: each machine's MAC and password, read whole or
// not at all, its problem naming the file and the line.
#include "machines.h"
#include "scratch_files.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Gives each test file(text), which writes text to a scratch file named with this prefix and
// returns its path.
class MachinesFileRead : public ScratchFiles {
protected:
  MachinesFileRead() : ScratchFiles("machines-") {}
};

TEST(MachinesFile, QuotedFieldsHoldSpacesAndHashes) {
  // An unquoted '#' ends the line's fields, even inside a word ("y#z" gives "y"), but a quoted one
  // is kept. Empty quotes give an empty field. A quote after "a" starts a new field. A line of
  // only spaces gives no fields.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"a b\tc", {"a", "b", "c"}},
      {R"(office "Büro PC" -I "Ethernet 2" # comment)", {"office", "Büro PC", "-I", "Ethernet 2"}},
      {R"(x "#1" y#z)", {"x", "#1", "y"}},
      {R"(x "" y)", {"x", "", "y"}},
      {R"(a"b c")", {"a", "b c"}},
      {"   ", {}},
  };
  for (const auto &[text, expected] : cases) {
    std::string error;
    EXPECT_EQ(wol::wake::quoted_fields(text, error), expected) << text;
    EXPECT_EQ(error, "");
  }
  std::string error;
  // An unclosed quote gives no fields at all, not the fields read before it, and it sets the error
  // text.
  EXPECT_FALSE(wol::wake::quoted_fields(R"(office "Büro PC)", error));
  EXPECT_EQ(error, "a double quote is not closed");
}

TEST(MachinesFile, ALineIsWhatWolWakeTakesForOneMachine) {
  struct Case {
    const char *text;
    const char *error; // "" for a good line
  };
  // The good lines show the options a machine's line may hold. The refusals cover the options only
  // a command line means: output and verbosity flags, -f, --machines, a password given as -P or
  // read from standard input, and --help. They also cover bad names, a second MAC and an unclosed
  // quote.
  const Case cases[] = {
      {"desktop aa:bb:cc:dd:ee:ff", ""},
      {"desktop aa-bb-cc-dd-ee-ff -i 192.0.2.255 -p 7 -c 3 -w 100 --up 192.0.2.20 -t 30 -r 5", ""},
      {"nas nas-host -I eth0 -6", ""},
      {"desktop", "no MAC address or ethers name after the machine's name"},
      {"desktop aa:bb:cc:dd:ee:ff 00:11:22:33:44:55",
       "more than one MAC address or ethers name: one machine a line"},
      {"desktop aa:bb:cc:dd:ee:ff -p x", "PORT must be a number, not 'x'"},
      {"desktop aa:bb:cc:dd:ee:ff -n",
       "-n is for wol-wake's command line, not for a machine's line"},
      {"desktop aa:bb:cc:dd:ee:ff -q",
       "-q is for wol-wake's command line, not for a machine's line"},
      {"desktop aa:bb:cc:dd:ee:ff -v",
       "-v is for wol-wake's command line, not for a machine's line"},
      {"desktop -f list", "-f is for wol-wake's command line, not for a machine's line"},
      {"desktop --machines other nas",
       "--machines is for wol-wake's command line, not for a machine's line"},
      {"desktop aa:bb:cc:dd:ee:ff -P 1.2.3.4",
       "-P is for wol-wake's command line, not for a machine's line"},
      {"desktop aa:bb:cc:dd:ee:ff --password-file -",
       "a password from standard input is for wol-wake's command line, not for a machine's line"},
      {"desktop --help", "--help is for wol-wake's command line, not for a machine's line"},
      {"desk/top aa:bb:cc:dd:ee:ff",
       "the machine's name (the first field) may hold only letters, digits, '.', '_' and '-', at "
       "most 64 of them"},
      {"desktop \"aa:bb:cc:dd:ee:ff", "a double quote is not closed"},
  };
  for (const Case &each : cases) {
    std::string error;
    const std::optional<wol::wake::Machine> machine =
        wol::wake::machine_line({3, each.text, ""}, error);
    EXPECT_EQ(error, each.error) << each.text;
    // A line gives a machine exactly when its error is empty, and never both.
    EXPECT_EQ(machine.has_value(), *each.error == '\0') << each.text;
  }
  std::string error;
  const std::optional<wol::wake::Machine> machine =
      wol::wake::machine_line({3, "desktop aa-bb-cc-dd-ee-ff -p 7 --up host:22", ""}, error);
  ASSERT_TRUE(machine);
  EXPECT_EQ(machine->name, "desktop");
  EXPECT_EQ(machine->target, "aa-bb-cc-dd-ee-ff");
  EXPECT_EQ(machine->settings.port, 7);
  EXPECT_EQ(machine->settings.up_host, "host");
  EXPECT_EQ(machine->settings.up_port, 22);
}

TEST_F(MachinesFileRead, AMachinesFileGivesEachMachineItsMacAndPassword) {
  const std::string ethers = file("00:11:22:33:44:55 office-pc\n");
  const std::string password = file("01:02:03:04:05:06\n");
  // The second machine's MAC comes from looking its name up in the ethers file, and its password
  // comes from the password file. The comment line between the two machines is not counted.
  const std::string path =
      file("desktop AA-BB-CC-DD-EE-FF\n# the office\noffice office-pc --ethers " + ethers +
           " --password-file " + password + "\n");
  const wol::wake::MachinesRead read = wol::wake::read_machines(path);
  ASSERT_TRUE(read.machines) << read.error;
  ASSERT_EQ(read.machines->size(), 2U);
  EXPECT_EQ((*read.machines)[0].mac, "aa:bb:cc:dd:ee:ff");
  EXPECT_EQ((*read.machines)[1].name, "office");
  EXPECT_EQ((*read.machines)[1].mac, "00:11:22:33:44:55");
  EXPECT_EQ((*read.machines)[1].settings.password, (std::vector<unsigned char>{1, 2, 3, 4, 5, 6}));

  // Each expected error starts with the refused file's path, then ":LINE: " for a fault on one
  // line, or ": " for a fault of the whole file. For "-c 0", only the ":1: " prefix is fixed.
  const std::vector<std::pair<std::string, std::string>> refusals = {
      {"desktop aa:bb:cc:dd:ee:ff\ndesktop 00:11:22:33:44:55\n",
       ":2: the machine desktop is on an earlier line too"},
      {"desktop aa:bb:cc:dd:ee:ff\nnas printer --ethers " + ethers + "\n",
       ":2: not a MAC address, and not in " + ethers},
      {"# nothing\n", ": no machine in it"},
      {"desktop aa:bb:cc:dd:ee:ff -c 0\n", ":1: "},
  };
  for (const auto &[text, expected] : refusals) {
    const std::string refused = file(text);
    const wol::wake::MachinesRead bad = wol::wake::read_machines(refused);
    EXPECT_FALSE(bad.machines) << text;
    // Only the start of the error is compared: the path plus the expected text. Any words after
    // it, such as the -c case's message, are left free.
    EXPECT_EQ(bad.error.substr(0, refused.size() + expected.size()), refused + expected) << text;
  }
}

} // namespace
