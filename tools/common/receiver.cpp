/*
 * Opens the sockets that ListenSettings ask for, reads what reaches them in batches, and hands
 * arrivals out one at a time in the order the system received them. open plans one UDP socket for
 * each port, family and address, then the frame socket. wait builds its handle list of signals,
 * sockets and watched handles and loops. take_earliest returns a queued arrival once no socket
 * with nothing queued could hold an earlier one; otherwise wait_ready blocks, and woken_by reads
 * the ready sockets into pending_. read_socket records, for each socket, how far its reads reach
 * and how many of its arrivals are queued.
 */
#include "receiver.h"

#include "clock.h"
#include "magic_packet.h"
#include "signals.h"
#include "socket_address.h"
#include "text.h"

#include <algorithm>
#include <initializer_list>

namespace wol {
namespace {

// This is each slot's room, enough for any UDP datagram.
constexpr std::size_t kLargestDatagram = 65536;
constexpr std::size_t kBatch = 16;      // datagrams read by one call
constexpr int kReceiveBuffer = 1 << 21; // room for a burst; the system may give less
constexpr std::size_t kEthernetHeader = 14;
constexpr std::uint16_t kTagged = 0x8100;        // 802.1Q
constexpr std::uint16_t kServiceTagged = 0x88A8; // 802.1ad (QinQ)
constexpr std::size_t kMostTags = 2;

// These are nanoseconds since 1970, the same scale as Received::time_ns, so a read's start time
// can stand in for a missing system timestamp and be compared with real ones.
std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string port_text(int port, bool ipv6) {
  return "UDP port " + std::to_string(port) + (ipv6 ? " (IPv6)" : "");
}

// For example, the bytes 0x08 0x42 give 0x0842.
std::uint16_t big_endian16(const unsigned char *at) {
  return static_cast<std::uint16_t>((at[0] << 8U) | at[1]);
}

} // namespace

std::string failure_message(const ListenFailure &failure, std::string_view program) {
  // The shell form puts the program's resolved path into the setcap advice, so the advice can be
  // pasted as it stands.
  const std::string given = std::string("\"$(command -v ") + std::string(program) + ")\"";
  std::string advice;
  switch (failure.fault) {
  case ListenFault::port_in_use:
    advice = "another program listens there; stop it, or choose another port with -p PORT";
    break;
  case ListenFault::port_needs_right:
    advice = "a port below 1024 needs root or CAP_NET_BIND_SERVICE; run as root, give the "
             "program that right once (sudo setcap cap_net_bind_service+ep " +
             given + "), or choose a port from 1024 up with -p PORT";
    break;
  case ListenFault::frames_need_right:
    advice = "reading them needs root or CAP_NET_RAW; run as root, or give the program that "
             "right once (sudo setcap cap_net_raw,cap_net_bind_service+ep " +
             given + ")";
    break;
  case ListenFault::address_not_here:
    advice = "it is no address of this machine";
    break;
  case ListenFault::no_ipv6:
    advice = "this system has no IPv6";
    break;
  case ListenFault::no_frames_here:
  case ListenFault::other:
    break;
  }
  // The advice follows the system's reason after "; " and is left off for the kinds that have
  // none.
  return shown(failure.what) + ": " + failure.reason + (advice.empty() ? "" : "; " + advice);
}

// Ports are the outer loop, then IPv4 before IPv6. Ports {9, 7} with both families and no
// addresses give 9/v4, 9/v6, 7/v4, 7/v6. When addresses are given, a family with none of its own
// among them gets no socket.
std::vector<Receiver::Planned> Receiver::plan(const ListenSettings &settings) {
  std::vector<Planned> out;
  for (const int port : settings.ports) {
    for (const bool ipv6 : {false, true}) {
      if (!(ipv6 ? settings.ipv6 : settings.ipv4)) {
        continue;
      }
      for (const Endpoint &address : settings.addresses) {
        if (address.ipv6 == ipv6) {
          out.push_back({port, ipv6, address});
        }
      }
      if (settings.addresses.empty()) {
        out.push_back({port, ipv6, std::nullopt});
      }
    }
  }
  return out;
}

Receiver::~Receiver() {
  for (const Socket &each : sockets_) {
    close_receiving(each.handle);
  }
}

std::optional<ListenFailure> Receiver::open_udp(const Planned &planned) {
  Socket socket;
  socket.ipv6 = planned.ipv6;
  socket.port = planned.port;
  int error = 0;
  // A missing family becomes no_ipv6 so open can pass over it; every other error keeps the
  // system's reason.
  if (!open_receiving(planned.ipv6, kReceiveBuffer, socket.handle, error)) {
    return ListenFailure{fault_of(error) == SocketFault::no_family ? ListenFault::no_ipv6
                                                                   : ListenFault::other,
                         port_text(planned.port, planned.ipv6), reason(error)};
  }
  Endpoint any;
  any.ipv6 = planned.ipv6;
  // With no address given, it binds a default-constructed Endpoint of that family on the planned
  // port.
  const SocketAddress local = socket_address(planned.address.value_or(any), planned.port);
  if (!bind_receiving(socket.handle, local, error)) {
    // It is closed here because it is not yet in sockets_, the only sockets the destructor closes.
    close_receiving(socket.handle);
    ListenFailure failure{ListenFault::other, port_text(planned.port, planned.ipv6), reason(error)};
    switch (fault_of(error)) {
    case SocketFault::in_use:
      failure.fault = ListenFault::port_in_use;
      break;
    case SocketFault::denied:
      // A denial on a port from 1024 up is not about the low-port right, so it gets no advice.
      failure.fault = planned.port < 1024 ? ListenFault::port_needs_right : ListenFault::other;
      break;
    case SocketFault::not_here:
      // The failure names the address only when one was asked for; otherwise it stays keyed to the
      // port.
      if (planned.address) {
        failure.fault = ListenFault::address_not_here;
        failure.what = address_text(*planned.address);
      }
      break;
    case SocketFault::no_family:
    case SocketFault::other:
      break;
    }
    return failure;
  }
  sockets_.push_back(socket);
  return std::nullopt;
}

std::optional<ListenFailure> Receiver::open_frames(unsigned index) {
  Socket socket;
  socket.frames = true;
  // A socket bound to one interface sees that VLAN device's frames directly, so to_arrival keeps
  // them. On every interface, they are dropped in favour of the parent's tagged copies.
  socket.bound = index != 0;
  int error = 0;
  std::string why;
  if (!open_frame_receiving(index, socket.handle, error, why)) {
    // A non-empty `why` means frames cannot be read on this system at all; it is reported without
    // an error code.
    if (!why.empty()) {
      return ListenFailure{ListenFault::no_frames_here, "raw Ethernet frames", why};
    }
    return ListenFailure{fault_of(error) == SocketFault::denied ? ListenFault::frames_need_right
                                                                : ListenFault::other,
                         "raw Ethernet frames", reason(error)};
  }
  sockets_.push_back(socket);
  return std::nullopt;
}

std::optional<ListenFailure> Receiver::open(const ListenSettings &settings) {
  if (std::optional<std::string> failed = start_sockets()) {
    return ListenFailure{ListenFault::other, "Winsock", *failed};
  }
  // kBatch slots of kLargestDatagram bytes (16 × 64 KiB) are allocated once and reused for every
  // read.
  slots_.resize(kBatch);
  for (Received &slot : slots_) {
    slot.bytes.resize(kLargestDatagram);
  }
  for (const Planned &each : plan(settings)) {
    std::optional<ListenFailure> failed = open_udp(each);
    // Any other failure ends open at once; sockets opened before it stay in sockets_ and are
    // closed by the destructor.
    if (failed && failed->fault == ListenFault::no_ipv6 && !settings.ipv6_asked) {
      continue; // a system without IPv6 listens over IPv4
    }
    if (failed) {
      return failed;
    }
  }
  return settings.frames ? open_frames(settings.frame_interface) : std::nullopt;
}

std::uint64_t Receiver::dropped() const {
  std::uint64_t total = 0;
  for (const Socket &each : sockets_) {
    // The system's own count, where it gives one: the drops after the last
    // datagram read are in it too.
    total += std::max<std::uint64_t>(each.dropped, dropped_by_system(each.handle).value_or(0));
  }
  return total;
}

bool Receiver::vlan_device(unsigned index) {
  // The answer is cached because it is asked for every frame, so each interface index reaches
  // is_vlan_device once.
  const auto known = vlan_devices_.find(index);
  if (known != vlan_devices_.end()) {
    return known->second;
  }
  const bool vlan = is_vlan_device(index);
  vlan_devices_.emplace(index, vlan);
  return vlan;
}

bool Receiver::to_arrival(const Socket &socket, Received &received, Arrival &out) {
  out.frame = socket.frames;
  // This is the socket's index, found from its address; it holds because `socket` is always an
  // element of sockets_.
  out.socket = static_cast<std::size_t>(&socket - sockets_.data());
  out.interface_index = received.interface_index;
  out.time = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::nanoseconds(received.time_ns)));
  const unsigned char *bytes = received.bytes.data();
  const std::size_t size = received.size;
  if (!socket.frames) {
    // A datagram is kept whole. Its source is filled only when endpoint_of understands the
    // address; otherwise a default Endpoint with port 0 stays.
    out.bytes.assign(bytes, bytes + size);
    int port = 0;
    if (const std::optional<Endpoint> source = endpoint_of(received.from, port)) {
      out.source = *source;
      out.source_port = port;
    }
    out.destination = received.destination;
    out.destination_port = socket.port;
    return true;
  }
  // What this machine sent itself did not reach it; nor did a frame too
  // short for its header. A VLAN device's frames were shown on its parent,
  // with their tags, unless that device alone is listened on.
  if (received.outgoing || size < kEthernetHeader ||
      (!socket.bound && vlan_device(received.interface_index))) {
    return false;
  }
  // In the header, the destination MAC is bytes 0–5, the source 6–11 and the type 12–13.
  std::copy_n(bytes, out.destination_mac.size(), out.destination_mac.begin());
  std::copy_n(bytes + 6, out.source_mac.size(), out.source_mac.begin());
  // The tag the system took off (the outermost), then those still in the
  // frame, each before the type it carries.
  out.vlans.assign(received.vlans.begin(),
                   received.vlans.begin() + static_cast<std::ptrdiff_t>(received.vlan_count));
  std::size_t header = kEthernetHeader;
  // Each tag left in the frame is 4 bytes: the ID in the low 12 bits of the first two, and the
  // carried type in the next two. For example, 0x8100 at 12, 0x0064 at 14 and 0x0842 at 16 give
  // vlans {100}, with the payload from byte 18.
  for (std::uint16_t type = big_endian16(bytes + 12);
       (type == kTagged || type == kServiceTagged) && size >= header + 4;
       type = big_endian16(bytes + header - 2)) {
    // The tag the system removed counts too, so a frame with three tags in all is dropped.
    if (out.vlans.size() == kMostTags) {
      return false; // deeper than a service provider's tag nests
    }
    out.vlans.push_back(static_cast<std::uint16_t>(big_endian16(bytes + header) & 0x0FFFU));
    header += 4;
  }
  // Only Wake-on-LAN's type is kept; the payload starts right after the last type field.
  if (size < header || big_endian16(bytes + header - 2) != kWakeOnLanType) {
    return false;
  }
  out.bytes.assign(bytes + header, bytes + size);
  return true;
}

bool Receiver::read_socket(std::size_t index) {
  Socket &socket = sockets_[index];
  // The time is taken before the read, so an arrival the system does not timestamp gets a time no
  // later than its real one.
  const std::int64_t start = now_ns();
  const std::size_t count = receive_waiting(socket.handle, socket.frames, slots_);
  std::int64_t last = start;
  for (std::size_t i = 0; i < count; ++i) {
    Received &received = slots_[i];
    if (received.time_ns == 0) {
      received.time_ns = start; // the system does not say: it came before the call
    }
    last = received.time_ns;
    // Only some datagrams carry the system's drop count; the latest one seen replaces the stored
    // count.
    if (received.dropped) {
      socket.dropped = *received.dropped;
    }
    Pending pending;
    pending.time_ns = received.time_ns;
    // The sequence breaks ties between equal times, keeping such arrivals in the order they were
    // read.
    pending.sequence = sequence_++;
    if (to_arrival(socket, received, pending.arrival)) {
      pending_.push_back(std::move(pending));
      // Frames that to_arrival refuses are neither queued nor counted, so they never hold a socket
      // back from being read again.
      ++socket.queued;
    }
  }
  // Everything that came before the call was read, unless the batch filled.
  socket.read_up_to = count < slots_.size() ? start : last;
  return count > 0;
}

bool Receiver::take_earliest(Arrival &out) {
  if (pending_.empty()) {
    return false;
  }
  const auto earlier = [](const Pending &a, const Pending &b) {
    return a.time_ns != b.time_ns ? a.time_ns < b.time_ns : a.sequence < b.sequence;
  };
  // A socket with nothing queued may hold what came before the earliest
  // queued arrival: it is read first. A read brings a socket's horizon to
  // the time of the call, so each is read at most once here.
  for (std::size_t round = 0; round <= sockets_.size(); ++round) {
    const std::int64_t horizon =
        std::min_element(pending_.begin(), pending_.end(), earlier)->time_ns;
    bool read = false;
    for (std::size_t i = 0; i < sockets_.size(); ++i) {
      if (sockets_[i].queued == 0 && sockets_[i].read_up_to < horizon) {
        // read_socket comes first in the expression, so it runs even after an earlier socket
        // already set `read`.
        read = read_socket(i) || read;
      }
    }
    if (!read) {
      break;
    }
  }
  const auto earliest = std::min_element(pending_.begin(), pending_.end(), earlier);
  out = std::move(earliest->arrival);
  // Once its last queued arrival leaves, a socket becomes readable by take_earliest again.
  --sockets_[out.socket].queued;
  *earliest = std::move(pending_.back());
  pending_.pop_back();
  return true;
}

std::vector<Wakeup> Receiver::wakeups() const {
  // Signals first: on Windows a wait names the first handle that is ready.
  std::vector<Wakeup> handles{{request_handle(), false}};
  for (const Socket &each : sockets_) {
    handles.push_back({each.handle.wakes, false});
  }
  handles.insert(handles.end(), watched_.begin(), watched_.end());
  return handles;
}

std::optional<Woken> Receiver::woken_by(const std::vector<bool> &ready, std::size_t *which) {
  // Index 0 is the signals' handle, then one per socket, then the watched handles. A request wins,
  // then a watched handle; only after both are ruled out are the ready sockets read.
  if (ready[0]) {
    return Woken::request; // its request is for the caller to take
  }
  const std::size_t first_watched = 1 + sockets_.size();
  for (std::size_t i = first_watched; i < ready.size(); ++i) {
    if (ready[i]) {
      if (which != nullptr) {
        *which = i - first_watched;
      }
      return Woken::watched;
    }
  }
  for (std::size_t i = 0; i < sockets_.size(); ++i) {
    if (ready[i + 1]) {
      (void)read_socket(i);
    }
  }
  return std::nullopt;
}

Woken Receiver::wait(int ms, Arrival &out, std::size_t *which) {
  const std::optional<Clock::time_point> deadline =
      ms >= 0 ? std::optional<Clock::time_point>(Clock::now() + std::chrono::milliseconds(ms))
              : std::nullopt;
  // The list is rebuilt only after a new watch or a change of the signals' handle, and is
  // otherwise kept between waits.
  if (wakeups_.size() != 1 + sockets_.size() + watched_.size() ||
      wakeups_[0].handle != request_handle()) {
    wakeups_ = wakeups();
  }
  for (;;) {
    if (take_earliest(out)) {
      return Woken::arrival;
    }
    const int left = milliseconds_until(deadline);
    if (!wait_ready(wakeups_, left, ready_)) {
      return Woken::timeout; // the system cannot wait: nothing more will come
    }
    if (const std::optional<Woken> woken = woken_by(ready_, which)) {
      return *woken;
    }
    // Reads that queued something are handed out on the next pass. Reads that queued nothing, with
    // no time left, end the wait.
    if (pending_.empty() && left == 0) {
      return Woken::timeout;
    }
  }
}

bool Receiver::listening(bool ipv6) const {
  // Frame sockets are left out; only UDP sockets of that family count.
  return std::any_of(sockets_.begin(), sockets_.end(),
                     [ipv6](const Socket &each) { return !each.frames && each.ipv6 == ipv6; });
}

std::string describe_listening(const ListenSettings &settings, bool ipv4, bool ipv6,
                               const std::string &frame_interface, const Interfaces &interfaces) {
  // For example, ports {9, 7, 1} give "UDP ports 9, 7 and 1".
  std::string text = settings.ports.size() == 1 ? "UDP port " : "UDP ports ";
  for (std::size_t i = 0; i < settings.ports.size(); ++i) {
    if (i != 0) {
      text += i + 1 == settings.ports.size() ? " and " : ", ";
    }
    text += std::to_string(settings.ports[i]);
  }
  if (!settings.addresses.empty()) {
    text += " on";
    for (std::size_t i = 0; i < settings.addresses.size(); ++i) {
      text += (i == 0 ? " " : ", ") + scoped_text(interfaces, settings.addresses[i]);
    }
  } else {
    // The families named are the `ipv4` and `ipv6` the caller passes, not those in the settings.
    if (ipv4 && ipv6) {
      text += " over IPv4 and IPv6";
    } else {
      text += ipv6 ? " over IPv6" : " over IPv4";
    }
  }
  if (settings.frames) {
    text += ", and raw Ethernet frames of type 0x0842 " + (frame_interface.empty()
                                                               ? std::string("on every interface")
                                                               : "on " + shown(frame_interface));
  }
  return text;
}

} // namespace wol
