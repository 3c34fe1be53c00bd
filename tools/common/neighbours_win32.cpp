// The neighbour tables on Windows: GetIpNetTable2 for both families.
#include "neighbours.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <iphlpapi.h>
#include <netioapi.h>

#include <cstring>
#include <memory>
#include <string>

namespace wol {
namespace {

// NlnsUnreachable maps to failed, and any value not listed here maps to other.
NeighbourState state_of(NL_NEIGHBOR_STATE state) {
  switch (state) {
  case NlnsIncomplete:
    return NeighbourState::incomplete;
  case NlnsReachable:
    return NeighbourState::reachable;
  case NlnsStale:
    return NeighbourState::stale;
  case NlnsDelay:
    return NeighbourState::delay;
  case NlnsProbe:
    return NeighbourState::probe;
  case NlnsUnreachable:
    return NeighbourState::failed;
  case NlnsPermanent:
    return NeighbourState::permanent;
  default:
    return NeighbourState::other;
  }
}

// Deleter that lets unique_ptr release the table GetIpNetTable2 allocated through FreeMibTable, on
// whichever path add_family returns.
struct FreeTable {
  void operator()(MIB_IPNET_TABLE2 *table) const { FreeMibTable(table); }
};

// Adds one family's table; false when it cannot be read (`error` then
// says why).
bool add_family(ADDRESS_FAMILY family, Neighbours &result, DWORD &error) {
  MIB_IPNET_TABLE2 *raw = nullptr;
  error = GetIpNetTable2(family, &raw);
  // Owned before its error is checked, so every branch below frees it.
  const std::unique_ptr<MIB_IPNET_TABLE2, FreeTable> table(raw);
  // These two codes mean the family has no entries, not a failure: nothing is added and the caller
  // goes on.
  if (error == ERROR_NOT_FOUND || error == ERROR_NO_DATA) {
    return true;
  }
  if (error != NO_ERROR || !table) {
    return false;
  }
  for (ULONG i = 0; i < table->NumEntries; ++i) {
    const MIB_IPNET_ROW2 &row = table->Table[i];
    Neighbour entry;
    if (family == AF_INET) {
      std::memcpy(entry.address.bytes.data(), &row.Address.Ipv4.sin_addr, 4);
    } else {
      entry.address.ipv6 = true;
      std::memcpy(entry.address.bytes.data(), &row.Address.Ipv6.sin6_addr, 16);
    }
    entry.interface_index = row.InterfaceIndex;
    // A link-local address carries the interface it was seen on as its scope.
    if (is_link_local(entry.address)) {
      entry.address.scope = row.InterfaceIndex;
    }
    entry.state = state_of(row.State);
    entry.router = row.IsRouter != FALSE;
    // Only a 6-byte hardware address is kept; any other length leaves entry.mac unset.
    if (row.PhysicalAddressLength == 6) {
      MacBytes mac{};
      std::memcpy(mac.data(), row.PhysicalAddress, mac.size());
      entry.mac = mac;
    }
    result.list.push_back(entry);
  }
  return true;
}

} // namespace

Neighbours list_neighbours() {
  Neighbours result;
  DWORD error = NO_ERROR;
  // A failed IPv4 read ends the call at once, with the error and an empty list.
  if (!add_family(AF_INET, result, error)) {
    result.error = "cannot read the neighbour tables: GetIpNetTable2 error " +
                   std::to_string(static_cast<unsigned long>(error));
    return result;
  }
  // A system without an IPv6 table (Wine has none) answers that it cannot:
  // IPv4's is then all there is.
  if (!add_family(AF_INET6, result, error) && error != ERROR_INVALID_FUNCTION &&
      error != ERROR_NOT_SUPPORTED) {
    // Any other IPv6 failure is reported next to the IPv4 entries already listed, so the caller
    // gets both.
    result.error = "cannot read the IPv6 neighbour table: GetIpNetTable2 error " +
                   std::to_string(static_cast<unsigned long>(error));
  }
  return result;
}

} // namespace wol
