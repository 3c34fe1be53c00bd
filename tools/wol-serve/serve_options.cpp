/*
 * Turns wol-serve's arguments into a ServePlan. read_options matches them against kOptions, giving
 * each option to Reader::apply, which stores its value or returns a message, and collecting the
 * other words; for a run, finish then checks the plan as a whole. Any message leaves the result
 * without a plan. loopback decides which addresses are served without --tokens, and serve_usage
 * writes the help from the same table.
 */
#include "serve_options.h"

#include "address.h"
#include "log.h"
#include "options.h"
#include "text.h"
#include "tokens.h"

#include <cstdint>

namespace wol::serve {
namespace {

// One per entry of kOptions; apply has a case for each.
enum class Id : std::uint8_t {
  machines,
  tokens,
  listen,
  host,
  client_rate,
  machine_rate,
  log,
  new_token,
  help,
  version
};

// Each entry: long name, value's name (empty for a flag), help, short letter ('\0' for none) and
// id.
constexpr Option<Id> kOptions[] = {
    {"machines", "FILE", "the machines it wakes: a NAME a line, then wol-wake's arguments for it",
     'm', Id::machines},
    {"tokens", "FILE",
     "the clients' tokens (their digests) and the machines each may wake; needed for any address "
     "but loopback",
     't', Id::tokens},
    {"listen", "ADDR:PORT", "where it listens (default 127.0.0.1:9009; [::1]:9009 for IPv6)", 'l',
     Id::listen},
    {"host", "NAME",
     "a name it answers to in the Host header besides its address, repeatable (the name a "
     "reverse proxy or the clients use)",
     '\0', Id::host},
    {"client-rate", "RATE",
     "the wakes a client may ask for, N in any SECONDS as N/SECONDS (default 20/60)", '\0',
     Id::client_rate},
    {"machine-rate", "RATE", "the wakes of one machine, N/SECONDS (default 6/60)", '\0',
     Id::machine_rate},
    {"log", "WHERE", "where the log goes: stderr or syslog (default stderr)", '\0', Id::log},
    {"new-token", "CLIENT",
     "make a token for CLIENT, allowed the machines named after it (none: every one), and print "
     "it with its line for the tokens file",
     '\0', Id::new_token},
    {"help", "", "show this help", 'h', Id::help},
    {"version", "", "show the versions of wol-serve and the library", 'V', Id::version},
};

// "ADDRESS:PORT", "[IPV6]:PORT", or an address alone (the default port).
std::string read_listen(std::string_view value, ServePlan &plan) {
  // With no colon, or with two or more and no brackets, the whole value is the address and
  // plan.port stays as it was: "::1" alone keeps 9009.
  std::string_view address = value;
  std::string_view port;
  if (!value.empty() && value.front() == '[') {
    const std::size_t close = value.find(']');
    // After the bracket only the end or a colon may come, so "[::1]x" is refused.
    if (close == std::string_view::npos || (close + 1 < value.size() && value[close + 1] != ':')) {
      return "ADDR:PORT must be an IP address and a port, not " + wol::quoted(value);
    }
    address = value.substr(1, close - 1);
    // "[::1]:9009" gives "::1" and "9009"; "[::1]" gives an empty port.
    port = close + 1 < value.size() ? value.substr(close + 2) : std::string_view();
  } else if (const std::size_t colon = value.find(':');
             colon != std::string_view::npos &&
             value.find(':', colon + 1) == std::string_view::npos) {
    address = value.substr(0, colon);
    port = value.substr(colon + 1);
  }
  if (!parse_address(address)) {
    return "ADDR:PORT must be an IP address and a port, not " + wol::quoted(value);
  }
  plan.address = std::string(address);
  if (!port.empty() || (value.size() > address.size() && value.back() == ':')) {
    int number = 0;
    std::string error = read_number("PORT", port, 1, kMaxPort, number);
    if (!error.empty()) {
      return error;
    }
    plan.port = number;
  }
  return {};
}

class Reader {
public:
  ServeCommandLine read(const std::vector<std::string_view> &args) {
    std::vector<std::string> words;
    std::string error = read_options<Id>(
        args, kOptions,
        [this](const Option<Id> &option, std::string_view value) { return apply(option, value); },
        [&words](std::string_view word) { words.emplace_back(word); });
    // With --help or --version the whole-plan checks are skipped, so a missing --machines or a
    // stray word does not stop them.
    if (error.empty() && plan_.action == Action::run) {
      error = finish(words);
    }
    if (!error.empty()) {
      return {std::nullopt, error};
    }
    return {plan_, {}};
  }

private:
  std::string apply(const Option<Id> &option, std::string_view value) {
    switch (option.id) {
    case Id::machines:
      plan_.machines_file = std::string(value);
      // The value is stored before the check, but any message drops the whole plan.
      return value.empty() ? "FILE must not be empty" : std::string();
    case Id::tokens:
      plan_.tokens_file = std::string(value);
      return value.empty() ? "FILE must not be empty" : std::string();
    case Id::listen:
      return read_listen(value, plan_);
    case Id::host:
      if (value.empty() || value.find_first_of(" \t/@") != std::string_view::npos) {
        return "NAME must be a host name, not " + wol::quoted(value);
      }
      plan_.hosts.emplace_back(value);
      return {};
    case Id::client_rate:
    case Id::machine_rate: {
      const std::optional<Rate> rate = parse_rate(value);
      if (!rate) {
        return "RATE must be N or N/SECONDS, N from 1 to 100000 and SECONDS from 1 to 86400, "
               "not " +
               quoted(value);
      }
      (option.id == Id::client_rate ? plan_.client_rate : plan_.machine_rate) = rate;
      return {};
    }
    case Id::log:
      return read_log_to(value, plan_.log);
    case Id::new_token:
      if (!good_name(value)) {
        return std::string("CLIENT ") + kNameRule;
      }
      plan_.new_token_client = std::string(value);
      return {};
    case Id::help:
      plan_.action = Action::help;
      return {};
    case Id::version:
      plan_.action = Action::version;
      return {};
    }
    // Reached only for an id outside the enum.
    return {};
  }

  // The words are those that were not options, in their order.
  std::string finish(const std::vector<std::string> &words) {
    // With --new-token the words are machine names and the serving checks below do not apply.
    if (plan_.new_token_client) {
      for (const std::string &word : words) {
        // "*" passes but is not stored, so "--new-token c *" gives the same empty list as
        // "--new-token c".
        if (!good_name(word) && word != "*") {
          return "MACHINE " + std::string(kNameRule) + ", not " + wol::quoted(word);
        }
        if (word != "*") {
          plan_.new_token_machines.push_back(word);
        }
      }
      return {};
    }
    if (!words.empty()) {
      return "unexpected argument " + wol::quoted(words.front()) +
             " (machines are named in the --machines file)";
    }
    // Empty here only when --machines was never given: an empty value was already refused in
    // apply.
    if (plan_.machines_file.empty()) {
      return "--machines FILE is needed: the machines it wakes";
    }
    if (!plan_.tokens_file && !loopback(plan_.address)) {
      return "--listen " + plan_.address +
             " needs --tokens FILE: only a loopback address is served without tokens";
    }
    return {};
  }

  ServePlan plan_;
};

} // namespace

bool loopback(std::string_view address) {
  const std::optional<Endpoint> parsed = parse_address(address);
  if (!parsed) {
    return false;
  }
  const std::string text = address_text(*parsed);
  return text == "::1" || text.compare(0, 4, "127.") == 0;
}

// A fresh Reader each call, so no plan carries over.
ServeCommandLine read_serve_command_line(const std::vector<std::string_view> &args) {
  return Reader().read(args);
}

std::string serve_usage() {
  return usage_text("usage: wol-serve --machines FILE [--tokens FILE] [OPTIONS]\n"
                    "       wol-serve --new-token CLIENT [MACHINE...]\n"
                    "Wakes the machines of FILE over HTTP: a page at / and a JSON API under\n"
                    "/api/, for the clients that hold a token (on loopback, without tokens, for\n"
                    "any program of this machine's).\n",
                    kOptions,
                    "Exit status: 0 stopped, 1 cannot serve, 2 a command line that cannot be\n"
                    "used. See wol-serve(1).\n");
}

} // namespace wol::serve
