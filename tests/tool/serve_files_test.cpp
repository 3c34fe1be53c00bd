// wol-serve's files: the tokens file (who may wake what, by the digest of
// a token) and the machines file (a name, then what wol-wake would take for
// it, read with wol-wake's own table). Each line's problem names the file,
// the line and the field; a token's digest and the platform's crypto.
#include "crypto.h"
#include "machines.h"
#include "tokens.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string hex(const wol::serve::Digest &digest) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char byte : digest) {
    out += digits[byte >> 4U];
    out += digits[byte & 15U];
  }
  return out;
}

// The digest of "abc" (FIPS 180-2, appendix B.1).
const std::string kAbcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(ServeCrypto, DigestsAndComparesAsSha256Does) {
  const std::optional<wol::serve::Digest> abc = wol::serve::sha256("abc");
  ASSERT_TRUE(abc);
  EXPECT_EQ(hex(*abc), kAbcDigest);
  EXPECT_EQ(hex(*wol::serve::sha256("")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  wol::serve::Digest other = *abc;
  EXPECT_TRUE(wol::serve::same_digest(*abc, other));
  for (const std::size_t at : {std::size_t{0}, std::size_t{31}}) {
    other = *abc;
    other[at] ^= 1U;
    EXPECT_FALSE(wol::serve::same_digest(*abc, other)) << at;
  }
}

TEST(ServeTokens, NewTokensAreRandomAndFoundByTheirLine) {
  const std::optional<std::string> first = wol::serve::new_token();
  const std::optional<std::string> second = wol::serve::new_token();
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  ASSERT_EQ(first->size(), 4U + 64U); // "wol_" and 256 bits in hex
  EXPECT_EQ(first->substr(0, 4), "wol_");
  EXPECT_EQ(first->find_first_not_of("0123456789abcdef", 4), std::string::npos);

  std::vector<wol::serve::Client> clients;
  for (const auto &[token, machines] :
       {std::pair{*first, std::vector<std::string>{"desktop", "nas"}},
        std::pair{*second, std::vector<std::string>{}}}) {
    const std::string line = wol::serve::line_for(token == *first ? "phone" : "ha",
                                                  *wol::serve::sha256(token), machines);
    EXPECT_EQ(line.find(token), std::string::npos) << "the line holds the token itself";
    std::string error;
    const std::optional<wol::serve::Client> client = wol::serve::token_line({1, line, ""}, error);
    ASSERT_TRUE(client) << error;
    clients.push_back(*client);
  }
  const wol::serve::Tokens tokens(clients);
  const wol::serve::Client *phone = tokens.client_of(*first);
  ASSERT_NE(phone, nullptr);
  EXPECT_EQ(phone->name, "phone");
  EXPECT_TRUE(wol::serve::may_wake(*phone, "nas"));
  EXPECT_FALSE(wol::serve::may_wake(*phone, "office"));
  EXPECT_FALSE(wol::serve::may_wake(*phone, "NAS"));
  const wol::serve::Client *ha = tokens.client_of(*second);
  ASSERT_NE(ha, nullptr);
  EXPECT_TRUE(wol::serve::may_wake(*ha, "office"));
  for (const std::string &wrong : {std::string(), first->substr(0, 67), *first + "0",
                                   "Bearer " + *first, hex(*wol::serve::sha256(*first))}) {
    EXPECT_EQ(tokens.client_of(wrong), nullptr) << wrong;
  }
}

const std::string kDigest = "sha256:" + kAbcDigest;

TEST(ServeTokens, LinesNameTheFieldThatCannotBeUsed) {
  const std::string name_rule = wol::serve::kNameRule;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"phone " + kDigest + " desktop", ""},
      {"  ha\t" + kDigest + " *  # every machine", ""},
      {"a.b_c-9 " + kDigest + " x *", ""},
      {"# a comment", ""},
      {"", ""},
      {"phone " + kDigest, "no machine is named (name those it may wake, or * for all)"},
      {"phone", "the second field is not sha256: and 64 hex digits"},
      {"phone sha256:" + kAbcDigest.substr(1) + " x",
       "the second field is not sha256: and 64 hex digits"},
      {"phone sha256:" + kAbcDigest.substr(1) + "g x",
       "the second field is not sha256: and 64 hex digits"},
      {"phone sha1:" + kAbcDigest + " x", "the second field is not sha256: and 64 hex digits"},
      {"phone " + kAbcDigest + " x", "the second field is not sha256: and 64 hex digits"},
      {"ph/one " + kDigest + " x", "the client's name (the first field) " + name_rule},
      {std::string(65, 'a') + " " + kDigest + " x",
       "the client's name (the first field) " + name_rule},
      {"phone " + kDigest + " desktop ../x",
       "field 4 is not a machine's name or *: a name " + name_rule},
  };
  for (const auto &[text, expected] : cases) {
    std::string error;
    const std::optional<wol::serve::Client> client = wol::serve::token_line({7, text, ""}, error);
    EXPECT_EQ(error, expected) << text;
    EXPECT_EQ(client.has_value(), expected.empty() && !text.empty() && text[0] != '#') << text;
  }
  std::string error;
  (void)wol::serve::token_line({7, "", "a NUL byte"}, error);
  EXPECT_EQ(error, "a NUL byte");
}

class ServeFile : public testing::Test {
protected:
  std::string file(const std::string &bytes, const char *suffix = ".txt") {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("serve-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + "-" +
         std::to_string(paths_.size()) + suffix);
    std::ofstream(path, std::ios::binary) << bytes;
    paths_.push_back(path);
    return path.string();
  }
  void TearDown() override {
    for (const std::filesystem::path &path : paths_) {
      std::filesystem::remove(path);
    }
  }
  std::vector<std::filesystem::path> paths_;
};

TEST_F(ServeFile, ATokensFileIsUsedWholeOrNotAtAll) {
  const std::string good = "phone " + kDigest + " desktop\n";
  const std::string path = file("# tokens\n" + good);
  const wol::serve::TokensRead read = wol::serve::read_tokens(path);
  ASSERT_TRUE(read.tokens) << read.error;
  EXPECT_EQ(read.tokens->clients().size(), 1U);
  EXPECT_NE(read.tokens->client_of("abc"), nullptr);

  const std::string twice = file(good + "ha " + kDigest + " *\n");
  EXPECT_EQ(wol::serve::read_tokens(twice).error,
            twice + ":2: the same token's digest as an earlier line");
  const std::string broken = file(good + "ha sha256:x *\n");
  const wol::serve::TokensRead refused = wol::serve::read_tokens(broken);
  EXPECT_FALSE(refused.tokens);
  EXPECT_EQ(refused.error, broken + ":2: the second field is not sha256: and 64 hex digits");
  EXPECT_NE(wol::serve::read_tokens(path + ".missing").error.find(": cannot be read: "),
            std::string::npos);
}

TEST(ServeMachines, QuotedFieldsHoldSpacesAndHashes) {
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
  EXPECT_FALSE(wol::wake::quoted_fields(R"(office "Büro PC)", error));
  EXPECT_EQ(error, "a double quote is not closed");
}

TEST(ServeMachines, ALineIsWhatWolWakeTakesForOneMachine) {
  struct Case {
    const char *text;
    const char *error; // "" for a good line
  };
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

TEST_F(ServeFile, AMachinesFileGivesEachMachineItsMacAndPassword) {
  const std::string ethers = file("00:11:22:33:44:55 office-pc\n");
  const std::string password = file("01:02:03:04:05:06\n");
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
    EXPECT_EQ(bad.error.substr(0, refused.size() + expected.size()), refused + expected) << text;
  }
}

} // namespace
