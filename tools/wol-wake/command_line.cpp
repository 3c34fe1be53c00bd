/*
 * Turns wol-wake's arguments into a Plan or an error message. read_options() hands each option to
 * apply(), which stores its value and sets error_ and the *_given_ flags, and it hands each other
 * word to words_; error_ goes back to read_options() as that option's error. Only when the action
 * is still run does finish() check how the options go together and read the words as MACs, as
 * machine names for --machines, or as the 1.0 form. A plan comes back only when no error was
 * found.
 */
#include "command_line.h"

#include "address.h"
#include "mac_forms.h"
#include "options.h"
#include "password.h"
#include "text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace wol::wake {
namespace {

// Upper bounds of -c N, -w MS, and -t and -r SECONDS, each checked by read_number() in apply().
constexpr long long kMaxCount = 1000;
constexpr long long kMaxWaitMs = 60000;
constexpr long long kMaxTimeout = 86400;
// The -w that finish() sets when -w is not given and -c is above 1.
constexpr int kDefaultRepeatWaitMs = 100;

// One value per option; kOptions ties each option's names to it, and apply() switches on it.
enum class Id : std::uint8_t {
  ip,
  port,
  all,
  iface,
  ipv6,
  ethernet,
  count,
  wait,
  file,
  password,
  password_file,
  ethers,
  machines,
  learn,
  known,
  known_file,
  leases,
  up,
  timeout,
  resend,
  dry_run,
  verbose,
  quiet,
  help,
  version
};

#ifdef _WIN32
// Shown in the help of --ethers and --known-file, joined to the text there by literal
// concatenation.
#define WOL_WAKE_ETHERS "%SystemRoot%\\System32\\drivers\\etc\\ethers"
#define WOL_WAKE_KNOWN "%LOCALAPPDATA%\\tarnwick-wol\\machines"
#else
#define WOL_WAKE_KNOWN "~/.local/state/tarnwick-wol/machines"
#define WOL_WAKE_ETHERS "/etc/ethers"
#endif

// Each entry holds the long name, the value's name (empty for an option that takes none), the help
// text, the short letter ('\0' for none) and the Id.
constexpr Option<Id> kOptions[] = {
    {"ip", "ADDRESS",
     "address to send to: an IPv4 dotted quad, an IPv6 address or a host name "
     "(default 255.255.255.255)",
     'i', Id::ip},
    {"port", "PORT", "UDP port, 1 to 65535 (default 9)", 'p', Id::port},
    {"all-interfaces", "", "send to the directed broadcast of every IPv4 interface that is up", 'a',
     Id::all},
    {"interface", "IFACE",
     "send out of IFACE alone: to its directed broadcasts, to -i's ADDRESS, or with -6 to "
     "ff02::1 on it",
     'I', Id::iface},
    {"ipv6", "",
     "send to the IPv6 all-nodes group ff02::1 on -I IFACE, or on every interface that is up "
     "and can multicast",
     '6', Id::ipv6},
    {"ethernet", "",
     "send a raw Ethernet frame (EtherType 0x0842) to ff:ff:ff:ff:ff:ff out of -I IFACE "
     "(Linux; needs root or CAP_NET_RAW)",
     'e', Id::ethernet},
    {"count", "N", "send each packet N times, 1 to 1000 (default 1)", 'c', Id::count},
    {"wait", "MS", "wait MS milliseconds between the copies, 0 to 60000 (default 100 when N > 1)",
     'w', Id::wait},
    {"file", "FILE",
     "read targets from FILE ('-': standard input), one 'MAC [ADDRESS [PORT]]' a line", 'f',
     Id::file},
    {"password", "PW",
     "append a SecureOn password: six bytes in a MAC form, or four as a dotted quad; "
     "'-': read it from standard input",
     'P', Id::password},
    {"password-file", "FILE", "read the SecureOn password from the first line of FILE", '\0',
     Id::password_file},
    {"ethers", "FILE", "where host names are looked up (default " WOL_WAKE_ETHERS ")", '\0',
     Id::ethers},
    {"machines", "FILE",
     "wake the machines NAME... as the lines of FILE say: a NAME, then the arguments "
     "wol-wake takes for that machine (wol-serve's machines file)",
     '\0', Id::machines},
    {"learn", "",
     "learn the machines on this host's links from its neighbour tables and DHCP leases into "
     "the known-machines file, and say what changed",
     '\0', Id::learn},
    {"known", "", "list the known-machines file: name, MAC, address, interface, last seen", '\0',
     Id::known},
    {"known-file", "FILE",
     "the known-machines file, where names are looked up after the ethers file "
     "(default " WOL_WAKE_KNOWN ")",
     '\0', Id::known_file},
    {"leases", "FILE", "with --learn, read this DHCP lease file too (dnsmasq, ISC dhcpd or Kea)",
     '\0', Id::leases},
    {"up", "HOST[:PORT]",
     "after sending, wait until HOST answers: a TCP connection to PORT, or an ICMP echo "
     "without one; with -n, send nothing and only wait",
     'u', Id::up},
    {"timeout", "SECONDS", "how long --up waits, 1 to 86400 (default 120)", 't', Id::timeout},
    {"resend", "SECONDS",
     "with --up, send again every SECONDS while waiting, 0 to 86400 (default 10; 0: never)", 'r',
     Id::resend},
    {"dry-run", "", "show what would be sent, send nothing", 'n', Id::dry_run},
    {"verbose", "", "also say which interface and source address each datagram leaves by", 'v',
     Id::verbose},
    {"quiet", "", "print only errors", 'q', Id::quiet},
    {"help", "", "show this help", 'h', Id::help},
    {"version", "", "show the versions of wol-wake and the library", 'V', Id::version},
};

// An argument that is an option: '-' and more, but not a negative number
// (the 1.0 form's PORT may be one), -6 aside.
bool is_option(std::string_view arg) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // "-" alone, and any word that does not start with '-', is a word, not an option.
  if (arg.size() < 2 || arg[0] != '-') {
    return false;
  }
  // -6 and -6n are -6; -60 is a number.
  return !digit(arg[1]) || (arg[1] == '6' && (arg.size() == 2 || !digit(arg[2])));
}

class Reader {
public:
  explicit Reader(const std::vector<std::string_view> &args) : args_(args) {}

  // A help or version action skips finish(), so its options are checked one by one but not against
  // each other.
  CommandLine read() {
    error_ = read_options<Id>(
        args_, kOptions,
        [this](const Option<Id> &option, std::string_view value) {
          apply(option.id, value);
          return error_;
        },
        [this](std::string_view word) { words_.emplace_back(word); }, is_option);
    // finish() runs once, after all the options, so the order of options on the command line does
    // not change its checks.
    if (error_.empty() && plan_.action == Action::run) {
      finish();
    }
    if (!error_.empty()) {
      return {std::nullopt, error_};
    }
    return {plan_, {}};
  }

private:
  // "NAME must not be empty" for an empty value, else "".
  static std::string not_empty(std::string_view name, std::string_view value) {
    return value.empty() ? std::string(name) + " must not be empty" : "";
  }

  void apply(Id id, std::string_view value) {
    Settings &s = plan_.settings;
    // Every option except these six says how to send, which machines_conflict() refuses next to
    // --machines.
    if (id != Id::machines && id != Id::dry_run && id != Id::verbose && id != Id::quiet &&
        id != Id::help && id != Id::version) {
      how_given_ = true; // what a line of a machines file says
    }
    switch (id) {
    case Id::ip:
      s.to.address = std::string(value);
      // An empty ADDRESS gets the plain message; any other value is left to address_usage_error().
      error_ = value.empty() ? not_empty("ADDRESS", value) : address_usage_error("ADDRESS", value);
      break;
    case Id::port:
      error_ = read_number("PORT", value, 1, kMaxPort, s.port);
      // Lets old_form() refuse a PORT word given as well as -p.
      port_given_ = true;
      break;
    case Id::all:
      s.to.all_interfaces = true;
      break;
    case Id::iface:
      s.to.iface = std::string(value);
      error_ = not_empty("IFACE", value);
      break;
    case Id::ipv6:
      s.to.ipv6 = true;
      break;
    case Id::ethernet:
      s.to.ethernet = true;
      break;
    case Id::count:
      error_ = read_number("N", value, 1, kMaxCount, s.count);
      break;
    case Id::wait:
      error_ = read_number("MS", value, 0, kMaxWaitMs, s.wait_ms);
      // Without it, finish() derives the wait from -c.
      wait_given_ = true;
      break;
    case Id::file:
      plan_.files.emplace_back(value);
      error_ = not_empty("FILE", value);
      break;
    case Id::password:
      password(value);
      break;
    case Id::password_file:
      // Clearing the password makes the last of -P and --password-file win; password() resets the
      // file the same way.
      s.password.clear();
      s.password_file = std::string(value);
      error_ = not_empty("FILE", value);
      break;
    case Id::ethers:
      s.ethers_file = std::string(value);
      error_ = not_empty("FILE", value);
      break;
    case Id::machines:
      plan_.machines_file = std::string(value);
      error_ = not_empty("FILE", value);
      break;
    case Id::learn:
      plan_.mode = Mode::learn;
      // Each mode counts once however often it is given, so modes_given_ reaches 2 only with both
      // --learn and --known.
      modes_given_ += learn_given_ ? 0 : 1;
      learn_given_ = true;
      break;
    case Id::known:
      plan_.mode = Mode::list_known;
      modes_given_ += known_given_ ? 0 : 1;
      known_given_ = true;
      break;
    case Id::known_file:
      s.known_file = std::string(value);
      error_ = not_empty("FILE", value);
      break;
    case Id::leases:
      plan_.leases.emplace_back(value);
      error_ = not_empty("FILE", value);
      break;
    case Id::up:
      up(value);
      break;
    case Id::timeout:
      error_ = read_number("SECONDS", value, 1, kMaxTimeout, s.timeout_s);
      // up_conflict() refuses -t or -r without --up.
      timing_given_ = true;
      break;
    case Id::resend:
      error_ = read_number("SECONDS", value, 0, kMaxTimeout, s.resend_s);
      timing_given_ = true;
      break;
    case Id::dry_run:
      s.dry_run = true;
      break;
    case Id::verbose:
      s.verbose = true;
      break;
    case Id::quiet:
      s.quiet = true;
      break;
    case Id::help:
      plan_.action = Action::help;
      break;
    case Id::version:
      plan_.action = Action::version;
      break;
    }
  }

  // A password is never shown, not even when it cannot be used.
  void password(std::string_view value) {
    Settings &s = plan_.settings;
    s.password_file.reset();
    s.password.clear();
    // "-" becomes a password file of "-", standard input; finish() refuses it next to -f -.
    if (value == "-") {
      s.password_file = "-";
    } else if (std::optional<std::vector<unsigned char>> bytes = password_bytes(value)) {
      s.password = std::move(*bytes);
    } else {
      // The message shows the accepted forms, never the value given.
      error_ = "PW must be six bytes in a MAC form (aa:bb:cc:dd:ee:ff) or four as a dotted quad";
    }
  }

  // --learn and --known wake nothing.
  [[nodiscard]] std::string mode_conflict() const {
    if (modes_given_ > 1) {
      return "--learn and --known: one at a time";
    }
    // In wake mode only a --leases is out of place; the checks below are for --learn and --known.
    if (plan_.mode == Mode::wake) {
      return plan_.leases.empty() ? "" : "--leases goes with --learn";
    }
    const char *option = plan_.mode == Mode::learn ? "--learn" : "--known";
    if (!words_.empty() || !plan_.files.empty()) {
      return std::string(option) + " wakes nothing: give no MAC and no -f";
    }
    if (plan_.mode == Mode::list_known && !plan_.leases.empty()) {
      return "--leases goes with --learn";
    }
    return {};
  }

  // --machines FILE NAME...: the lines say how each machine is woken; the
  // command line, only what is shown.
  [[nodiscard]] std::string machines_conflict() const {
    if (how_given_) {
      return "--machines: the file's lines say how to send; give only -n, -q or -v with it";
    }
    return words_.empty() ? "--machines: give the NAME of a machine of the file, or more" : "";
  }

  // The words after the options: MACs, or the 1.0 form.
  void finish() {
    Settings &s = plan_.settings;
    error_ = mode_conflict();
    // After a mode error, or with --learn or --known, the words are never read as targets.
    if (!error_.empty() || plan_.mode != Mode::wake) {
      return;
    }
    if (!plan_.machines_file.empty()) {
      // Under --machines the words are the machines' names, and the send checks below do not
      // apply.
      plan_.macs = words_;
      error_ = machines_conflict();
      return;
    }
    if (words_.empty() && plan_.files.empty()) {
      error_ = "no MAC address and no -f FILE given";
      return;
    }
    // The 1.0 form is chosen by the shape of the words alone, before any of them is read as a MAC.
    if (is_old_form()) {
      old_form();
    } else {
      plan_.macs = words_;
      // -i is checked against the other destination options; the old form does its own check with
      // the ADDRESS word.
      error_ = destination_conflict(s.to, "-i");
    }
    if (error_.empty()) {
      error_ = up_conflict();
    }
    // Only one reader can take standard input, so -P - with -f - is refused.
    if (error_.empty() && s.password_file == "-" &&
        std::find(plan_.files.begin(), plan_.files.end(), "-") != plan_.files.end()) {
      error_ = "-P - and -f - both read standard input: give the password with --password-file";
    }
    // Set last: with -c 3 and no -w, there are 100 ms between copies; with -c 1, 0.
    if (!wait_given_) {
      s.wait_ms = s.count > 1 ? kDefaultRepeatWaitMs : 0;
    }
  }

  // HOST, HOST:PORT, [IPv6]:PORT, or an IPv6 address without a port.
  void up(std::string_view value) {
    Settings &s = plan_.settings;
    std::string_view host = value;
    std::string_view port;
    bool has_port = false;
    if (!value.empty() && value[0] == '[') {
      const std::size_t close = value.find(']');
      // Without a ']', rest becomes "?", which fails the check below and is refused.
      const std::string_view rest = close == std::string_view::npos ? "?" : value.substr(close + 1);
      if (!rest.empty() && rest[0] != ':') {
        error_ = "HOST[:PORT] must be a name or an address, or [IPv6]:PORT, not " + quoted(value);
        return;
      }
      // Takes the text between the brackets: for "[fe80::1]:22", close is 8, the host is fe80::1
      // and the port is 22; "[fe80::1]" alone has no port.
      host = value.substr(1, close - 1);
      has_port = !rest.empty();
      port = has_port ? rest.substr(1) : rest;
    } else if (std::count(value.begin(), value.end(), ':') == 1) {
      const std::size_t colon = value.find(':');
      host = value.substr(0, colon);
      port = value.substr(colon + 1);
      has_port = true;
    }
    // Reset, so that a port from an earlier --up does not carry over to a later one given without
    // a port.
    s.up_port = 0;
    s.up_host = std::string(host);
    // The host is checked the way -i's ADDRESS is; the port is read only if one was given and the
    // host passed.
    error_ = host.empty() ? not_empty("HOST", host) : address_usage_error("HOST", host);
    if (error_.empty() && has_port) {
      error_ = read_number("PORT", port, 1, kMaxPort, s.up_port);
    }
  }

  // --up waits for one machine that the packet really went to.
  [[nodiscard]] std::string up_conflict() const {
    const Settings &s = plan_.settings;
    if (!s.up_host) {
      return timing_given_ ? "-t and -r go with --up" : "";
    }
    // Also checked after old_form(), whose single MAC passes.
    if (plan_.macs.size() != 1 || !plan_.files.empty()) {
      return "--up waits for one machine: give exactly one MAC, and no -f";
    }
    return {};
  }

  // MAC ADDRESS [PORT], and no file: only when the second word is no MAC
  // and is empty (the default address) or an IPv4 address by its shape.
  [[nodiscard]] bool is_old_form() const {
    return (words_.size() == 2 || words_.size() == 3) && plan_.files.empty() &&
           !is_mac_form(words_[1]) &&
           (words_[1].empty() || address_shape(words_[1]) == AddressShape::ipv4);
  }

  // The 1.0 form keeps its meanings: an empty ADDRESS is the default one,
  // and a PORT of 0 or below is port 9.
  void old_form() {
    Settings &s = plan_.settings;
    // An ADDRESS word after -i is refused, not merged with it.
    if (s.to.address) {
      error_ = "an ADDRESS after the MAC and -i together";
      return;
    }
    const std::string &address = words_[1];
    // An empty second word sets no address, which leaves the default.
    if (!address.empty()) {
      s.to.address = address;
      error_ = address_usage_error("ADDRESS", address);
    }
    if (error_.empty()) {
      DestinationChoice with_address = s.to;
      // The destination is checked as if -i had given the word, empty or not.
      with_address.address = address;
      error_ = destination_conflict(with_address, "an ADDRESS");
    }
    if (!error_.empty()) {
      return;
    }
    // A third word is the PORT; with two words the port stays as -p or the default left it.
    if (words_.size() == 3) {
      if (port_given_) {
        error_ = "a PORT after the ADDRESS and -p together";
        return;
      }
      const std::string_view port = words_[2];
      // "-5" is negative and gets kDefaultPort without a range check; a positive PORT goes through
      // read_number(), 1 to kMaxPort.
      const bool negative = port.size() > 1 && port[0] == '-' && decimal(port.substr(1));
      if (negative || decimal(port) == 0) {
        s.port = kDefaultPort;
      } else {
        error_ = read_number("PORT", port, 1, kMaxPort, s.port);
        if (!error_.empty()) {
          return;
        }
      }
    }
    // In this form only the first word is a MAC.
    plan_.macs = {words_[0]};
  }

  // Held by reference: the arguments must outlive the Reader, as they do in read_command_line().
  const std::vector<std::string_view> &args_;
  bool port_given_ = false;
  bool wait_given_ = false;
  bool timing_given_ = false;
  bool learn_given_ = false;
  bool known_given_ = false;
  bool how_given_ = false;
  // The number of distinct modes given; 2 means both --learn and --known.
  int modes_given_ = 0;
  std::vector<std::string> words_;
  Plan plan_;
  std::string error_;
};

} // namespace

// A new Reader for each call, so no flag or error carries over from one command line to the next.
CommandLine read_command_line(const std::vector<std::string_view> &args) {
  return Reader(args).read();
}

// The help text, built by usage_text() from the forms, kOptions and the notes on MACs, files and
// exit statuses.
std::string usage() {
  return usage_text("usage: wol-wake [OPTIONS] MAC...\n"
                    "       wol-wake [OPTIONS] -f FILE\n"
                    "       wol-wake [-n] [-q] [-v] --machines FILE NAME...\n"
                    "       wol-wake --learn [--leases FILE]... [--known-file FILE] [-n]\n"
                    "       wol-wake --known [--known-file FILE]\n"
                    "       wol-wake MAC ADDRESS [PORT]         the 1.0 form, still accepted\n",
                    kOptions,
                    "MAC: AA:BB:CC:DD:EE:FF, AABBCCDDEEFF, AA-BB-CC-DD-EE-FF, aabb.ccdd.eeff,\n"
                    "aabb-ccdd-eeff, 8:0:20:1:14:5c, or a name of the ethers file or of\n"
                    "the known-machines file. A machine known there, woken without -i, -a,\n"
                    "-I, -6 or -e, is sent to the directed broadcast of the subnet where it\n"
                    "was last seen, out of that subnet's interface.\n"
                    "In FILE (UTF-8, or UTF-16 with a byte order mark), blank lines and text\n"
                    "after '#' are ignored; a line's ADDRESS and PORT override -i and -p.\n"
                    "Exit status: 0 all sent (with --up: and the machine is up), 1 a target\n"
                    "failed, 2 a command line that cannot be used, 3 --up timed out, 4 --up\n"
                    "was answered by another machine at the host's address.\n"
                    "See wol-wake(1).\n");
}

} // namespace wol::wake
