/*
 * Reads the tokens file into clients, each holding a name, the SHA-256 digest of its token and the
 * machines it may wake, and answers whose a presented token is. read_tokens() parses each line
 * with token_line(), and the whole file is refused on the first bad line or repeated digest.
 * client_of() hashes the token and compares the result with every stored digest. new_token() and
 * line_for() make a token and the line that goes with it.
 */
#include "tokens.h"

#include "text.h"

#include <algorithm>

namespace wol::serve {
namespace {

constexpr std::string_view kDigestPrefix = "sha256:";
constexpr std::string_view kTokenPrefix = "wol_";
constexpr std::size_t kTokenBytes = 32;

// "sha256:" and 64 hex digits.
std::optional<Digest> digest_field(std::string_view field) {
  // The length is checked first: 7 characters for the prefix plus 2 hex digits for each digest
  // byte, so 71 for a 32-byte digest.
  if (field.size() != kDigestPrefix.size() + 2 * Digest().size() ||
      field.substr(0, kDigestPrefix.size()) != kDigestPrefix) {
    return std::nullopt;
  }
  field.remove_prefix(kDigestPrefix.size());
  Digest digest{};
  for (std::size_t i = 0; i < digest.size(); ++i) {
    const int high = hex_value(field[2 * i]);
    const int low = hex_value(field[(2 * i) + 1]);
    if (high < 0 || low < 0) {
      return std::nullopt;
    }
    // Two digits make a byte, high first: "a3" gives 10*16+3 = 163.
    digest[i] = static_cast<unsigned char>((high * 16) + low);
  }
  return digest;
}

} // namespace

bool may_wake(const Client &client, std::string_view machine) {
  return client.all || std::find(client.machines.begin(), client.machines.end(), machine) !=
                           client.machines.end();
}

std::optional<Client> token_line(const Line &line, std::string &error) {
  error.clear();
  if (!line.error.empty()) {
    error = line.error;
    return std::nullopt;
  }
  const std::vector<std::string> fields = split_fields(line.text);
  // A blank or comment line has no fields: nothing is returned, and no error.
  if (fields.empty()) {
    return std::nullopt;
  }
  Client client;
  if (!good_name(fields[0])) {
    error = std::string("the client's name (the first field) ") + kNameRule;
    return std::nullopt;
  }
  client.name = fields[0];
  const std::optional<Digest> digest =
      fields.size() > 1 ? digest_field(fields[1]) : std::optional<Digest>();
  if (!digest) {
    error = "the second field is not sha256: and 64 hex digits";
    return std::nullopt;
  }
  client.digest = *digest;
  if (fields.size() < 3) {
    error = "no machine is named (name those it may wake, or * for all)";
    return std::nullopt;
  }
  for (std::size_t i = 2; i < fields.size(); ++i) {
    // A * anywhere makes the client an all-machines one, and the names beside it are dropped
    // below.
    if (fields[i] == "*") {
      client.all = true;
    } else if (good_name(fields[i])) {
      client.machines.push_back(fields[i]);
    } else {
      error =
          "field " + std::to_string(i + 1) + " is not a machine's name or *: a name " + kNameRule;
      return std::nullopt;
    }
  }
  if (client.all) {
    client.machines.clear();
  }
  return client;
}

const Client *Tokens::client_of(std::string_view token) const {
  const std::optional<Digest> digest = sha256(token);
  if (!digest) {
    return nullptr;
  }
  // Every line is compared, whichever matches.
  const Client *found = nullptr;
  for (const Client &client : clients_) {
    // The first match is kept; a second cannot occur, because read_tokens() refuses repeated
    // digests.
    if (same_digest(client.digest, *digest) && found == nullptr) {
      found = &client;
    }
  }
  return found;
}

TokensRead read_tokens(const std::string &file) {
  TokensRead result;
  std::vector<Client> clients;
  result.error = read_file_lines(file, [&](const Line &line) {
    std::string problem;
    std::optional<Client> client = token_line(line, problem);
    if (client) {
      for (const Client &before : clients) {
        if (before.digest == client->digest) {
          // A repeated digest becomes the line's error, so result.tokens stays empty below.
          return std::string("the same token's digest as an earlier line");
        }
      }
      clients.push_back(std::move(*client));
    }
    return problem;
  });
  if (result.error.empty()) {
    result.tokens.emplace(std::move(clients));
  }
  return result;
}

std::optional<std::string> new_token() {
  unsigned char bytes[kTokenBytes];
  if (!random_bytes(bytes, sizeof bytes)) {
    return std::nullopt;
  }
  // 32 random bytes give 64 hex digits after "wol_", 68 characters in all.
  return std::string(kTokenPrefix) + hex_text(bytes, sizeof bytes);
}

std::string line_for(std::string_view client, const Digest &digest,
                     const std::vector<std::string> &machines) {
  std::string line(client);
  line += ' ';
  line.append(kDigestPrefix);
  line += hex_text(digest.data(), digest.size());
  // An empty list writes *, which token_line() reads back as every machine.
  if (machines.empty()) {
    line += " *";
  }
  for (const std::string &machine : machines) {
    line += ' ';
    line += machine;
  }
  return line;
}

} // namespace wol::serve
