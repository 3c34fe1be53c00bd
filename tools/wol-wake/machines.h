// The machines file, which wol-serve and `wol-wake --machines` read: one
// machine a line, its NAME and then the arguments wol-wake would take for it:
//
//   desktop  aa:bb:cc:dd:ee:ff -i 192.168.1.255 --up desktop.lan
//   nas      nas -I eth0 --up 192.168.1.20:22
//   office   "Büro PC" -I "Ethernet 2"
//
// read with wol-wake's own option table, so that a line means what the
// command does. A field in double quotes may hold spaces and '#'; '#'
// elsewhere starts a comment. A line holds one MAC or ethers name, and of
// the options those that say how and where to send (-i -p -I -a -6 -e -c
// -w --password-file --ethers --known-file) and when the machine is up
// (--up -t -r); what only a command line means (-n -q -v -f -P --machines,
// --help) is refused. A
// line that cannot be used names the file, the line and the option or
// field, and keeps the whole file from being used.
#ifndef WOL_WAKE_MACHINES_H
#define WOL_WAKE_MACHINES_H

#include "command_line.h"
#include "lines.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wol::wake {

// A machine's (or a wol-serve client's) name: 1 to 64 letters, digits, '.',
// '_' or '-' (a machine's is part of a URL and of a systemd unit's name).
bool good_name(std::string_view name);
// What a name that is not good is told.
extern const char *const kNameRule;

struct Machine {
  std::string name;
  std::string target; // the MAC or ethers name, as written
  std::string mac;    // its MAC, as every reply shows it: aa:bb:cc:dd:ee:ff
  Settings settings;
};

// The fields of a line: words separated by spaces or tabs, up to a '#'
// outside double quotes; a word in double quotes as it stands between
// them. Nothing, with `error` set, for a quote left open.
std::optional<std::vector<std::string>> quoted_fields(std::string_view text, std::string &error);

// The machine on `line` (its MAC and password file not read yet), nothing
// for a blank or comment line; `error` set (and nothing) for a line that
// cannot be used.
std::optional<Machine> machine_line(const Line &line, std::string &error);

struct MachinesRead {
  std::optional<std::vector<Machine>> machines;
  std::string error; // "FILE:3: -p must be a number, not 'x'", ...
};

// Reads the machines file `file` (a regular file only): every line, each
// machine's MAC (an ethers name looked up in its --ethers file or the
// system's) and password file. At least one machine, each name once.
MachinesRead read_machines(const std::string &file);

} // namespace wol::wake

#endif
