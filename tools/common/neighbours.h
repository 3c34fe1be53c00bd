// The system's neighbour tables: for each IPv4 (ARP) and IPv6 (neighbour
// discovery) address on a link, the MAC that answered for it, the
// interface, and how sure the system still is. An entry in a state that
// proves an answer (reachable, stale, delay, probe, permanent) names a
// machine that was awake at that address; incomplete and failed ones name
// none, whatever MAC they still hold. One file per platform holds only the
// system calls: neighbours_posix.cpp (rtnetlink's RTM_GETNEIGH on Linux, no
// privilege needed), neighbours_win32.cpp (GetIpNetTable2, a family at a
// time).
#ifndef WOL_COMMON_NEIGHBOURS_H
#define WOL_COMMON_NEIGHBOURS_H

#include "address.h"
#include "mac_forms.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wol {

enum class NeighbourState : std::uint8_t {
  incomplete, // asked, not answered yet
  reachable,  // answered lately
  stale,      // answered, not confirmed lately
  delay,      // answered, being confirmed
  probe,      // answered, being asked again
  failed,     // asked again and not answered
  permanent,  // set by hand
  other       // anything else the system says (no ARP on the link, ...)
};

struct Neighbour {
  Endpoint address;             // a link-local one with its interface as the scope
  std::optional<MacBytes> mac;  // none while incomplete
  unsigned interface_index = 0; // the system's interface index
  NeighbourState state = NeighbourState::other;
  bool router = false; // IPv6: the neighbour said it routes
};

struct Neighbours {
  std::vector<Neighbour> list; // in the system's order
  std::string error;           // when not empty: the tables could not be read
};

// Both tables, IPv4's and IPv6's.
Neighbours list_neighbours();

// "reachable", "failed": as `ip neigh` writes the state, in lower case.
std::string_view state_name(NeighbourState state);

// Whether the entry shows that a machine answered at its address: a state
// that proves it, and a MAC of one machine (not zero, not a broadcast or
// multicast one).
bool proves_answer(const Neighbour &entry);

// The MAC that answered for `address` (on `interface`, when not 0), from
// the entries that prove an answer; none when no entry does.
std::optional<MacBytes> answering_mac(const Neighbours &neighbours, const Endpoint &address,
                                      unsigned interface_index = 0);

} // namespace wol

#endif
