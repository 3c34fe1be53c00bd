// The relay's allow-list: the MACs it forwards for, in the ethers format
// ("MAC NAME" a line, '#' comments, a MAC alone allowed; a NAME alone is
// looked up as every program looks names up, in the ethers file and then
// the known-machines files, each time the list is read), held as a hash of
// MACs, so that a request costs the same with two entries or a hundred
// thousand. Unlike a look-up of names, it passes over nothing: a line that
// is not a MAC, or a file without one, keeps the relay from starting (or
// keeps the old list when it is read again). Only a regular file is read: a
// FIFO would stop the relay until someone wrote to it.
#ifndef WOL_RELAY_ALLOW_LIST_H
#define WOL_RELAY_ALLOW_LIST_H

#include "ethers.h"
#include "mac_forms.h"

#include <optional>
#include <string>
#include <unordered_map>

namespace wol::relay {

class AllowList {
public:
  // Allows `mac`, with the first name given for it.
  void add(const MacBytes &mac, const std::string &name);
  [[nodiscard]] bool lists(const MacBytes &mac) const { return names_.count(mac) != 0; }
  // Its name, made safe to show (text.h), "" for none or a MAC not listed.
  [[nodiscard]] std::string name_of(const MacBytes &mac) const;
  // How many MACs it allows.
  [[nodiscard]] std::size_t size() const { return names_.size(); }

private:
  std::unordered_map<MacBytes, std::string, MacHash> names_;
};

struct AllowListRead {
  std::optional<AllowList> list;
  std::string error; // "FILE:3: the first field is not a MAC address", ...
};

// `names`: where a NAME alone is looked up (the system's files by default).
AllowListRead read_allow_list(const std::string &file);
AllowListRead read_allow_list(const std::string &file, EthersNames &names);

} // namespace wol::relay

#endif
