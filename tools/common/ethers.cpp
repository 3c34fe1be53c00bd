/*
 * Reads ethers files into MAC entries keyed by a name or an address, and turns a MAC given as text
 * into bytes. Ethers::add sorts each line into an entry, a lone name or a problem, and read_ethers
 * feeds it every readable line, keeping the result only when no read failed. EthersNames reads the
 * ethers file and the known-machines files at most once each, when first needed. Its find looks a
 * name up by the name itself, then by the host's addresses, then in each known-machines file in
 * turn. read_mac tries the MAC forms before any of these lookups.
 */
#include "ethers.h"

#include "program.h"
#include "tarnwick_wol.h"
#include "text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace wol {
namespace {

// Only ASCII letters are folded; every other byte, UTF-8 ones included, must match exactly.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The addresses that `name` stands for: itself when it is written as one,
// else the resolver's.
std::vector<Endpoint> addresses_of(const std::string &name) {
  // Text shaped like an address is parsed, not resolved, so a literal never reaches the resolver;
  // if it fails to parse, the empty list matches no entry.
  if (address_shape(name) != AddressShape::name) {
    const std::optional<Endpoint> address = parse_address(name);
    return address ? std::vector<Endpoint>{*address} : std::vector<Endpoint>{};
  }
  return resolve(name).addresses;
}

} // namespace

// Lengths are compared first, so std::equal never reads past the end of `b`: "Host" matches
// "hOST", but "host" does not match "hosts".
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

std::string default_ethers_file() {
#ifdef _WIN32
  // An unset or empty SystemRoot falls back to C:\Windows.
  const char *root = std::getenv("SystemRoot");
  return std::string(root != nullptr && *root != '\0' ? root : "C:\\Windows") +
         R"(\System32\drivers\etc\ethers)";
#else
  return "/etc/ethers";
#endif
}

void Ethers::add(const Line &line) {
  const std::vector<std::string> fields = split_fields(line.text);
  if (fields.empty()) {
    return;
  }
  // A valid MAC in the first field makes an entry. A second field is its name, and any further
  // fields are ignored.
  if (const std::optional<MacBytes> mac = mac_bytes(fields[0])) {
    entries_.push_back({*mac, fields.size() > 1 ? fields[1] : std::string()});
  } else if (fields.size() == 1 && may_be_host_name(fields[0])) {
    names_.push_back({line.number, fields[0]});
  } else {
    problems_.push_back({line.number, "the first field is not a MAC address"});
  }
}

std::optional<MacBytes> Ethers::find(std::string_view name) const {
  for (const EthersEntry &entry : entries_) {
    // Entries without a name are skipped, so an empty name matches nothing. The first match wins,
    // so a later line with the same name is shadowed.
    if (!entry.name.empty() && same_name(entry.name, name)) {
      return entry.mac;
    }
  }
  return std::nullopt;
}

std::optional<MacBytes> Ethers::find_address(const std::vector<Endpoint> &addresses) const {
  for (const EthersEntry &entry : entries_) {
    // Only names shaped like addresses are parsed as keys; host-name entries were already tried by
    // find().
    const std::optional<Endpoint> key =
        address_shape(entry.name) == AddressShape::name ? std::nullopt : parse_address(entry.name);
    if (key && std::any_of(addresses.begin(), addresses.end(),
                           [&key](const Endpoint &each) { return same_address(each, *key); })) {
      return entry.mac;
    }
  }
  return std::nullopt;
}

// Lets EthersNames::find skip resolving a name when no entry could match an address, so a file
// that holds only names costs no lookup.
bool Ethers::has_address_keys() const {
  return std::any_of(entries_.begin(), entries_.end(), [](const EthersEntry &entry) {
    return address_shape(entry.name) != AddressShape::name && parse_address(entry.name);
  });
}

bool Ethers::lists(const MacBytes &mac) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&mac](const EthersEntry &entry) { return entry.mac == mac; });
}

std::string Ethers::name_of(const MacBytes &mac) const {
  for (const EthersEntry &entry : entries_) {
    if (entry.mac == mac && !entry.name.empty()) {
      return entry.name;
    }
  }
  return {};
}

EthersRead read_ethers(const std::string &file, bool regular_only) {
  EthersRead result;
  // open_regular_file may set its own error; otherwise the message comes from errno below.
  std::FILE *stream = regular_only ? open_regular_file(file, result.error) : open_for_reading(file);
  if (stream == nullptr) {
    // `missing` lets callers treat an absent default file as a file with no names, rather than as
    // an error.
    result.missing = errno == ENOENT;
    if (result.error.empty()) {
      result.error = std::strerror(errno);
    }
    return result;
  }
  Ethers ethers;
  // The callback stops at the first line that cannot be read and records its number; read_lines'
  // own error is used only when no line reported one.
  const std::string error = read_lines(stream, false, [&](const Line &line) {
    if (!line.error.empty()) {
      result.line = line.number;
      result.error = line.error;
      return false;
    }
    ethers.add(line);
    return true;
  });
  (void)std::fclose(stream);
  if (result.error.empty()) {
    result.error = error;
  }
  // Any error leaves `ethers` empty, so a partly read file never yields names.
  if (result.error.empty()) {
    result.ethers = std::move(ethers);
  }
  return result;
}

const std::vector<EthersNames::KnownFile> &EthersNames::known_files() {
  // A chosen file is kept even when it is missing, so its error is reported; missing default files
  // are skipped.
  if (!known_) {
    known_.emplace();
    const bool chosen = !known_file_.empty();
    for (const std::string &file :
         chosen ? std::vector<std::string>{known_file_} : default_known_files()) {
      KnownRead read = read_known_machines(file);
      if (!chosen && read.missing) { // nothing learned there yet
        continue;
      }
      known_->push_back({shown(file), std::move(read)});
    }
  }
  return *known_;
}

const KnownMachine *EthersNames::known(const MacBytes &mac) {
  // Files are searched in known_files() order and the first match wins; unreadable files are
  // passed over here, whereas find() stops at them.
  for (const KnownFile &file : known_files()) {
    if (file.read.machines) {
      if (const KnownMachine *machine = file.read.machines->find(mac)) {
        return machine;
      }
    }
  }
  return nullptr;
}

std::optional<MacBytes> EthersNames::find(std::string_view name, std::string &error) {
  const bool chosen = !file_.empty();
  // read_ is set once per object. A missing default file becomes an empty Ethers, so the lookup
  // falls through to the known-machines files instead of failing.
  if (!read_) {
    const std::string file = chosen ? file_ : default_ethers_file();
    shown_file_ = shown(file);
    read_ = read_ethers(file);
    if (!chosen && read_->missing) { // a system without the file has no names
      read_ = EthersRead{Ethers{}, 0, {}, false};
    }
  }
  if (!read_->ethers) {
    error = "not a MAC address, and " + shown_file_ +
            " cannot be read: " + read_problem(read_->line, read_->error);
    return std::nullopt;
  }
  std::optional<MacBytes> mac = read_->ethers->find(name);
  if (!mac && read_->ethers->has_address_keys()) {
    mac = read_->ethers->find_address(addresses_of(std::string(name)));
  }
  if (mac) {
    return mac;
  }
  std::string looked = shown_file_;
  // The error lists what was searched. With an ethers file /etc/ethers and known files A and B,
  // the error is "not in /etc/ethers, A or B"; with only A it is "/etc/ethers or A". known_files()
  // returns the same cached vector, so comparing addresses with back() is valid.
  for (const KnownFile &file : known_files()) {
    if (!file.read.machines) {
      error = "not a MAC address, not in " + looked + ", and " + file.shown +
              " cannot be read: " + read_problem(file.read.line, file.read.error);
      return std::nullopt;
    }
    if (const KnownMachine *machine = file.read.machines->find(name)) {
      return machine->mac;
    }
    looked += (&file == &known_files().back() ? " or " : ", ") + file.shown;
  }
  error = "not a MAC address, and not in " + looked;
  return std::nullopt;
}

std::optional<MacBytes> read_mac(std::string_view text, EthersNames &names, std::string &error) {
  // MAC forms are tried first, so text that is both a valid MAC and a host name is taken as a MAC.
  if (const std::optional<MacBytes> mac = mac_bytes(text)) {
    return mac;
  }
  if (may_be_host_name(text)) {
    return names.find(text, error);
  }
  // The library's word on what it cannot read: every text it takes is one
  // of the forms above.
  unsigned char packet[TARNWICK_WOL_PACKET_SIZE];
  const std::string mac(text);
  // If wol_packet nonetheless builds a packet from the text, the generic message is used instead
  // of the library's.
  error = wol_packet(mac.c_str(), packet, sizeof packet) == TARNWICK_WOL_PACKET_SIZE
              ? "not a MAC address"
              : wol_last_error();
  return std::nullopt;
}

} // namespace wol
