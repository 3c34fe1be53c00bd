// DHCP servers' lease files, for the machines they name: each lease's MAC,
// address and the host name its client gave. Three kinds are read, each
// known by its first line that is not blank: dnsmasq's ("EXPIRY MAC
// ADDRESS NAME CLIENT-ID" a line, '*' for no name), ISC dhcpd's
// (dhcpd.leases(5): "lease ADDRESS { ... }" blocks with "hardware ethernet
// MAC;" and "client-hostname \"NAME\";"), and Kea's memfile CSV (a header
// line naming its columns, of which address, hwaddr and hostname are used;
// Kea writes a comma inside a field as "&#x2c", and names the client by its
// FQDN, whose first label is the machine's name). A lease's name comes from
// its client, whoever that is: a name that is no host name (letters,
// digits, '-', '_' and '.', at most 63) is left out, and so is a MAC that
// names no one machine.
#ifndef WOL_COMMON_LEASES_H
#define WOL_COMMON_LEASES_H

#include "address.h"
#include "lines.h"
#include "mac_forms.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wol {

struct Lease {
  MacBytes mac{};
  Endpoint address;
  std::string name; // empty: none given, or none that may be used
};

struct LeaseProblem {
  unsigned long line = 0; // from 1
  std::string message;    // what is wrong, never what the line held
};

// `name` where it may name a machine: a host name (at most 63 bytes), not
// shaped like a MAC or an address; else "".
std::string usable_name(std::string_view name);

// The lease files that the servers Debian packages write, where they write
// them; on Windows none.
std::vector<std::string> default_lease_files();

class LeaseFile {
public:
  enum class Kind : std::uint8_t { unknown, dnsmasq, isc, kea };

  // Adds one line of the file (one that could be read).
  void add(const Line &line);

  [[nodiscard]] Kind kind() const { return kind_; }
  // The leases, each MAC once (a later lease of a MAC replaces an earlier
  // one, as the files are appended to), in the order first seen.
  [[nodiscard]] const std::vector<Lease> &leases() const { return leases_; }
  [[nodiscard]] const std::vector<LeaseProblem> &problems() const { return problems_; }

private:
  void add_dnsmasq(const Line &line);
  void add_isc(const Line &line);
  void add_kea(const Line &line);
  void keep(const Lease &lease);

  Kind kind_ = Kind::unknown;
  std::vector<Lease> leases_;
  std::vector<LeaseProblem> problems_;
  // ISC: the lease block being read.
  bool in_block_ = false;
  unsigned long block_line_ = 0;
  Lease block_{};
  bool block_mac_ = false;
  // Kea: the columns of the header.
  std::size_t address_column_ = 0;
  std::size_t mac_column_ = 0;
  std::size_t name_column_ = 0;
};

// "dnsmasq", "ISC dhcpd", "Kea".
std::string_view lease_kind_name(LeaseFile::Kind kind);

} // namespace wol

#endif
