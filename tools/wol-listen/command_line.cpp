/*
 * Turns wol-listen's arguments into a Plan. A Reader passes each option that read_options_alone
 * finds to apply, which fills the settings or switches the action to help or version. Once every
 * option is read, and only while the action is still to run, conflict refuses combinations that
 * cannot work and fills in defaults. kOptions serves both the parser and usage's help text. The
 * result carries either the plan or an error message, never both.
 */
#include "command_line.h"

#include "options.h"

#include <algorithm>
#include <cstdint>

#ifdef __linux__
// Whether this build can read raw Ethernet frames; -e is refused in conflict where it cannot.
constexpr bool kRawEthernet = true;
#else
constexpr bool kRawEthernet = false;
#endif

#ifdef _WIN32
// The default paths and interface wording differ by platform. They are joined to the help strings
// as adjacent literals, so they must stay string literals.
#define ETHERS_DEFAULT "%SystemRoot%\\System32\\drivers\\etc\\ethers"
#define KNOWN_DEFAULT "%LOCALAPPDATA%\\tarnwick-wol\\machines"
#define IFACE_FORMS " (its name or index)"
#else
#define ETHERS_DEFAULT "/etc/ethers"
#define KNOWN_DEFAULT "~/.local/state/tarnwick-wol/machines"
#define IFACE_FORMS ""
#endif

namespace wol::listen {

namespace {

// Upper bounds: one day of seconds for -t, and a million packets for -c.
constexpr long long kMaxTimeout = 86400;
constexpr long long kMaxCount = 1000000;

enum class Id : std::uint8_t {
  port,
  ipv4,
  ipv6,
  ethernet,
  iface,
  mac,
  expect,
  timeout,
  count,
  json,
  ethers,
  known_file,
  quiet,
  help,
  version
};

// Each entry gives the long name, the value's name (empty for a flag), the help text, the short
// letter ('\0' for none) and the Id that apply switches on.
constexpr Option<Id> kOptions[] = {
    {"port", "PORT", "UDP port to listen on, repeatable (default 9 and 7)", 'p', Id::port},
    {"ipv4", "", "listen over IPv4 only", '4', Id::ipv4},
    {"ipv6", "", "listen over IPv6 only", '6', Id::ipv6},
    {"ethernet", "",
     "also read raw Ethernet frames of type 0x0842, 802.1Q and QinQ tagged too (Linux; needs "
     "root or CAP_NET_RAW)",
     'e', Id::ethernet},
    {"interface", "IFACE", "only what arrives on IFACE" IFACE_FORMS, 'I', Id::iface},
    {"mac", "MAC", "only packets for MAC", '\0', Id::mac},
    {"expect", "MAC",
     "wait for MAC's packet: status 0 when it arrives, 3 when -t SECONDS run out first", '\0',
     Id::expect},
    {"timeout", "SECONDS", "stop listening after SECONDS, 1 to 86400", 't', Id::timeout},
    {"count", "N", "stop after N packets shown, 1 to 1000000", 'c', Id::count},
    {"json", "", "one JSON object a line for each packet, and one for the summary at the end", '\0',
     Id::json},
    {"ethers", "FILE", "where host names are looked up (default " ETHERS_DEFAULT ")", '\0',
     Id::ethers},
    {"known-file", "FILE",
     "where names are looked up after the ethers file: wol-wake --learn's (default " KNOWN_DEFAULT
     ")",
     '\0', Id::known_file},
    {"quiet", "", "no line on standard error when listening starts", 'q', Id::quiet},
    {"help", "", "show this help", 'h', Id::help},
    {"version", "", "show the versions of wol-listen and the library", 'V', Id::version},
};

// A value that must not be empty.
std::string not_empty(std::string_view name, std::string_view value,
                      std::optional<std::string> &out) {
  // out is set even when the value is empty; the returned string is empty only for a usable value.
  out = std::string(value);
  return value.empty() ? std::string(name) + " must not be empty" : std::string();
}

class Reader {
public:
  // conflict runs only when neither --help nor --version changed the action, so those answer even
  // next to options that contradict each other.
  CommandLine read(const std::vector<std::string_view> &args) {
    const std::string error = read_options_alone<Id>(
        args, kOptions,
        [this](const Option<Id> &option, std::string_view value) { return apply(option, value); },
        " (MACs go with --mac or --expect)",
        [this] { return plan_.action == Action::run ? conflict() : std::string(); });
    if (!error.empty()) {
      return {std::nullopt, error};
    }
    return {plan_, {}};
  }

private:
  std::string apply(const Option<Id> &option, std::string_view value) {
    Settings &s = plan_.settings;
    int number = 0;
    std::string error;
    switch (option.id) {
    case Id::port:
      // Each port is checked against 1 to kMaxPort and kept once, so -p 9 -p 9 -p 7 gives {9, 7}.
      error = read_number("PORT", value, 1, kMaxPort, number);
      if (error.empty() && std::find(s.ports.begin(), s.ports.end(), number) == s.ports.end()) {
        s.ports.push_back(number);
      }
      return error;
    case Id::ipv4:
      // -4 and -6 only set flags here. The families are worked out in conflict once every option
      // is seen, so the options' order does not matter.
      ipv4_only_ = true;
      return {};
    case Id::ipv6:
      ipv6_only_ = true;
      return {};
    case Id::ethernet:
      s.frames = true;
      return {};
    case Id::iface:
      return not_empty("IFACE", value, s.iface);
    case Id::mac:
      return not_empty("MAC", value, s.mac);
    case Id::expect:
      return not_empty("MAC", value, s.expect);
    case Id::timeout:
      // The number is stored even when the check failed; the returned error is what reports it.
      error = read_number("SECONDS", value, 1, kMaxTimeout, number);
      s.timeout_s = number;
      return error;
    case Id::count:
      error = read_number("N", value, 1, kMaxCount, number);
      s.count = number;
      return error;
    case Id::json:
      s.json = true;
      return {};
    case Id::ethers: {
      std::optional<std::string> file;
      error = not_empty("FILE", value, file);
      // An empty FILE is stored as an empty string, and its error is returned.
      s.ethers_file = file.value_or(std::string());
      return error;
    }
    case Id::known_file: {
      std::optional<std::string> file;
      error = not_empty("FILE", value, file);
      s.known_file = file.value_or(std::string());
      return error;
    }
    case Id::quiet:
      s.quiet = true;
      return {};
    case Id::help:
      plan_.action = Action::help;
      return {};
    case Id::version:
      plan_.action = Action::version;
      return {};
    }
    return {};
  }

  std::string conflict() {
    Settings &s = plan_.settings;
    if (ipv4_only_ && ipv6_only_) {
      return "-4 and -6 together leave nothing to listen on; give neither for both";
    }
    // count and expect are set only by their options, so this catches -c given together with
    // --expect.
    if (s.count && s.expect) {
      return "-c and --expect together: --expect stops at its packet; give -t SECONDS to bound "
             "the wait";
    }
    // Neither flag gives both families; -4 alone gives IPv4 only, and -6 alone IPv6 only.
    s.ipv4 = !ipv6_only_;
    s.ipv6 = !ipv4_only_;
    if (s.frames && !kRawEthernet) {
      return "-e reads raw Ethernet frames, which this system gives to no program without a "
             "capture driver (on Windows: Npcap, as Wireshark installs it); Linux only";
    }
    // Ports given with -p replace the defaults 9 and 7 entirely.
    if (s.ports.empty()) {
      s.ports = {9, 7};
    }
    return {};
  }

  Plan plan_;
  bool ipv4_only_ = false;
  bool ipv6_only_ = false;
};

} // namespace

// Each call builds a fresh Reader, so no flag or setting carries over from an earlier parse.
CommandLine read_command_line(const std::vector<std::string_view> &args) {
  return Reader().read(args);
}

// The option lines come from the same kOptions the parser reads, so each option appears in both.
std::string usage() {
  return usage_text("usage: wol-listen [OPTIONS]\n"
                    "Shows each Wake-on-LAN packet that reaches this machine, one line each:\n"
                    "time, interface, source, destination, MAC, password and verdict.\n",
                    kOptions,
                    "MAC: AA:BB:CC:DD:EE:FF, AABBCCDDEEFF, AA-BB-CC-DD-EE-FF, aabb.ccdd.eeff,\n"
                    "aabb-ccdd-eeff, 8:0:20:1:14:5c, or a name of the ethers file or of the\n"
                    "known-machines file.\n"
                    "Verdicts: ok, extra-bytes, too-short, no-sync, copy-differs.\n"
                    "Exit status: 0 stopped (with --expect: the packet arrived), 1 cannot listen,\n"
                    "2 a command line that cannot be used, 3 --expect's packet did not arrive.\n"
                    "See wol-listen(1).\n");
}

} // namespace wol::listen
