/*
 * Carries out --learn and --known. learn_machines reads the known-machines file (starting empty
 * when it is missing), the neighbour tables, the interfaces and the lease files, and hands them to
 * learn. It then fills in names for unnamed sightings through names_within, merges each learned
 * machine into the file's contents, and writes the file back unless -n is given. list_known reads
 * the chosen file or the default files, keeps the first row for each MAC, and prints them as an
 * aligned table. Problems are said through error_line and give status 1. A --leases file that
 * cannot be used also gives 1, but the known-machines file is still written.
 */
#include "learn.h"

#include "interfaces.h"
#include "known_machines.h"
#include "learning.h"
#include "leases.h"
#include "neighbours.h"
#include "program.h"
#include "text.h"
#include "time_text.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace wol::wake {
namespace {

constexpr int kFailed = 1;
// Reverse DNS may hang on a link without a name server: names come from
// what answers within this, in all.
constexpr std::chrono::milliseconds kNamingTime{3000};
// At most this many addresses are handed to the naming thread; any after them get no name.
constexpr std::size_t kMostNamed = 1024;

// An address as a key: a link-local one with its link.
std::string key_of(const Endpoint &address) {
  // A link-local address gets "%" and its scope number appended, so the same link-local address on
  // two links gives two keys; any other address is its text alone.
  return address_text(address) +
         (is_link_local(address) ? "%" + std::to_string(address.scope) : "");
}

// UTC to the second, as the file writes when a machine was last seen.
std::string now_text() {
  const std::string text = utc_time_text(std::chrono::system_clock::now());
  // Everything from the first '.' is dropped and "Z" is put back, so "12:00:05.250Z" becomes
  // "12:00:05Z"; a text without '.' is kept as it is.
  const std::size_t dot = text.find('.');
  return dot == std::string::npos ? text : text.substr(0, dot) + "Z";
}

void write_line(const std::string &line) {
  const std::string out = line + "\n";
  (void)std::fwrite(out.data(), 1, out.size(), stdout);
}

std::string place_of(const KnownMachine &machine) {
  if (!machine.sighting) {
    return "(not on a link of this host's)";
  }
  return address_text(machine.sighting->address) + " on " + shown(machine.sighting->interface_name);
}

std::string shown_name(const KnownMachine &machine) {
  return machine.name.empty() ? std::string("(no name)") : shown(machine.name);
}

// The lease files to read: the servers' own where this user can read them
// (one that is not there, or not readable, is no server's here), and
// --leases's, which must be read. Their problems are said; false when a
// --leases file could not be used.
bool read_leases(const Plan &plan, std::vector<Lease> &leases) {
  bool good = true;
  const auto read = [&](const std::string &file, bool asked) {
    LeaseFile leased;
    // Lines that came with a read error are left out rather than added to the lease file.
    const std::string error = read_file_lines(file, [&leased](const Line &line) {
      if (line.error.empty()) {
        leased.add(line);
      }
      return std::string();
    });
    // A file that cannot be read is an error only when --leases named it; a default file that
    // cannot be read is passed over quietly.
    if (!error.empty()) {
      if (asked) {
        error_line(error);
        good = false;
      }
      return;
    }
    if (asked) {
      // A named file of unknown kind that also yields no leases is refused outright; an unknown
      // kind that still yields leases is used.
      if (leased.kind() == LeaseFile::Kind::unknown && leased.leases().empty()) {
        error_line(shown(file) + ": no lease file of dnsmasq, ISC dhcpd or Kea");
        good = false;
        return;
      }
      // Problems are reported only for --leases files; the leases of default files are used
      // without a word.
      for (const LeaseProblem &problem : leased.problems()) {
        error_line(shown(file) + ":" + std::to_string(problem.line) + ": " + problem.message);
      }
    }
    leases.insert(leases.end(), leased.leases().begin(), leased.leases().end());
  };
  for (const std::string &file : default_lease_files()) {
    // A default file that is also named with --leases is skipped here, so it is read once, as an
    // asked file whose errors count.
    if (std::find(plan.leases.begin(), plan.leases.end(), file) == plan.leases.end()) {
      read(file, false);
    }
  }
  for (const std::string &file : plan.leases) {
    read(file, true);
  }
  return good;
}

// Each word is padded to the width of "changed", so the columns after it line up; kept falls
// through to the return below, which also covers any other value.
const char *change_word(KnownMachines::Change change) {
  switch (change) {
  case KnownMachines::Change::added:
    return "added  ";
  case KnownMachines::Change::changed:
    return "changed";
  case KnownMachines::Change::kept:
    break;
  }
  return "kept   ";
}

} // namespace

std::map<std::string, std::string> names_within(const std::vector<Endpoint> &addresses,
                                                std::chrono::milliseconds within) {
  // Held through a shared_ptr, so the detached thread can still lock and write into it after this
  // call has returned.
  struct Shared {
    std::mutex mutex;
    std::condition_variable done_one;
    std::map<std::string, std::string> names;
    std::size_t asked = 0;
  };
  auto shared = std::make_shared<Shared>();
  const std::size_t count = std::min(addresses.size(), kMostNamed);
  std::vector<Endpoint> asking(addresses.begin(),
                               addresses.begin() + static_cast<std::ptrdiff_t>(count));
  std::thread([shared, asking = std::move(asking)] {
    for (const Endpoint &address : asking) {
      const std::string full = host_name_of(address);
      // Only the first label of the host name is kept, so "nas.home.lan" gives "nas" if
      // usable_name accepts it; an empty result stores nothing, but the address is still counted.
      const std::string name = usable_name(full.substr(0, full.find('.')));
      const std::lock_guard<std::mutex> lock(shared->mutex);
      if (!name.empty()) {
        shared->names.emplace(key_of(address), name);
      }
      // Counted whether or not a name came, so the wait below ends as soon as every address has
      // been asked.
      ++shared->asked;
      shared->done_one.notify_all();
    }
  }).detach();
  std::unique_lock<std::mutex> lock(shared->mutex);
  (void)shared->done_one.wait_for(lock, within, [&] { return shared->asked == count; });
  // The copy is taken while the lock is held, so the thread cannot change the map mid-copy.
  return shared->names;
}

int learn_machines(const Plan &plan) {
  const std::string file =
      plan.settings.known_file.empty() ? default_known_file() : plan.settings.known_file;
  if (file.empty()) {
    error_line("the known-machines file has no place: HOME is not set; give --known-file FILE");
    return kFailed;
  }
  KnownRead known = read_known_machines(file);
  if (!known.machines) {
    if (!known.missing) { // a file that is there but cannot be read is never written over
      error_line(shown(file) + " cannot be read: " + read_problem(known.line, known.error));
      return kFailed;
    }
    // A missing file starts as an empty set of machines and is created when it is written.
    known.machines.emplace();
  }
  const Neighbours neighbours = list_neighbours();
  if (!neighbours.error.empty()) {
    error_line("the neighbour tables cannot be read: " + neighbours.error);
    return kFailed;
  }
  const Interfaces interfaces = list_interfaces();
  if (!interfaces.error.empty()) {
    error_line("the interfaces cannot be listed: " + interfaces.error);
    return kFailed;
  }
  std::vector<Lease> leases;
  const bool leases_read = read_leases(plan, leases);
  const std::string now = now_text();

  // First what is seen, then names for the machines without one, looked up
  // together within their time.
  std::vector<Endpoint> unnamed;
  // The naming callback only records each address and gives no name, so all the slow look-ups
  // happen together afterwards, bounded by kNamingTime.
  Learned learned = learn(
      neighbours, interfaces, leases,
      [&unnamed](const Endpoint &address) {
        unnamed.push_back(address);
        return std::string();
      },
      now);
  const std::map<std::string, std::string> names = names_within(unnamed, kNamingTime);
  for (KnownMachine &machine : learned.machines) {
    // Only machines without a name that were sighted are looked up, keyed exactly as names_within
    // keyed them.
    if (machine.name.empty() && machine.sighting) {
      const auto found = names.find(key_of(machine.sighting->address));
      if (found != names.end()) {
        machine.name = found->second;
      }
    }
  }

  const bool says = !plan.settings.quiet;
  for (const KnownMachine &machine : learned.machines) {
    // Every machine is merged even with -q; quiet only stops the lines from being printed.
    const KnownMachines::Merged merged = known.machines->merge(machine);
    if (!says) {
      continue;
    }
    std::string line = std::string(change_word(merged.change)) + " " +
                       colon_mac(merged.machine.mac) + " " + shown_name(merged.machine) + " " +
                       place_of(merged.machine);
    if (!merged.before.empty()) {
      line += ", was " + shown(merged.before);
    }
    write_line(line);
  }
  // With -q this loops over an empty vector, so nothing is printed.
  for (const std::string &passed : says ? learned.passed_over : std::vector<std::string>{}) {
    write_line("passed over " + passed);
  }
  // With -n the added, changed and kept lines have already been printed, but the file is not
  // touched.
  if (plan.settings.dry_run) {
    write_line("(-n: " + shown(file) + " left as it was)");
  } else if (const std::string error = replace_file(file, known.machines->text()); !error.empty()) {
    error_line(shown(file) + ": " + error);
    return kFailed;
  }
  // A --leases problem still gives status 1, even after the file was written.
  return leases_read ? 0 : kFailed;
}

namespace {

using Row = std::vector<std::string>;

// Always five columns, matching the header; "-" stands for a missing name and, when unseen, for
// each sighting field.
Row row_of(const KnownMachine &machine) {
  const std::optional<Sighting> &seen = machine.sighting;
  if (!seen) {
    return {machine.name.empty() ? "-" : shown(machine.name), colon_mac(machine.mac), "-", "-",
            "-"};
  }
  return {machine.name.empty() ? "-" : shown(machine.name), colon_mac(machine.mac),
          address_text(seen->address), shown(seen->interface_name), shown(seen->seen)};
}

// The rows of the machines in `files`, each MAC once (the first file that
// lists it says where it was); false when a file could not be read (said).
bool known_rows(const std::vector<std::string> &files, bool chosen, std::vector<Row> &rows) {
  std::vector<MacBytes> listed;
  bool good = true;
  for (const std::string &file : files) {
    const KnownRead read = read_known_machines(file);
    if (!read.machines) {
      // A missing default file is skipped quietly; a chosen file, or one that exists but cannot be
      // read, is an error, and reading goes on with the next file.
      if (chosen || !read.missing) {
        error_line(shown(file) + " cannot be read: " + read_problem(read.line, read.error));
        good = false;
      }
      continue;
    }
    for (const KnownMachine &machine : read.machines->machines()) {
      // A linear search over the MACs seen so far, so the first file listing a MAC supplies its
      // row.
      if (std::find(listed.begin(), listed.end(), machine.mac) != listed.end()) {
        continue;
      }
      listed.push_back(machine.mac);
      rows.push_back(row_of(machine));
    }
  }
  return good;
}

// The rows in columns two spaces apart.
void write_table(const std::vector<Row> &rows) {
  // rows always starts with the header row from list_known, so front() exists.
  std::vector<std::size_t> widths(rows.front().size(), 0);
  for (const Row &row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      widths[i] = std::max(widths[i], row[i].size());
    }
  }
  for (const Row &row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      if (i + 1 < row.size()) {
        // Each column but the last is padded to its width plus two: with a width of 4, "nas" gets
        // 3 spaces.
        line += std::string(widths[i] - row[i].size() + 2, ' ');
      }
    }
    write_line(line);
  }
}

} // namespace

int list_known(const Plan &plan) {
  const bool chosen = !plan.settings.known_file.empty();
  const std::vector<std::string> files =
      chosen ? std::vector<std::string>{plan.settings.known_file} : default_known_files();
  std::vector<Row> rows{{"NAME", "MAC", "ADDRESS", "INTERFACE", "LAST SEEN"}};
  const bool good = known_rows(files, chosen, rows);
  // The header is always there, so more than one row means some machine was found; the table is
  // printed even when a file failed, and the "no machine" line appears only when nothing failed.
  if (rows.size() > 1) {
    write_table(rows);
  } else if (good) {
    write_line("no machine is known yet: wol-wake --learn learns those on this host's links");
  }
  return good ? 0 : kFailed;
}

} // namespace wol::wake
