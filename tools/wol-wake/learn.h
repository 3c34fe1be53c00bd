// --learn and --known: the known-machines file (known_machines.h) filled
// from what this host sees now (learning.h: its neighbour tables and the
// DHCP lease files it can read), and shown as a table. Learning writes the
// file whole, so that a reader sees it before or after, never half-way,
// and says what it added, changed or kept, a line each.
#ifndef WOL_WAKE_LEARN_H
#define WOL_WAKE_LEARN_H

#include "address.h"
#include "command_line.h"

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace wol::wake {

// --learn; the exit status.
int learn_machines(const Plan &plan);

// --known; the exit status.
int list_known(const Plan &plan);

// A name for each address that has one (host_name_of's first label, where
// it may name a machine), looked up one address after another for at most
// `within` in all; an address not answered by then has none. The look-ups
// go on in a thread of their own that is left behind.
std::map<std::string, std::string> names_within(const std::vector<Endpoint> &addresses,
                                                std::chrono::milliseconds within);

} // namespace wol::wake

#endif
