/*
 * Reads a relay allow-list from an ethers-format file: each MAC line goes straight into the
 * AllowList, and each name-only line becomes a MAC through an EthersNames look-up. An unreadable
 * file, any problem line, a name not found, or a file with neither kind of line gives only an
 * error naming the file and, where known, the line.
 */
#include "allow_list.h"

#include "ethers.h"
#include "text.h"

namespace wol::relay {

void AllowList::add(const MacBytes &mac, const std::string &name) {
  // names_[mac] adds an empty name for a new MAC, so only the first non-empty name given for a MAC
  // is kept.
  std::string &known = names_[mac];
  if (known.empty()) {
    known = shown(name); // as the log shows it, made safe once
  }
}

std::string AllowList::name_of(const MacBytes &mac) const {
  const auto found = names_.find(mac);
  return found != names_.end() ? found->second : std::string();
}

AllowListRead read_allow_list(const std::string &file) {
  EthersNames names{std::string()};
  return read_allow_list(file, names);
}

AllowListRead read_allow_list(const std::string &file, EthersNames &names) {
  AllowListRead result;
  EthersRead read = read_ethers(file, true);
  if (!read.ethers) {
    // A read.line of 0 means the file could not be read at all; otherwise the error belongs to
    // that line.
    result.error = shown(file) +
                   (read.line != 0 ? ":" + std::to_string(read.line) + ": "
                                   : std::string(": cannot be read: ")) +
                   read.error;
    return result;
  }
  const Ethers &ethers = *read.ethers;
  if (!ethers.problems().empty()) {
    const EthersProblem &first = ethers.problems().front();
    result.error = shown(file) + ":" + std::to_string(first.line) + ": " + first.message;
  } else if (ethers.entries().empty() && ethers.names().empty()) {
    result.error = shown(file) + ": no MAC in it";
  } else {
    AllowList list;
    for (const EthersEntry &entry : ethers.entries()) {
      list.add(entry.mac, entry.name);
    }
    for (const EthersName &each : ethers.names()) {
      std::string error;
      const std::optional<MacBytes> mac = names.find(each.name, error);
      if (!mac) {
        result.error =
            shown(file) + ":" + std::to_string(each.line) + ": " + shown(each.name) + ": " + error;
        return result;
      }
      list.add(*mac, each.name);
    }
    result.list = std::move(list);
  }
  return result;
}

} // namespace wol::relay
