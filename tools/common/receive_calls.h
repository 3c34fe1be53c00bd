// The system calls under the receiver (receiver.h), one file per platform
// (receiver_posix.cpp, receiver_win32.cpp): each opens, reads or waits, and
// says what the system said; what to listen on, the order of arrivals and
// the failures' advice are receiver.cpp's, written once.
#ifndef WOL_COMMON_RECEIVE_CALLS_H
#define WOL_COMMON_RECEIVE_CALLS_H

#include "address.h"
#include "socket_calls.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wol {

// A socket that receives, and what a wait watches for it: on POSIX the
// descriptor itself, on Windows an event that WSAEventSelect sets.
struct ReceivingSocket {
  SocketHandle socket = kNoSocket;
  std::intptr_t wakes = -1;
};

// What a failed call's error code means to the receiver.
enum class SocketFault : std::uint8_t {
  in_use,    // another socket has the port
  denied,    // the program lacks the right
  not_here,  // no address of this machine
  no_family, // the system has no such family (IPv6)
  other
};
SocketFault fault_of(int error);

// A UDP socket of the family that reads without waiting and tells each
// datagram's destination and interface, the system's drops before it and
// when it came (where the system can); with a receive buffer of `buffer`
// bytes where the system gives that much. False, with the error code.
bool open_receiving(bool ipv6, int buffer, ReceivingSocket &out, int &error);
bool bind_receiving(const ReceivingSocket &socket, const SocketAddress &local, int &error);
void close_receiving(const ReceivingSocket &socket);

// Linux: a packet socket for raw frames of Wake-on-LAN's EtherType, 802.1Q-
// and 802.1ad-tagged ones too, from the interface `index` alone (0: every
// one), which reads without waiting. Elsewhere false, with `why`.
bool open_frame_receiving(unsigned index, ReceivingSocket &out, int &error, std::string &why);

// One datagram or frame as the system gave it.
struct Received {
  std::vector<unsigned char> bytes; // its room
  std::size_t size = 0;             // how much of it was read
  sockaddr_storage from{};          // a datagram's source
  std::optional<Endpoint> destination;
  unsigned interface_index = 0;
  std::optional<std::uint32_t> dropped; // the socket's drops since it opened, where told
  std::int64_t time_ns = 0;             // when it came, since 1970 (0: not told)
  // A frame's: whether this machine sent it, and the VLAN IDs of its tags,
  // outermost first.
  bool outgoing = false;
  std::array<std::uint16_t, 2> vlans{};
  std::size_t vlan_count = 0;
};

// `slot` ready for the next read: everything but its room forgotten.
inline void forget(Received &slot) {
  slot.size = 0;
  slot.from = {};
  slot.destination.reset();
  slot.interface_index = 0;
  slot.dropped.reset();
  slot.time_ns = 0;
  slot.outgoing = false;
  slot.vlan_count = 0;
}

// Reads what waits on the socket, at most `slots.size()` datagrams (or
// frames), without waiting; how many were read (0: none waited).
std::size_t receive_waiting(const ReceivingSocket &socket, bool frames,
                            std::vector<Received> &slots);

// The datagrams the system dropped on the socket since it opened, for want
// of room (Linux: SO_MEMINFO); nothing where it does not say.
std::optional<std::uint64_t> dropped_by_system(const ReceivingSocket &socket);

// Something else a wait ends at: a descriptor (an event on Windows) that
// becomes readable, or with `output` the writing end of a pipe whose
// reader has gone (POSIX).
struct Wakeup {
  std::intptr_t handle = -1;
  bool output = false;
};

// Waits at most `ms` milliseconds (-1: without a limit) until one of
// `watched` is ready, and marks each that is. False when the wait failed.
bool wait_ready(const std::vector<Wakeup> &watched, int ms, std::vector<bool> &ready);

// Linux: whether the interface `index` is a VLAN device (eth0.100), whose
// frames its parent shows with their tags.
bool is_vlan_device(unsigned index);

} // namespace wol

#endif
