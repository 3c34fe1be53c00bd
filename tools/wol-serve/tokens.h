// Who may wake what: the tokens file, one client a line:
//
//   CLIENT sha256:DIGEST MACHINE...     (or * for every machine)
//
// with '#' comments. It holds the SHA-256 of each client's token, never
// the token: `wol-serve --new-token` prints a token once, with its line.
// A token is 256 random bits, "wol_" and 64 hex digits; a request shows it
// as "Authorization: Bearer TOKEN", and it is looked up by its digest,
// compared with every line's in constant time. A line that cannot be used
// names the field, never what it held, and keeps the whole file from
// being used.
#ifndef WOL_SERVE_TOKENS_H
#define WOL_SERVE_TOKENS_H

#include "crypto.h"
#include "lines.h"
#include "machines.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wol::serve {

// A client's name follows the machines' rule.
using wake::good_name;
using wake::kNameRule;

struct Client {
  std::string name;
  Digest digest{};
  std::vector<std::string> machines; // those it may wake; empty with `all`
  bool all = false;                  // "*"
};

// Whether `client` may wake the machine named `machine`.
bool may_wake(const Client &client, std::string_view machine);

// The client on `line`, nothing for a blank or comment line; `error` set
// (and nothing) for a line that cannot be used.
std::optional<Client> token_line(const Line &line, std::string &error);

class Tokens {
public:
  explicit Tokens(std::vector<Client> clients) : clients_(std::move(clients)) {}
  // The client whose token `token` is, or null.
  [[nodiscard]] const Client *client_of(std::string_view token) const;
  [[nodiscard]] const std::vector<Client> &clients() const { return clients_; }

private:
  std::vector<Client> clients_;
};

struct TokensRead {
  std::optional<Tokens> tokens;
  std::string error; // "FILE:3: the second field is not sha256: and 64 hex digits", ...
};

// Reads the tokens file `file` (a regular file only).
TokensRead read_tokens(const std::string &file);

// A new token ("wol_" and 64 hex digits), nothing when the system's random
// generator failed.
std::optional<std::string> new_token();

// The tokens file's line for `client`, whose token's digest is `digest`,
// allowed `machines` (empty: every one).
std::string line_for(std::string_view client, const Digest &digest,
                     const std::vector<std::string> &machines);

} // namespace wol::serve

#endif
