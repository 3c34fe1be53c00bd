// What the neighbour tables' entries mean, the same on every system.
#include "neighbours.h"

#include <array>
#include <cstddef>

namespace wol {

// Names are in the enum's order; at() throws for a value past the last.
std::string_view state_name(NeighbourState state) {
  constexpr std::array<std::string_view, 8> kNames = {
      "incomplete", "reachable", "stale", "delay", "probe", "failed", "permanent", "other"};
  return kNames.at(static_cast<std::size_t>(state));
}

bool proves_answer(const Neighbour &entry) {
  switch (entry.state) {
  case NeighbourState::reachable:
  case NeighbourState::stale:
  case NeighbourState::delay:
  case NeighbourState::probe:
  case NeighbourState::permanent:
    break;
  case NeighbourState::incomplete:
  case NeighbourState::failed:
  case NeighbourState::other:
    return false;
  }
  // Only states that prove an answer get here, and they also need a MAC of one machine.
  return entry.mac && is_machine_mac(*entry.mac);
}

// The first matching entry in the list's order wins. An interface_index of 0 matches any
// interface.
std::optional<MacBytes> answering_mac(const Neighbours &neighbours, const Endpoint &address,
                                      unsigned interface_index) {
  for (const Neighbour &entry : neighbours.list) {
    if (same_address(entry.address, address) &&
        (interface_index == 0 || entry.interface_index == interface_index) &&
        proves_answer(entry)) {
      // proves_answer has checked that the MAC is set.
      return entry.mac;
    }
  }
  return std::nullopt;
}

} // namespace wol
