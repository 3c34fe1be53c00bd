/*
 * Reads, edits and writes back the known-machines file with every line kept in its place.
 * KnownMachines holds one FileLine per line given to add, parsing lines of the file's own shape
 * into a KnownMachine and keeping the rest as text alone. find and machines read the parsed lines.
 * merge rewrites a matched line's text through known_machine_line or appends a new one, so text()
 * yields the file to write back. read_known_machines feeds a file's lines to add and stops at the
 * first line that reports an error.
 */
#include "known_machines.h"

#include "ethers.h"
#include "interfaces.h"
#include "program.h"
#include "text.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace wol {
namespace {

// An interface's name as one field of a line, and back: ' ' as %20, '%'
// as %25 (Windows names its interfaces "Ethernet 2").
std::string name_field(std::string_view name) {
  std::string field;
  for (const char c : name) {
    if (c == ' ') {
      field += "%20";
    } else if (c == '%') {
      field += "%25";
    } else {
      field += c;
    }
  }
  return field;
}

std::string name_of_field(std::string_view field) {
  std::string name;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field.substr(i, 3) == "%20" || field.substr(i, 3) == "%25") {
      // Only these two escapes are undone; any other '%' is copied as is. The third character
      // tells them apart, '0' giving a space, so "Ethernet%202" reads back as "Ethernet 2".
      name += field[i + 2] == '0' ? ' ' : '%';
      i += 2;
    } else {
      name += field[i];
    }
  }
  return name;
}

// "ADDRESS INTERFACE SUBNET TIME" after the '#' of a line; none unless all
// four fields are there and well formed.
std::optional<Sighting> sighting_of(const std::vector<std::string> &fields) {
  if (fields.size() != 4) {
    return std::nullopt;
  }
  Sighting sighting;
  const std::optional<Endpoint> address = parse_address(fields[0]);
  // Only the prefix after the '/' is read; the network before it is ignored, since subnet_text
  // derives it again from the address when the line is written.
  const std::size_t slash = fields[2].find('/');
  if (!address || slash == std::string::npos) {
    return std::nullopt;
  }
  const std::optional<long long> prefix = decimal(std::string_view(fields[2]).substr(slash + 1));
  if (!prefix || *prefix > (address->ipv6 ? 128 : 32)) {
    return std::nullopt;
  }
  sighting.address = *address;
  sighting.interface_name = name_of_field(fields[1]);
  sighting.prefix = static_cast<unsigned>(*prefix);
  sighting.seen = fields[3];
  return sighting;
}

// A machine of this file's own writing: "MAC [NAME] # SIGHTING", or a MAC
// and name alone; none for any other line.
std::optional<KnownMachine> machine_of(std::string_view text) {
  const std::size_t hash = text.find('#');
  // With no '#', hash is npos and the whole line is split. A line with more than two fields before
  // any '#' is not one this file writes, and it stays text only.
  const std::vector<std::string> fields = split_fields(text.substr(0, hash));
  if (fields.empty() || fields.size() > 2) {
    return std::nullopt;
  }
  const std::optional<MacBytes> mac = mac_bytes(fields[0]);
  if (!mac) {
    return std::nullopt;
  }
  KnownMachine machine;
  machine.mac = *mac;
  machine.name = fields.size() == 2 ? fields[1] : std::string();
  if (hash != std::string_view::npos) {
    // A malformed sighting leaves the machine without one; its MAC and name still count.
    machine.sighting = sighting_of(split_fields(text.substr(hash + 1)));
  }
  return machine;
}

std::string place_text(const std::optional<Sighting> &sighting) {
  return sighting ? address_text(sighting->address) + " " + sighting->interface_name : "nowhere";
}

bool same_sighting(const std::optional<Sighting> &a, const std::optional<Sighting> &b) {
  // Two absent sightings are not the same, and the time seen is not compared. So merge counts a
  // machine with no sighting on either side as moved, and a new time at the same place as kept.
  return a && b && same_address(a->address, b->address) && a->interface_name == b->interface_name &&
         a->prefix == b->prefix;
}

} // namespace

std::string subnet_text(const Sighting &sighting) {
  return address_text(subnet_of(sighting.address, sighting.prefix)) + "/" +
         std::to_string(sighting.prefix);
}

std::string known_machine_line(const KnownMachine &machine) {
  std::string line = colon_mac(machine.mac);
  if (!machine.name.empty()) {
    line += " " + machine.name;
  }
  if (machine.sighting) {
    const Sighting &at = *machine.sighting;
    line += " # " + address_text(at.address) + " " + name_field(at.interface_name) + " " +
            subnet_text(at) + " " + at.seen;
  }
  return line;
}

// The original text is kept even for a parsed line, so a line that merge never touches is written
// back exactly as it was read.
void KnownMachines::add(const Line &line) { lines_.push_back({machine_of(line.text), line.text}); }

const KnownMachine *KnownMachines::find(std::string_view name) const {
  for (const FileLine &line : lines_) {
    if (line.machine && !line.machine->name.empty() && same_name(line.machine->name, name)) {
      // The pointer points into lines_, so a merge that appends a line can invalidate it.
      return &*line.machine;
    }
  }
  return nullptr;
}

const KnownMachine *KnownMachines::find(const MacBytes &mac) const {
  for (const FileLine &line : lines_) {
    if (line.machine && line.machine->mac == mac) {
      return &*line.machine;
    }
  }
  return nullptr;
}

std::vector<KnownMachine> KnownMachines::machines() const {
  std::vector<KnownMachine> all;
  for (const FileLine &line : lines_) {
    if (line.machine) {
      all.push_back(*line.machine);
    }
  }
  return all;
}

bool KnownMachines::name_taken(std::string_view name) const { return find(name) != nullptr; }

KnownMachines::Merged KnownMachines::merge(const KnownMachine &seen) {
  Merged merged;
  for (FileLine &line : lines_) {
    if (!line.machine || line.machine->mac != seen.mac) {
      continue;
    }
    KnownMachine &known = *line.machine;
    const bool moved = !same_sighting(known.sighting, seen.sighting);
    // An existing name is never replaced. name_taken also searches this very line, which cannot
    // match because its name is empty.
    const bool named = known.name.empty() && !seen.name.empty() && !name_taken(seen.name);
    merged.change = moved || named ? Change::changed : Change::kept;
    if (moved) {
      merged.before = place_text(known.sighting);
    }
    if (named) {
      known.name = seen.name;
    }
    if (seen.sighting) {
      known.sighting = seen.sighting;
    }
    // The line is rewritten in the file's own form at the same position, whatever its text was
    // before.
    line.text = known_machine_line(known);
    merged.machine = known;
    return merged;
  }
  KnownMachine added = seen;
  if (!added.name.empty() && name_taken(added.name)) {
    // The last two MAC bytes in hex: "android" with a MAC ending 4e:5f becomes "android-4e5f"; if
    // that name is taken too, the machine is added unnamed.
    added.name += "-" + hex_text(&seen.mac.at(4), 2);
    if (name_taken(added.name)) {
      added.name.clear();
    }
  }
  lines_.push_back({added, known_machine_line(added)});
  merged.change = Change::added;
  merged.machine = added;
  return merged;
}

std::string KnownMachines::text() const {
  std::string all;
  for (const FileLine &line : lines_) {
    all += line.text;
    all += '\n';
  }
  return all;
}

std::string default_known_file() {
  const std::string directory = state_directory();
  return directory.empty() ? std::string() : path_in(directory, "machines");
}

std::vector<std::string> default_known_files() {
  std::vector<std::string> files;
  if (std::string own = default_known_file(); !own.empty()) {
    files.push_back(std::move(own));
  }
  if (const std::string system = system_state_directory(); !system.empty()) {
    std::string file = path_in(system, "machines");
    if (files.empty() || files.front() != file) {
      files.push_back(std::move(file));
    }
  }
  return files;
}

KnownRead read_known_machines(const std::string &file) {
  KnownRead result;
  std::FILE *stream = open_for_reading(file);
  if (stream == nullptr) {
    result.missing = errno == ENOENT;
    result.error = std::strerror(errno);
    return result;
  }
  KnownMachines machines;
  const std::string error = read_lines(stream, false, [&](const Line &line) {
    if (!line.error.empty()) {
      result.line = line.number;
      result.error = line.error;
      return false;
    }
    machines.add(line);
    return true;
  });
  (void)std::fclose(stream);
  // A line's own error wins over read_lines' error. machines is set only when neither happened, so
  // a file whose reading stops partway yields no machines.
  if (result.error.empty()) {
    result.error = error;
  }
  if (result.error.empty()) {
    result.machines = std::move(machines);
  }
  return result;
}

} // namespace wol
