// The known-machines file: the machines this host has seen awake, kept so
// that they can be woken by name while they sleep. It is an ethers(5) file,
// "MAC NAME" a line, which every tool that reads ethers reads; after a '#'
// each line says where its machine was last seen, which is what the
// tools need to reach it again (the address, its interface, the subnet,
// and when, in UTC):
//   aa:bb:cc:dd:ee:ff desktop # 192.168.1.20 eth0 192.168.1.0/24 2026-12-13T09:30:00Z
// A machine without a name has its MAC alone. Every other line (comments, a
// person's own lines) is kept as it is, in its place.
#ifndef WOL_COMMON_KNOWN_MACHINES_H
#define WOL_COMMON_KNOWN_MACHINES_H

#include "address.h"
#include "lines.h"
#include "mac_forms.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wol {

// Where a machine was last seen.
struct Sighting {
  Endpoint address;
  std::string interface_name; // as the system names it ("Ethernet 2"); the file writes
                              // a space as %20 and a '%' as %25
  unsigned prefix = 0;        // the subnet's prefix length on that interface
  std::string seen;           // when, in UTC: 2026-12-13T09:30:00Z
};

struct KnownMachine {
  MacBytes mac{};
  std::string name; // empty: none known
  std::optional<Sighting> sighting;
};

// "192.168.1.0/24": the subnet of a sighting.
std::string subnet_text(const Sighting &sighting);

class KnownMachines {
public:
  // Adds one line of the file (one that could be read).
  void add(const Line &line);

  // The machine named `name` (the first line that names it), or the one
  // with `mac`.
  [[nodiscard]] const KnownMachine *find(std::string_view name) const;
  [[nodiscard]] const KnownMachine *find(const MacBytes &mac) const;
  [[nodiscard]] std::vector<KnownMachine> machines() const;

  // What merging a machine seen now did to the file, for a line of output.
  enum class Change : std::uint8_t { added, changed, kept };
  struct Merged {
    Change change = Change::kept;
    KnownMachine machine; // as the file now holds it
    std::string before;   // changed: where it was seen before ("192.168.1.20 eth0")
  };
  // Merges a machine seen now: its line's sighting replaced, a name given
  // where it has none; a machine not in the file is added at its end. A
  // name is never taken from another machine: a new one whose name is
  // another's gets the last two bytes of its MAC after it ("android-4e5f").
  Merged merge(const KnownMachine &seen);

  // The file's text, every line in its place.
  [[nodiscard]] std::string text() const;

private:
  struct FileLine {
    std::optional<KnownMachine> machine; // a line this file writes
    std::string text;                    // any other line, as it was
  };
  [[nodiscard]] bool name_taken(std::string_view name) const;
  std::vector<FileLine> lines_;
};

// The line of one machine, as the file holds it.
std::string known_machine_line(const KnownMachine &machine);

// Where the file is unless an option names it: "machines" in the user's
// own state directory (program.h), where learning writes, "" where there
// is none; names are looked up there, then in the system's (where the
// package's timer learns as root).
std::string default_known_file();
std::vector<std::string> default_known_files();

// The file as read: its lines, or why it cannot be read (as read_ethers
// reads: a NUL byte or a line too long stops it).
struct KnownRead {
  std::optional<KnownMachines> machines;
  unsigned long line = 0; // the line that stopped the reading; 0: the whole file
  std::string error;      // why it cannot be read
  bool missing = false;   // ... because there is no such file (nothing learned yet)
};
KnownRead read_known_machines(const std::string &file);

} // namespace wol

#endif
