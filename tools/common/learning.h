// What one look at this host's neighbour tables and DHCP leases teaches
// about the machines on its links: each machine's MAC, the address and
// interface it was last seen at (with the subnet), and a name. A MAC that
// answers for several IPv4 addresses of one subnet is a router's (or proxy
// ARP's) and names no machine; it is passed over with a line that says so.
// A machine is seen at its IPv4 address where it has one (which has a
// directed broadcast), else at a global IPv6 one, else at a link-local one.
#ifndef WOL_COMMON_LEARNING_H
#define WOL_COMMON_LEARNING_H

#include "interfaces.h"
#include "known_machines.h"
#include "leases.h"
#include "neighbours.h"

#include <functional>
#include <string>
#include <vector>

namespace wol {

struct Learned {
  std::vector<KnownMachine> machines;   // each MAC once, in the tables' order, then the leases'
  std::vector<std::string> passed_over; // why a MAC was not taken, a line each
};

// `name_of`: a name for an address that no lease names (the hosts file,
// reverse DNS), or "". `now`: the time to write as last seen.
Learned learn(const Neighbours &neighbours, const Interfaces &interfaces,
              const std::vector<Lease> &leases,
              const std::function<std::string(const Endpoint &)> &name_of, const std::string &now);

} // namespace wol

#endif
