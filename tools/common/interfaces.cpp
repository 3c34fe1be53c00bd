/*
 * Helpers over the interface list that the platform files build: finding an interface by name,
 * index or subnet, computing directed broadcasts and subnet prefixes, and writing an address with
 * its link. None of them lists the interfaces; each only reads the Interfaces it is given.
 */
#include "interfaces.h"

#include "text.h"

#include <algorithm>
#include <cstddef>

namespace wol {

bool directed_broadcast(unsigned long address, unsigned prefix, unsigned long &broadcast) {
  constexpr unsigned kLongestWithBroadcast = 30;
  if (prefix > kLongestWithBroadcast) {
    return false;
  }
  const unsigned long host_bits = 0xFFFFFFFFUL >> prefix;
  broadcast = (address | host_bits) & 0xFFFFFFFFUL;
  return true;
}

// A linear search that keeps the order in which values were first added.
void add_once(std::vector<std::string> &list, std::string address) {
  if (std::find(list.begin(), list.end(), address) == list.end()) {
    list.push_back(std::move(address));
  }
}

// Names win over indexes, so an interface named "2" is found before the one whose index is 2. The
// index is compared as decimal text, so "02" matches no index.
const Interface *find_interface(const Interfaces &interfaces, const std::string &name) {
  for (const Interface &each : interfaces.list) {
    if (each.name == name) {
      return &each;
    }
  }
  for (const Interface &each : interfaces.list) {
    if (std::to_string(each.index) == name) {
      return &each;
    }
  }
  return nullptr;
}

std::string interface_names(const Interfaces &interfaces) {
  std::string known;
  for (const Interface &each : interfaces.list) {
    known += (known.empty() ? "" : ", ") + shown(each.name);
  }
  return known;
}

std::string unknown_interface(const Interfaces &interfaces, const std::string &name) {
  return shown(name) + ": no such interface; there are: " + interface_names(interfaces);
}

const Interface *interface_of_index(const Interfaces &interfaces, unsigned index) {
  for (const Interface &each : interfaces.list) {
    // Index 0 never matches, since it stands for no particular interface.
    if (index != 0 && (each.index == index || each.ipv4_index == index)) {
      return &each;
    }
  }
  return nullptr;
}

Endpoint subnet_of(Endpoint address, unsigned prefix) {
  const std::size_t bytes = address.ipv6 ? 16 : 4;
  for (std::size_t i = 0; i < bytes; ++i) {
    const unsigned first_bit = static_cast<unsigned>(i) * 8;
    if (prefix <= first_bit) {
      address.bytes.at(i) = 0;
    } else if (prefix < first_bit + 8) {
      address.bytes.at(i) =
          static_cast<unsigned char>(address.bytes.at(i) & (0xFFU << (first_bit + 8 - prefix)));
    }
  }
  address.scope = 0;
  return address;
}

bool same_subnet(const Endpoint &a, const Endpoint &b, unsigned prefix) {
  // Addresses of different families are never in one subnet.
  return a.ipv6 == b.ipv6 && subnet_of(a, prefix).bytes == subnet_of(b, prefix).bytes;
}

OnLink on_link(const Interfaces &interfaces, const Endpoint &address, unsigned index) {
  OnLink found;
  for (const Interface &each : interfaces.list) {
    if (index != 0 && each.index != index && each.ipv4_index != index) {
      continue;
    }
    for (std::size_t i = 0; i < each.addresses.size() && i < each.prefixes.size(); ++i) {
      const unsigned prefix = each.prefixes[i];
      // The longest prefix that holds it: the most particular subnet.
      if (same_subnet(each.addresses[i], address, prefix) &&
          (found.interface == nullptr || prefix > found.prefix)) {
        found = {&each, prefix};
      }
    }
  }
  return found;
}

bool is_local_address(const Interfaces &interfaces, const Endpoint &address) {
  // Checks every interface, including loopback and those that are down, and stops at the first own
  // address that matches.
  for (const Interface &each : interfaces.list) {
    for (const Endpoint &own : each.addresses) {
      if (same_place(own, address)) {
        return true;
      }
    }
  }
  return false;
}

std::string scoped_text(const Interfaces &interfaces, const Endpoint &address) {
  std::string text = address_text(address);
  // IPv4 addresses and IPv6 addresses with no scope are returned bare. Example: fe80::1 with scope
  // 2, where eth0 has index 2, gives "fe80::1%eth0"; if no interface has index 2, it gives
  // "fe80::1%2".
  if (!address.ipv6 || address.scope == 0) {
    return text;
  }
#ifndef _WIN32
  if (const Interface *link = interface_of_index(interfaces, address.scope)) {
    return text + "%" + shown(link->name);
  }
#else
  (void)interfaces;
#endif
  return text + "%" + std::to_string(address.scope);
}

} // namespace wol
