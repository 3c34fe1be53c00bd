/*
 * Turns the lines of a machines file into Machine values. quoted_fields splits a line into fields.
 * machine_line checks the first field as a name and runs the rest through read_command_line,
 * refusing options that only a command line means and requiring exactly one MAC or ethers name.
 * read_machines then rejects repeated names, looks up each MAC through EthersNames and reads any
 * password file. When read_file_lines reports an error, or the file yields no machine, no machines
 * are returned.
 */
#include "machines.h"

#include "ethers.h"
#include "mac_forms.h"
#include "password.h"
#include "text.h"

#include <algorithm>

namespace wol::wake {
namespace {

constexpr std::size_t kMostNameBytes = 64;

bool blank(char c) { return c == ' ' || c == '\t'; }

bool name_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

// What wol-wake takes that a machine's line may not: the option, or "".
std::string refused_option(const Plan &plan) {
  const Settings &settings = plan.settings;
  // Any action other than run means --help or --version was given, and both are refused.
  if (plan.action != Action::run) {
    return plan.action == Action::help ? "--help" : "--version";
  }
  if (settings.dry_run) {
    return "-n";
  }
  if (settings.quiet) {
    return "-q";
  }
  if (settings.verbose) {
    return "-v";
  }
  if (!plan.files.empty()) {
    return "-f";
  }
  if (!plan.machines_file.empty()) {
    return "--machines";
  }
  if (!settings.password.empty()) {
    return "-P";
  }
  // Only "-", standard input, is refused; a named password file is allowed on a machine's line.
  if (settings.password_file && *settings.password_file == "-") {
    return "a password from standard input";
  }
  return {};
}

} // namespace

const char *const kNameRule = "may hold only letters, digits, '.', '_' and '-', at most 64 of them";

// The length is counted in bytes, and a non-ASCII byte fails name_byte anyway.
bool good_name(std::string_view name) {
  return !name.empty() && name.size() <= kMostNameBytes &&
         std::all_of(name.begin(), name.end(), name_byte);
}

std::optional<std::vector<std::string>> quoted_fields(std::string_view text, std::string &error) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  // For `office "Büro PC" -I x # note` the fields are office, Büro PC, -I and x; `""` gives an
  // empty field, and a quote right after a word ends that word.
  while (at < text.size()) {
    if (blank(text[at])) {
      ++at;
    } else if (text[at] == '#') {
      break;
    } else if (text[at] == '"') {
      const std::size_t end = text.find('"', at + 1);
      if (end == std::string_view::npos) {
        error = "a double quote is not closed";
        return std::nullopt;
      }
      fields.emplace_back(text.substr(at + 1, end - at - 1));
      at = end + 1;
    } else {
      std::size_t end = at;
      while (end < text.size() && !blank(text[end]) && text[end] != '#' && text[end] != '"') {
        ++end;
      }
      fields.emplace_back(text.substr(at, end - at));
      at = end;
    }
  }
  return fields;
}

std::optional<Machine> machine_line(const Line &line, std::string &error) {
  // Cleared first, so a blank or comment line returns nothing with an empty error, which callers
  // can tell apart from a failure.
  error.clear();
  if (!line.error.empty()) {
    error = line.error;
    return std::nullopt;
  }
  const std::optional<std::vector<std::string>> fields = quoted_fields(line.text, error);
  // No fields at all means a blank or comment line; an open quote returns here too, with
  // quoted_fields' error kept.
  if (!fields || fields->empty()) {
    return std::nullopt;
  }
  const std::string &name = fields->front();
  if (!good_name(name)) {
    error = std::string("the machine's name (the first field) ") + kNameRule;
    return std::nullopt;
  }
  if (fields->size() == 1) {
    error = "no MAC address or ethers name after the machine's name";
    return std::nullopt;
  }
  const std::vector<std::string_view> args(fields->begin() + 1, fields->end());
  CommandLine command_line = read_command_line(args);
  if (!command_line.plan) {
    error = command_line.error;
    return std::nullopt;
  }
  Plan &plan = *command_line.plan;
  const std::string refused = refused_option(plan);
  if (!refused.empty()) {
    error = refused + " is for wol-wake's command line, not for a machine's line";
    return std::nullopt;
  }
  // --machines was already refused, so each entry here is a MAC or ethers name, and exactly one is
  // allowed.
  if (plan.macs.size() != 1) {
    error = plan.macs.empty() ? "no MAC address or ethers name after the machine's name"
                              : "more than one MAC address or ethers name: one machine a line";
    return std::nullopt;
  }
  // The mac field is left empty; read_machines fills it once the target has been looked up.
  return Machine{name, plan.macs.front(), std::string(), std::move(plan.settings)};
}

MachinesRead read_machines(const std::string &file) {
  MachinesRead result;
  std::vector<Machine> machines;
  result.error = read_file_lines(file, [&](const Line &line) {
    std::string problem;
    std::optional<Machine> machine = machine_line(line, problem);
    if (!machine) {
      return problem;
    }
    // Duplicate names are checked before any MAC look-up or password read, by a linear scan over
    // the machines kept so far.
    for (const Machine &before : machines) {
      if (before.name == machine->name) {
        return "the machine " + machine->name + " is on an earlier line too";
      }
    }
    // Each line is looked up with its own --ethers and --known-file, so two lines may resolve
    // names from different files.
    EthersNames names(machine->settings.ethers_file, machine->settings.known_file);
    const std::optional<MacBytes> mac = read_mac(machine->target, names, problem);
    if (!mac) {
      return problem;
    }
    machine->mac = colon_mac(*mac);
    Settings &settings = machine->settings;
    // A password that cannot be read returns its problem, and the machine is not kept.
    if (settings.password_file) {
      problem = read_password(*settings.password_file, settings.password);
    }
    if (problem.empty()) {
      machines.push_back(std::move(*machine));
    }
    return problem;
  });
  // A file without errors but without machines, such as only comments, is still an error.
  if (result.error.empty() && machines.empty()) {
    result.error = shown(file) + ": no machine in it";
  }
  if (result.error.empty()) {
    result.machines = std::move(machines);
  }
  return result;
}

} // namespace wol::wake
