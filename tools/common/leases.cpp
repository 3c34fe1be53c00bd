/*
 * Turns DHCP lease files, fed one line at a time, into one lease per machine MAC. LeaseFile::add
 * settles the file's kind at the first non-blank line and passes every line to that kind's reader.
 * The ISC reader carries the open lease block from line to line, and the Kea reader carries the
 * column positions of the last header. Each reader records a LeaseProblem for a line it cannot use
 * and hands a good lease to keep, which replaces an earlier lease of the same MAC in its place.
 */
#include "leases.h"

#include "text.h"

#include <algorithm>
#include <cstddef>
#include <optional>

namespace wol {
namespace {

// A longer name is dropped, not cut short.
constexpr std::size_t kMostNameBytes = 63;

// A MAC of one machine: not zero, not a group's.
std::optional<MacBytes> machine_mac(std::string_view text) {
  const std::optional<MacBytes> mac = mac_bytes(text);
  if (!mac || !is_machine_mac(*mac)) {
    return std::nullopt;
  }
  return mac;
}

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) {
    return {};
  }
  // Only spaces and tabs are trimmed; a line of nothing else gives an empty view.
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The fields of a Kea CSV line, with Kea's escape of a comma undone.
std::vector<std::string> csv_fields(std::string_view line) {
  std::vector<std::string> fields;
  for (;;) {
    const std::size_t comma = line.find(',');
    std::string field(line.substr(0, comma));
    // The escape is undone only after the split, so an escaped comma never divides a field:
    // "a&#x2cb" becomes "a,b".
    for (std::size_t at = field.find("&#x2c"); at != std::string::npos;
         at = field.find("&#x2c", at + 1)) {
      field.replace(at, 5, ",");
    }
    fields.push_back(field);
    // An empty line or a trailing comma still gives a last, empty field, so the result is never
    // empty, which add_kea relies on when it reads fields[0].
    if (comma == std::string_view::npos) {
      return fields;
    }
    line.remove_prefix(comma + 1);
  }
}

} // namespace

std::string usable_name(std::string_view name) {
  if (name.size() > kMostNameBytes || !may_be_host_name(name) ||
      address_shape(name) != AddressShape::name) {
    return {};
  }
  return std::string(name);
}

std::vector<std::string> default_lease_files() {
#ifdef _WIN32
  return {};
#else
  return {"/var/lib/misc/dnsmasq.leases", "/var/lib/dhcp/dhcpd.leases",
          "/var/lib/kea/kea-leases4.csv", "/var/lib/kea/kea-leases6.csv"};
#endif
}

std::string_view lease_kind_name(LeaseFile::Kind kind) {
  switch (kind) {
  case LeaseFile::Kind::dnsmasq:
    return "dnsmasq";
  case LeaseFile::Kind::isc:
    return "ISC dhcpd";
  case LeaseFile::Kind::kea:
    return "Kea";
  case LeaseFile::Kind::unknown:
    break;
  }
  return "unknown";
}

void LeaseFile::keep(const Lease &lease) {
  const auto same = std::find_if(leases_.begin(), leases_.end(),
                                 [&lease](const Lease &each) { return each.mac == lease.mac; });
  if (same == leases_.end()) {
    leases_.push_back(lease);
  } else {
    *same = lease;
  }
}

void LeaseFile::add(const Line &line) {
  const std::string_view text = trimmed(line.text);
  // The kind is decided once, by the first non-blank line: a Kea header starting "address,", an
  // ISC comment or statement, or else dnsmasq. Blank lines before that line are skipped.
  if (kind_ == Kind::unknown) {
    if (text.empty()) {
      return;
    }
    if (text.rfind("address,", 0) == 0) {
      kind_ = Kind::kea;
    } else if (text.front() == '#' || text.rfind("lease ", 0) == 0 ||
               text.rfind("server-duid", 0) == 0 || text.rfind("authoring-byte-order", 0) == 0) {
      kind_ = Kind::isc;
    } else {
      kind_ = Kind::dnsmasq;
    }
  }
  switch (kind_) {
  case Kind::dnsmasq:
    add_dnsmasq(line);
    break;
  case Kind::isc:
    add_isc(line);
    break;
  case Kind::kea:
    add_kea(line);
    break;
  case Kind::unknown:
    break;
  }
}

void LeaseFile::add_dnsmasq(const Line &line) {
  const std::vector<std::string> fields = split_fields(line.text);
  if (fields.empty() || fields[0] == "duid") {
    return; // blank, or the server's DUID before the IPv6 leases
  }
  // IPv6 leases name an IAID where IPv4's name a MAC: they give no MAC.
  if (fields.size() >= 3 && !is_mac_form(fields[1]) && decimal(fields[1]) &&
      parse_address(fields[2])) {
    return;
  }
  // Fewer than four fields, or a zero or group MAC, makes the line a problem rather than one that
  // is skipped.
  const std::optional<MacBytes> mac = fields.size() >= 4 ? machine_mac(fields[1]) : std::nullopt;
  const std::optional<Endpoint> address =
      fields.size() >= 4 ? parse_address(fields[2]) : std::nullopt;
  if (!decimal(fields[0]) || !mac || !address) {
    problems_.push_back({line.number, "not a dnsmasq lease: EXPIRY MAC ADDRESS NAME CLIENT-ID"});
    return;
  }
  // '*' is dnsmasq's mark for no name; any other name must pass usable_name or is stored empty.
  keep({*mac, *address, fields[3] == "*" ? std::string() : usable_name(fields[3])});
}

void LeaseFile::add_isc(const Line &line) {
  std::string_view text = trimmed(line.text);
  if (text.empty() || text.front() == '#') {
    return;
  }
  if (!in_block_) {
    const std::vector<std::string> fields = split_fields(text);
    // Outside a block, only a one-line "lease ADDRESS {" opens one; any other statement there is
    // ignored.
    if (fields.size() == 3 && fields[0] == "lease" && fields[2] == "{") {
      const std::optional<Endpoint> address = parse_address(fields[1]);
      if (!address) {
        problems_.push_back({line.number, "a lease of no address"});
      }
      in_block_ = true;
      block_line_ = line.number;
      block_ = Lease{};
      block_.address = address.value_or(Endpoint{});
      block_mac_ = false;
      if (!address) {
        block_line_ = 0; // read to its end, kept nowhere
      }
    }
    return; // other statements (server-duid, failover state) name no machine
  }
  if (text == "}") {
    in_block_ = false;
    // A lease is kept only if its block had a good address and its last hardware line gave a
    // machine MAC; a missing name is no bar.
    if (block_line_ != 0 && block_mac_) {
      keep(block_);
    }
    return;
  }
  // A statement without ';' is reported and skipped, but the block stays open until its '}' line.
  if (text.back() != ';') {
    problems_.push_back({line.number, "a statement without its ';'"});
    return;
  }
  text.remove_suffix(1);
  const std::vector<std::string> fields = split_fields(text);
  if (fields.size() == 3 && fields[0] == "hardware" && fields[1] == "ethernet") {
    const std::optional<MacBytes> mac = machine_mac(fields[2]);
    // A later hardware line replaces an earlier one, and a bad MAC there unmarks the block.
    block_mac_ = mac.has_value();
    block_.mac = mac.value_or(MacBytes{});
  } else if (fields.size() >= 2 && fields[0] == "client-hostname") {
    // The value is taken from the text after the 15 bytes of "client-hostname", not from the split
    // fields, so the quoted value stays whole; an unquoted value leaves the name unchanged.
    const std::string_view value = trimmed(text.substr(text.find("client-hostname") + 15));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      block_.name = usable_name(value.substr(1, value.size() - 2));
    }
  }
}

void LeaseFile::add_kea(const Line &line) {
  if (trimmed(line.text).empty()) {
    return;
  }
  const std::vector<std::string> fields = csv_fields(line.text);
  // Any line whose first field is "address" is a header and sets the columns anew. A missing
  // column gets position fields.size(), which the checks below treat as absent; only a missing
  // hwaddr is reported here.
  if (fields[0] == "address") {
    const auto column = [&fields](std::string_view name) {
      return static_cast<std::size_t>(std::find(fields.begin(), fields.end(), name) -
                                      fields.begin());
    };
    address_column_ = column("address");
    mac_column_ = column("hwaddr");
    name_column_ = column("hostname");
    if (mac_column_ == fields.size()) {
      problems_.push_back({line.number, "a header without the column hwaddr"});
    }
    return;
  }
  const std::optional<Endpoint> address =
      address_column_ < fields.size() ? parse_address(fields[address_column_]) : std::nullopt;
  if (!address || mac_column_ >= fields.size()) {
    problems_.push_back({line.number, "not a Kea lease: fewer columns than its header"});
    return;
  }
  const std::optional<MacBytes> mac = machine_mac(fields[mac_column_]);
  if (!mac) {
    return; // a lease of a client that gave no MAC (IPv6 without one)
  }
  std::string name = name_column_ < fields.size() ? fields[name_column_] : std::string();
  // Kea keeps the FQDN ("desktop.example.org."): the machine is its first label.
  name = name.substr(0, name.find('.'));
  keep({*mac, *address, usable_name(name)});
}

} // namespace wol
