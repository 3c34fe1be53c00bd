// The interfaces on Linux and other POSIX systems: getifaddrs.
#include "interfaces.h"

#include "socket_address.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>

namespace wol {
namespace {

// memcpy reads the sockaddr as a sockaddr_in without casting the pointer; the caller must pass an
// address at least that large.
in_addr ipv4_of(const sockaddr *address) {
  sockaddr_in ipv4{};
  std::memcpy(&ipv4, address, sizeof ipv4);
  return ipv4.sin_addr;
}

unsigned prefix_length(std::uint32_t mask) {
  unsigned bits = 0;
  while (bits < 32 && (mask & (0x80000000U >> bits)) != 0) {
    ++bits;
  }
  return bits;
}

// The leading one bits of a netmask of either family.
unsigned mask_bits(const sockaddr *mask) {
  // No netmask gives prefix 0.
  if (mask == nullptr) {
    return 0;
  }
  // Any family other than AF_INET6 is read as IPv4.
  if (mask->sa_family != AF_INET6) {
    return prefix_length(ntohl(ipv4_of(mask).s_addr));
  }
  sockaddr_in6 ipv6{};
  std::memcpy(&ipv6, mask, sizeof ipv6);
  unsigned bits = 0;
  // Counts one bits byte by byte, stopping after the first byte that is not 0xFF:
  // ffff:ffff:ffff:ffff:: gives 64.
  for (const unsigned char byte : ipv6.sin6_addr.s6_addr) {
    for (unsigned bit = 0x80; bit != 0 && (byte & bit) != 0; bit >>= 1U) {
      ++bits;
    }
    if (byte != 0xFF) {
      break;
    }
  }
  return bits;
}

// getifaddrs gives one entry per address, so the entries of one name collect into a single
// Interface. A new one takes its index from if_nametoindex. The returned reference is valid only
// until the next interface is added.
Interface &entry_for(Interfaces &interfaces, const char *name) {
  for (Interface &each : interfaces.list) {
    if (each.name == name) {
      return each;
    }
  }
  Interface added;
  added.name = name;
  added.index = ::if_nametoindex(name);
  interfaces.list.push_back(added);
  return interfaces.list.back();
}

} // namespace

// On failure, returns an empty list with the error. Otherwise each name appears once, in the order
// getifaddrs first lists it.
Interfaces list_interfaces() {
  Interfaces result;
  ifaddrs *all = nullptr;
  if (::getifaddrs(&all) != 0) {
    result.error = std::string("cannot list the interfaces: ") + std::strerror(errno);
    return result;
  }
  for (const ifaddrs *entry = all; entry != nullptr; entry = entry->ifa_next) {
    // `up` is rewritten from each entry's flags, so the last entry of that name decides it.
    Interface &one = entry_for(result, entry->ifa_name);
    const unsigned flags = entry->ifa_flags;
    const bool loopback = (flags & IFF_LOOPBACK) != 0;
    // Up, with carrier (IFF_RUNNING: a cable, a peer): as Windows'
    // operational status "up".
    one.up = (flags & (IFF_UP | IFF_RUNNING)) == (IFF_UP | IFF_RUNNING) && !loopback;
    // Entries without an address still create the interface and set `up`.
    if (entry->ifa_addr == nullptr) {
      continue;
    }
    // `multicast` requires an IPv6 address on the interface as well as the flag.
    if (entry->ifa_addr->sa_family == AF_INET6 && (flags & IFF_MULTICAST) != 0 && !loopback) {
      one.multicast = true;
    }
    sockaddr_storage storage{};
    // Any family other than AF_INET6 copies sockaddr_in's size. Only addresses that endpoint_of
    // accepts are kept, each pushed together with its prefix, so `addresses` and `prefixes` stay
    // the same length.
    std::memcpy(&storage, entry->ifa_addr,
                entry->ifa_addr->sa_family == AF_INET6 ? sizeof(sockaddr_in6)
                                                       : sizeof(sockaddr_in));
    int port = 0;
    if (const std::optional<Endpoint> own = endpoint_of(storage, port)) {
      one.addresses.push_back(*own);
      one.prefixes.push_back(mask_bits(entry->ifa_netmask));
    }
    // Being up is not required for a broadcast to be listed here.
    if (entry->ifa_addr->sa_family != AF_INET || entry->ifa_netmask == nullptr ||
        (flags & IFF_BROADCAST) == 0 || loopback) {
      continue;
    }
    // From the address and its netmask, as on Windows: an address added
    // without a broadcast ("ip addr add" without "brd +") lists none.
    const std::uint32_t address = ntohl(ipv4_of(entry->ifa_addr).s_addr);
    const std::uint32_t mask = ntohl(ipv4_of(entry->ifa_netmask).s_addr);
    unsigned long broadcast = 0;
    if (!directed_broadcast(address, prefix_length(mask), broadcast)) {
      continue;
    }
    in_addr out{};
    out.s_addr = htonl(static_cast<std::uint32_t>(broadcast));
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &out, text, sizeof text);
    // Several addresses in one subnet add only one broadcast.
    add_once(one.broadcasts, text);
  }
  ::freeifaddrs(all);
  return result;
}

} // namespace wol
