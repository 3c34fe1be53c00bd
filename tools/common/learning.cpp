#include "learning.h"

#include "text.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>

namespace wol {
namespace {

// How good an address is to reach a machine by: IPv4, then global IPv6,
// then link-local.
int rank(const Endpoint &address) {
  if (!address.ipv6) {
    return 0;
  }
  return is_link_local(address) ? 2 : 1;
}

// Where `address` was seen on the interface of `index`, if that interface
// is known.
std::optional<Sighting> sighting_at(const Interfaces &interfaces, const Endpoint &address,
                                    unsigned index, const std::string &now) {
  const OnLink link = on_link(interfaces, address, index);
  const Interface *interface = link.interface;
  unsigned prefix = link.prefix;
  if (interface == nullptr) {
    // A neighbour outside every subnet of its interface (a /32 peer): the
    // address alone.
    interface = index != 0 ? interface_of_index(interfaces, index) : nullptr;
    prefix = address.ipv6 ? 128 : 32;
  }
  if (interface == nullptr) {
    return std::nullopt;
  }
  return Sighting{address, interface->name, prefix, now};
}

// The IPv4 addresses a MAC answers for on one subnet, for the router rule;
// keyed by "MAC INTERFACE SUBNET".
struct Answering {
  MacBytes mac{};
  std::string where; // "eth0 192.168.1.0/24"
  std::vector<std::string> addresses;
};
using Answers = std::map<std::string, Answering>;

std::string joined(const std::vector<std::string> &texts) {
  std::string all;
  for (const std::string &each : texts) {
    all += (all.empty() ? "" : ", ") + each;
  }
  return all;
}

// Each MAC of the tables once, where it is best reached; and what each
// answers for over IPv4.
void add_tables(const Neighbours &neighbours, const Interfaces &interfaces, const std::string &now,
                std::vector<KnownMachine> &seen, Answers &answers) {
  for (const Neighbour &entry : neighbours.list) {
    if (!proves_answer(entry) || !entry.mac) {
      continue;
    }
    const MacBytes mac = *entry.mac;
    const std::optional<Sighting> at =
        sighting_at(interfaces, entry.address, entry.interface_index, now);
    if (!at) {
      continue;
    }
    if (!entry.address.ipv6) {
      const std::string where = at->interface_name + " " + subnet_text(*at);
      Answering &answering = answers[colon_mac(mac) + " " + where];
      answering.mac = mac;
      answering.where = where;
      std::vector<std::string> &addresses = answering.addresses;
      const std::string text = address_text(entry.address);
      if (std::find(addresses.begin(), addresses.end(), text) == addresses.end()) {
        addresses.push_back(text);
      }
    }
    const auto same = std::find_if(seen.begin(), seen.end(),
                                   [&mac](const KnownMachine &each) { return each.mac == mac; });
    if (same == seen.end()) {
      seen.push_back({mac, {}, at});
      continue;
    }
    std::optional<Sighting> &best = same->sighting;
    if (!best || rank(entry.address) < rank(best->address)) {
      best = at;
    }
  }
}

// The router rule: a MAC that answers for several IPv4 addresses of one
// subnet is taken out, with its line; returns those MACs.
std::vector<MacBytes> pass_over_routers(const Answers &answers, std::vector<KnownMachine> &seen,
                                        Learned &learned) {
  std::vector<MacBytes> routers;
  for (const auto &[key, answering] : answers) {
    if (answering.addresses.size() < 2) {
      continue;
    }
    const MacBytes mac = answering.mac;
    routers.push_back(mac);
    learned.passed_over.push_back(colon_mac(mac) + ": answers for " + joined(answering.addresses) +
                                  " on " + shown(answering.where) +
                                  ": a router's or proxy ARP's MAC, taken as no machine's");
    seen.erase(std::remove_if(seen.begin(), seen.end(),
                              [&mac](const KnownMachine &each) { return each.mac == mac; }),
               seen.end());
  }
  return routers;
}

// The leases' names for the machines of the tables, and the machines that
// only a lease names (seen where the lease's address is on a link of this
// host's, else nowhere); never a router's.
void add_leases(const std::vector<Lease> &leases, const Interfaces &interfaces,
                const std::string &now, const std::vector<MacBytes> &routers,
                std::vector<KnownMachine> &seen) {
  for (const Lease &lease : leases) {
    const auto same = std::find_if(seen.begin(), seen.end(), [&lease](const KnownMachine &each) {
      return each.mac == lease.mac;
    });
    if (same != seen.end()) {
      if (same->name.empty()) {
        same->name = lease.name;
      }
    } else if (std::find(routers.begin(), routers.end(), lease.mac) == routers.end()) {
      seen.push_back({lease.mac, lease.name, sighting_at(interfaces, lease.address, 0, now)});
    }
  }
}

} // namespace

Learned learn(const Neighbours &neighbours, const Interfaces &interfaces,
              const std::vector<Lease> &leases,
              const std::function<std::string(const Endpoint &)> &name_of, const std::string &now) {
  std::vector<KnownMachine> seen;
  Answers answers;
  add_tables(neighbours, interfaces, now, seen, answers);
  Learned learned;
  const std::vector<MacBytes> routers = pass_over_routers(answers, seen, learned);
  add_leases(leases, interfaces, now, routers, seen);
  for (KnownMachine &machine : seen) {
    if (machine.name.empty() && machine.sighting) {
      machine.name = name_of(machine.sighting->address);
    }
  }
  learned.machines = std::move(seen);
  return learned;
}

} // namespace wol
