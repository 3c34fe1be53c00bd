/*
 * Turns wol-relay's arguments into a Plan. Each option in the kOptions table is applied to the
 * settings as it is read; then, only while the action is still run, the combination is checked:
 * exactly one of --allow and --allow-any must be given, and the destination must pass
 * destination_conflict. Any error, whether from one option or from that check, gives a CommandLine
 * with no plan and only the message. usage() renders the same table, so the help and the options
 * accepted are one list.
 */
#include "command_line.h"

#include "address.h"
#include "options.h"
#include "text.h"

#ifdef _WIN32
// Joined onto -I's help text by string-literal concatenation: on Windows it adds the forms IFACE
// may take, and elsewhere it adds nothing.
#define IFACE_FORMS " (its name or index)"
#else
#define IFACE_FORMS ""
#endif

namespace wol::relay {
namespace {

// Tells apply()'s switch which option was met; each value has one row in kOptions and one case
// there.
enum class Id : std::uint8_t {
  port,
  listen,
  allow,
  allow_any,
  from,
  rate,
  global_rate,
  ip,
  all,
  iface,
  ipv6,
  ethernet,
  to_port,
  log,
  help,
  version
};

// Each row gives the long name, the value's name (empty for a flag), the help text, the short
// letter ('\0' for none) and the Id.
constexpr Option<Id> kOptions[] = {
    {"port", "PORT", "UDP port that requests arrive on (default 9)", 'p', Id::port},
    {"listen", "ADDRESS",
     "receive only on ADDRESS, one of this machine's (a link-local IPv6 one with its "
     "%IFACE); repeatable (default: every address)",
     'l', Id::listen},
    {"allow", "FILE", "forward only for the MACs in FILE, 'MAC [NAME]' a line (the ethers format)",
     '\0', Id::allow},
    {"allow-any", "", "forward for any MAC", '\0', Id::allow_any},
    {"from", "CIDR",
     "accept requests only from CIDR (192.0.2.0/24, an address alone); repeatable (default: "
     "from anyone)",
     '\0', Id::from},
    {"rate", "RATE", "forward one MAC at most RATE (default 1/1)", '\0', Id::rate},
    {"global-rate", "RATE", "forward at most RATE requests in all (default 10/1)", '\0',
     Id::global_rate},
    {"ip", "ADDRESS", "send to ADDRESS: IPv4, IPv6 or a host name (default 255.255.255.255)", 'i',
     Id::ip},
    {"all-interfaces", "", "send to the directed broadcast of every IPv4 interface", 'a', Id::all},
    {"interface", "IFACE",
     "send out of IFACE only (IPv4: its directed broadcasts; with -6: ff02::1%IFACE)" IFACE_FORMS,
     'I', Id::iface},
    {"ipv6", "",
     "send to the IPv6 all-nodes group ff02::1 on -I IFACE, or on every interface that is up "
     "and can multicast",
     '6', Id::ipv6},
    {"ethernet", "",
     "send a raw Ethernet frame (EtherType 0x0842) to ff:ff:ff:ff:ff:ff out of -I IFACE (Linux; "
     "needs root or CAP_NET_RAW)",
     'e', Id::ethernet},
    {"to-port", "PORT", "UDP port to send to (default 9)", '\0', Id::to_port},
    {"log", "WHERE", "where the log goes: stderr or syslog (default stderr)", '\0', Id::log},
    {"help", "", "show this help", 'h', Id::help},
    {"version", "", "show the versions of wol-relay and the library", 'V', Id::version},
};

// Parses RATE into out and returns "" on success; on failure out keeps its default, and the
// message quotes the value as given.
std::string rate(std::string_view value, Rate &out) {
  if (const std::optional<Rate> read = parse_rate(value)) {
    out = *read;
    return {};
  }
  return "RATE must be N or N/SECONDS (N from 1 to 100000, SECONDS from 1 to 86400), not " +
         quoted(value);
}

class Reader {
public:
  CommandLine read(const std::vector<std::string_view> &args) {
    // The final check runs only for a run plan, so --help or --version succeeds even on a command
    // line that is otherwise incomplete, such as one with no --allow.
    const std::string error = read_options_alone<Id>(
        args, kOptions,
        [this](const Option<Id> &option, std::string_view value) { return apply(option, value); },
        "", [this] { return plan_.action == Action::run ? conflict() : std::string(); });
    if (!error.empty()) {
      return {std::nullopt, error};
    }
    return {plan_, {}};
  }

private:
  std::string apply(const Option<Id> &option, std::string_view value) {
    Settings &s = plan_.settings;
    switch (option.id) {
    case Id::port:
      return read_number("PORT", value, 1, kMaxPort, s.port);
    case Id::listen:
      // ADDRESS must be a literal address: a host name is refused, as is anything
      // address_usage_error reports. The value is stored first, but an error returned here leaves
      // no plan at all.
      s.listen.emplace_back(value);
      return address_shape(value) == AddressShape::name ||
                     !address_usage_error("ADDRESS", value).empty()
                 ? "ADDRESS must be an IPv4 or IPv6 address of this machine, not " + quoted(value)
                 : "";
    case Id::allow:
      // s.allow is optional, so an empty value is told apart from a missing --allow and refused by
      // name.
      s.allow = std::string(value);
      return value.empty() ? "FILE must not be empty" : "";
    case Id::allow_any:
      s.allow_any = true;
      return {};
    case Id::from:
      // Repeatable: each valid --from appends one range, and a value that parse_cidr refuses adds
      // nothing.
      if (const std::optional<Cidr> cidr = parse_cidr(value)) {
        s.from.push_back(*cidr);
        return {};
      }
      return "CIDR must be an address, or an address and a prefix length (192.0.2.0/24), not " +
             quoted(value);
    case Id::rate:
      // --rate and --global-rate share one parser and one message, writing into per_mac and global
      // respectively.
      return rate(value, s.per_mac);
    case Id::global_rate:
      return rate(value, s.global);
    case Id::ip:
      s.to.address = std::string(value);
      // Unlike --listen, no address shape is refused up front here: only an empty value, or
      // whatever address_usage_error reports, is an error.
      return value.empty() ? "ADDRESS must not be empty" : address_usage_error("ADDRESS", value);
    case Id::all:
      s.to.all_interfaces = true;
      return {};
    case Id::iface:
      s.to.iface = std::string(value);
      return value.empty() ? "IFACE must not be empty" : "";
    case Id::ipv6:
      s.to.ipv6 = true;
      return {};
    case Id::ethernet:
      s.to.ethernet = true;
      return {};
    case Id::to_port:
      return read_number("PORT", value, 1, kMaxPort, s.to_port);
    case Id::log:
      return log(value);
    case Id::help:
      // These set the action instead of a setting; if both are given, the one applied last wins.
      plan_.action = Action::help;
      return {};
    case Id::version:
      plan_.action = Action::version;
      return {};
    }
    return {};
  }

  std::string log(std::string_view value) { return read_log_to(value, plan_.settings.log); }

  // The checks run in this order, so --allow together with --allow-any is reported before any
  // destination problem; with neither option, the message names both.
  [[nodiscard]] std::string conflict() const {
    const Settings &s = plan_.settings;
    if (s.allow && s.allow_any) {
      return "--allow and --allow-any together: give one";
    }
    if (!s.allow && !s.allow_any) {
      return "no allow-list: give --allow FILE with the MACs to forward for, or --allow-any "
             "to forward for every MAC";
    }
    return destination_conflict(s.to);
  }

  Plan plan_;
};

} // namespace

// A fresh Reader for each call, so no settings carry over from one command line to the next.
CommandLine read_command_line(const std::vector<std::string_view> &args) {
  return Reader().read(args);
}

// The help is the lead text, then the option table as usage_text renders it, then the notes on
// RATE, duplicates, signals and exit status.
std::string usage() {
  return usage_text("usage: wol-relay [OPTIONS] --allow FILE | --allow-any\n"
                    "Receives magic packets sent to this machine and sends each one that is\n"
                    "allowed on, as wol-wake would send it; logs each forward, and each kind\n"
                    "of refusal at most once in a few seconds, with counts.\n",
                    kOptions,
                    "RATE: N or N/SECONDS, at most N times in any SECONDS (default 1), N from 1\n"
                    "to 100000, SECONDS from 1 to 86400. The same request (MAC and password)\n"
                    "again within 2 s of its forward is a duplicate, and never forwarded.\n"
                    "Signals: TERM and INT stop it with a summary, HUP reads the allow-list\n"
                    "again, USR1 logs a summary.\n"
                    "Exit status: 0 stopped by a signal, 1 cannot start, 2 a command line that\n"
                    "cannot be used.\n"
                    "See wol-relay(1).\n");
}

} // namespace wol::relay
