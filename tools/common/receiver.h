// What reaches this machine, for wol-listen and wol-relay: UDP datagrams on
// chosen ports over IPv4 and IPv6, each with its source, the address it was
// sent to (one of this machine's, or a broadcast or multicast group) and
// the interface it came in on; and, on Linux, raw Ethernet frames of
// Wake-on-LAN's type 0x0842 with their MACs and VLAN tags. A wait ends at
// an arrival, at its timeout, at a request from a signal (signals.h) or at
// a handle the program watches. The logic is here once (receiver.cpp); the
// system calls are receive_calls.h's, one file per platform.
#ifndef WOL_COMMON_RECEIVER_H
#define WOL_COMMON_RECEIVER_H

#include "mac_forms.h"
#include "receive_calls.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wol {

// What to listen on.
struct ListenSettings {
  std::vector<int> ports;          // UDP ports
  bool ipv4 = true;                // over IPv4...
  bool ipv6 = true;                // ... and IPv6 (where the system has it, unless asked alone)
  bool ipv6_asked = false;         // -6 alone: IPv6 must be there
  std::vector<Endpoint> addresses; // only these local addresses; empty: every one
  bool frames = false;             // raw frames of type 0x0842 (Linux)
  unsigned frame_interface = 0;    // ... on this interface only; 0: every one
};

// Why listening could not start, as a kind and the system's reason.
enum class ListenFault : std::uint8_t {
  port_in_use,      // another socket has the port
  port_needs_right, // a port below 1024 without root or CAP_NET_BIND_SERVICE
  frames_need_right,
  no_frames_here, // a system without raw frames
  address_not_here,
  no_ipv6,
  other
};
struct ListenFailure {
  ListenFault fault = ListenFault::other;
  std::string what;   // "UDP port 9", "raw Ethernet frames", "192.0.2.7"
  std::string reason; // the system's words
};

// The one-line message for a failure, with what to do about it; `program`
// names the program in the advice (setcap).
std::string failure_message(const ListenFailure &failure, std::string_view program);

// What is listened on, for a program's start-up line: "UDP ports 9 and 7
// over IPv4 and IPv6, and raw Ethernet frames of type 0x0842 on eth0".
std::string describe_listening(const ListenSettings &settings, bool ipv4, bool ipv6,
                               const std::string &frame_interface);

struct Arrival {
  bool frame = false; // a raw Ethernet frame, or else a UDP datagram
  std::vector<unsigned char> bytes;
  unsigned interface_index = 0; // 0: not known
  std::chrono::system_clock::time_point time;
  // A datagram's addresses and ports; the destination may be unknown. A
  // link-local source keeps its scope.
  Endpoint source;
  int source_port = 0;
  std::optional<Endpoint> destination;
  int destination_port = 0;
  // A frame's MACs, and the VLAN IDs of its tags, outermost first.
  MacBytes source_mac{};
  MacBytes destination_mac{};
  std::vector<std::uint16_t> vlans;
  std::size_t socket = 0; // which of the receiver's sockets
};

// Why a wait ended: something arrived, the time ran out, a signal asked
// (signals.h), or one of the watched handles became ready.
enum class Woken : std::uint8_t { arrival, timeout, request, watched };

class Receiver {
public:
  Receiver() = default;
  ~Receiver();
  Receiver(const Receiver &) = delete;
  Receiver &operator=(const Receiver &) = delete;
  Receiver(Receiver &&) = delete;
  Receiver &operator=(Receiver &&) = delete;

  // Opens and binds every socket, or says why one cannot be.
  std::optional<ListenFailure> open(const ListenSettings &settings);

  // Also ends a wait when `wakeup` is ready; that wait returns
  // Woken::watched, with the index of the handle (in the order watched) in
  // `which`.
  void watch(Wakeup wakeup) { watched_.push_back(wakeup); }

  // Waits at most `ms` milliseconds (-1: without a limit) for the next
  // arrival, which fills `out`. Arrivals come in the order the system
  // received them, whichever socket they reached (on Windows, which does not
  // say when, in the order they were read); datagrams that wait are read
  // many at a time. A signal's request comes before anything that arrived.
  Woken wait(int ms, Arrival &out, std::size_t *which = nullptr);

  // Whether arrivals already read wait: the next wait returns one at once.
  [[nodiscard]] bool ready() const { return !pending_.empty(); }

  // The datagrams the system dropped unread for want of room since
  // listening began, on every socket (Linux; 0 elsewhere).
  [[nodiscard]] std::uint64_t dropped() const;

  // Whether a UDP socket of that family listens (IPv6 is left out where the
  // system has none, unless asked for alone).
  [[nodiscard]] bool listening(bool ipv6) const;

private:
  // The UDP sockets that the settings ask for, each port over each family, on
  // each of its addresses of that family or on every address.
  struct Planned {
    int port = 0;
    bool ipv6 = false;
    std::optional<Endpoint> address;
  };
  static std::vector<Planned> plan(const ListenSettings &settings);
  std::optional<ListenFailure> open_udp(const Planned &planned);
  std::optional<ListenFailure> open_frames(unsigned index);

  struct Socket {
    ReceivingSocket handle;
    bool ipv6 = false;
    bool frames = false;
    bool bound = false; // frames from one interface alone
    int port = 0;
    std::uint32_t dropped = 0;   // the system's count, as last told
    std::int64_t read_up_to = 0; // everything that came before this was read
    std::size_t queued = 0;      // its arrivals in pending_
  };
  // An arrival read and not yet handed out.
  struct Pending {
    std::int64_t time_ns = 0;
    std::uint64_t sequence = 0; // the order read, for arrivals at one time
    Arrival arrival;
  };

  // Reads what waits on socket `index`; false when nothing did.
  bool read_socket(std::size_t index);
  // What a wait watches: the signals' handle, the sockets', the program's.
  [[nodiscard]] std::vector<Wakeup> wakeups() const;
  // What the handles that are ready end a wait with, if anything; the
  // sockets that are ready are read.
  std::optional<Woken> woken_by(const std::vector<bool> &ready, std::size_t *which);
  // Takes the earliest arrival once no socket can hold one that came before it.
  bool take_earliest(Arrival &out);
  bool to_arrival(const Socket &socket, Received &received, Arrival &out);
  bool vlan_device(unsigned index); // is_vlan_device, asked once an interface

  std::vector<Socket> sockets_;
  std::vector<Wakeup> watched_;
  std::vector<Received> slots_;
  std::vector<Pending> pending_;
  std::uint64_t sequence_ = 0;
  std::map<unsigned, bool> vlan_devices_;
};

} // namespace wol

#endif
