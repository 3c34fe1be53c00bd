// wol-serve's own files: the tokens file (who may wake what, by the digest
// of a token); each line's problem names the file, the line and the field;
// a token's digest and the platform's crypto. (The machines file, which
// wol-wake reads too, is tested with wol-wake: machines_file_test.cpp.)
#include "crypto.h"
#include "scratch_files.h"
#include "tokens.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

// Writes each byte as two lowercase hex digits, high nibble first: a byte of 0xba gives "b" then
// "a", so a 32-byte digest becomes the 64 characters of its published form.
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

// Checks sha256 against two published vectors, "abc" and the empty string, then checks that
// same_digest notices a difference in either the first or the last of the 32 bytes.
TEST(ServeCrypto, DigestsAndComparesAsSha256Does) {
  const std::optional<wol::serve::Digest> abc = wol::serve::sha256("abc");
  ASSERT_TRUE(abc);
  EXPECT_EQ(hex(*abc), kAbcDigest);
  EXPECT_EQ(hex(*wol::serve::sha256("")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  wol::serve::Digest other = *abc;
  EXPECT_TRUE(wol::serve::same_digest(*abc, other));
  for (const std::size_t at : {std::size_t{0}, std::size_t{31}}) {
    // Other is reset from abc before each flip, so exactly one bit of one byte differs in each
    // check.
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

  // Two clients: phone names desktop and nas, while ha names none; ha's empty list still lets it
  // wake a machine it never named, as the office check below shows.
  std::vector<wol::serve::Client> clients;
  for (const auto &[token, machines] :
       {std::pair{*first, std::vector<std::string>{"desktop", "nas"}},
        std::pair{*second, std::vector<std::string>{}}}) {
    const std::string line = wol::serve::line_for(token == *first ? "phone" : "ha",
                                                  *wol::serve::sha256(token), machines);
    EXPECT_EQ(line.find(token), std::string::npos) << "the line holds the token itself";
    std::string error;
    // The Line's third member is empty here; the last check of the next test shows that when it is
    // not empty, token_line returns that text as the error.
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
  // Machine names are matched case by case, so "NAS" is refused where "nas" is allowed.
  EXPECT_FALSE(wol::serve::may_wake(*phone, "NAS"));
  const wol::serve::Client *ha = tokens.client_of(*second);
  ASSERT_NE(ha, nullptr);
  EXPECT_TRUE(wol::serve::may_wake(*ha, "office"));
  // Each of these must be refused: the empty string, the token one character short or long, the
  // token after "Bearer ", and the hex of its own digest.
  for (const std::string &wrong : {std::string(), first->substr(0, 67), *first + "0",
                                   "Bearer " + *first, hex(*wol::serve::sha256(*first))}) {
    EXPECT_EQ(tokens.client_of(wrong), nullptr) << wrong;
  }
}

const std::string kDigest = "sha256:" + kAbcDigest;

TEST(ServeTokens, LinesNameTheFieldThatCannotBeUsed) {
  const std::string name_rule = wol::serve::kNameRule;
  // An empty expected error means the line is either accepted or passed over; comments and blank
  // lines give neither an error nor a client.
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
    // A client is expected only with no error, on a line that is neither empty nor starts with
    // '#'; the "  ha\t" line starts with spaces, so it still gives one.
    EXPECT_EQ(client.has_value(), expected.empty() && !text.empty() && text[0] != '#') << text;
  }
  // The returned client is discarded; only the error passed in through the Line matters here.
  std::string error;
  (void)wol::serve::token_line({7, "", "a NUL byte"}, error);
  EXPECT_EQ(error, "a NUL byte");
}

// file(text) returns the path of a scratch file holding that text, under the "serve-" prefix.
class ServeFile : public ScratchFiles {
protected:
  ServeFile() : ScratchFiles("serve-") {}
};

TEST_F(ServeFile, ATokensFileIsUsedWholeOrNotAtAll) {
  const std::string good = "phone " + kDigest + " desktop\n";
  const std::string path = file("# tokens\n" + good);
  const wol::serve::TokensRead read = wol::serve::read_tokens(path);
  ASSERT_TRUE(read.tokens) << read.error;
  EXPECT_EQ(read.tokens->clients().size(), 1U);
  // kDigest is the digest of "abc", so the token "abc" finds the phone line.
  EXPECT_NE(read.tokens->client_of("abc"), nullptr);

  // Both lines carry one digest, so the whole file is refused at its second line, and the error
  // begins with the file's path.
  const std::string twice = file(good + "ha " + kDigest + " *\n");
  EXPECT_EQ(wol::serve::read_tokens(twice).error,
            twice + ":2: the same token's digest as an earlier line");
  const std::string broken = file(good + "ha sha256:x *\n");
  const wol::serve::TokensRead refused = wol::serve::read_tokens(broken);
  EXPECT_FALSE(refused.tokens);
  EXPECT_EQ(refused.error, broken + ":2: the second field is not sha256: and 64 hex digits");
  // Only this part of the message is fixed; the rest of it comes from the failed read.
  EXPECT_NE(wol::serve::read_tokens(path + ".missing").error.find(": cannot be read: "),
            std::string::npos);
}

} // namespace
