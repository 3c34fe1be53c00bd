/*
 * Implements Transport. send routes a frame through the single frame socket and a datagram through
 * a UDP socket for its address family and interface, which is opened on first use through open_for
 * and kept in sockets_. send_all walks the items in order and hands each stretch of consecutive
 * datagrams that share a socket to send_datagrams in one call. The sockets live until destruction,
 * or until close_unused drops those that no kept destination uses. sends_from reads back their
 * local ports, and source_for opens a separate socket only to ask the system which source address
 * it would use.
 */
#include "transport.h"

#include <algorithm>

namespace wol {
namespace {

// Whether `to`'s IPv6 scope already names the interface it leaves by (a
// link-local or multicast address): the system sends it out of that one,
// and needs no option for it (Wine has none for IPv6).
bool scope_decides(const Destination &to) {
  // When the scope id equals the interface index, the address itself steers the datagram, so no
  // interface option is set. Any IPv4 address, and any IPv6 address whose scope differs from the
  // index, still gets the option.
  return to.address.ipv6 && to.address.scope == to.interface_index;
}

// Opens a datagram socket for `to`'s family that can broadcast and sends
// out of `to`'s interface alone when it names one; kNoSocket with the
// reason in `why`.
SocketHandle open_for(const Destination &to, std::string &why) {
  // Called before every socket is opened: on POSIX it does nothing, and on Windows it starts
  // Winsock once.
  if (std::optional<std::string> failed = start_sockets()) {
    why = std::move(*failed);
    return kNoSocket;
  }
  const bool ipv6 = to.address.ipv6;
  int error = 0;
  const SocketHandle handle = open_udp(ipv6, error);
  if (handle == kNoSocket) {
    why = std::string(ipv6 ? "cannot open an IPv6 UDP socket: " : "cannot open a UDP socket: ") +
          reason(error);
    return kNoSocket;
  }
  // Broadcasting is enabled only for IPv4, since IPv6 has none. Each failed option falls through
  // to close the socket, so a caller never gets a socket that lacks its options.
  if (!ipv6 && !allow_broadcast(handle, error)) {
    why = "cannot enable broadcasting: " + reason(error);
  } else if (to.interface_index != 0 && !scope_decides(to) &&
             !bind_to_interface(handle, ipv6, to.interface_index, error)) {
    why = "cannot send out of " + to.interface_name + " alone: " + reason(error);
  } else {
    return handle;
  }
  // Reached only after the socket opened and an option failed, so the handle is closed here
  // instead of leaking.
  close_socket(handle);
  return kNoSocket;
}

} // namespace

// The class can be neither copied nor moved, so no second object closes these same handles.
Transport::~Transport() {
  for (const Socket &each : sockets_) {
    close_socket(each.handle);
  }
  if (frames_ != kNoSocket) {
    close_socket(frames_);
  }
}

// The frame socket is opened once and kept, and later calls return at once. When the platform put
// no text of its own in why, the message is built from the system error plus the privilege hint.
std::optional<std::string> Transport::open_frames() {
  if (frames_ == kNoSocket) {
    int error = 0;
    std::string why;
    frames_ = open_frame_socket(error, why);
    if (frames_ == kNoSocket) {
      return why.empty() ? "cannot open a raw Ethernet socket: " + reason(error) +
                               " (it needs root or CAP_NET_RAW)"
                         : why;
    }
  }
  return std::nullopt;
}

// Reuses the socket already open for the same family and interface index, so every datagram for
// one such pair goes through one socket. Otherwise it opens a socket and records it with port 0,
// since its local port is not yet known.
std::optional<std::string> Transport::socket_for(const Destination &to, SocketHandle &out) {
  for (const Socket &each : sockets_) {
    if (each.ipv6 == to.address.ipv6 && each.interface_index == to.interface_index) {
      out = each.handle;
      return std::nullopt;
    }
  }
  std::string why;
  out = open_for(to, why);
  if (out == kNoSocket) {
    return why;
  }
  sockets_.push_back({to.address.ipv6, to.interface_index, out, 0});
  return std::nullopt;
}

std::optional<std::string> Transport::send(const Destination &to, const unsigned char *bytes,
                                           std::size_t size) {
  long sent = -1;
  int error = 0;
  // A frame leaves by to.interface_index through the one frame socket; a datagram goes through the
  // socket for its family and interface.
  if (to.frame) {
    if (std::optional<std::string> failed = open_frames()) {
      return failed;
    }
    sent = send_frame(frames_, to.interface_index, bytes, size, error);
  } else {
    SocketHandle socket = kNoSocket;
    if (std::optional<std::string> failed = socket_for(to, socket)) {
      return failed;
    }
    sent = send_datagram(socket, socket_address(to.address, to.port), bytes, size, error);
  }
  if (sent < 0) {
    return reason(error);
  }
  // A partial send counts as a failure: 60 of 102 bytes gives "sent 60 of 102 bytes".
  if (static_cast<std::size_t>(sent) != size) {
    return "sent " + std::to_string(sent) + " of " + std::to_string(size) + " bytes";
  }
  return std::nullopt;
}

void Transport::close_unused(const std::vector<Destination> &kept) {
  // A socket is kept when the system routes it (index 0), or when some kept datagram destination
  // shares its family and index. Frames are left out because they never use these sockets.
  const auto used = [&kept](const Socket &socket) {
    return socket.interface_index == 0 ||
           std::any_of(kept.begin(), kept.end(), [&socket](const Destination &each) {
             return !each.frame && each.address.ipv6 == socket.ipv6 &&
                    each.interface_index == socket.interface_index;
           });
  };
  // erase returns the next element, so the iterator moves on by hand only when nothing was erased.
  for (auto each = sockets_.begin(); each != sockets_.end();) {
    if (used(*each)) {
      ++each;
    } else {
      close_socket(each->handle);
      each = sockets_.erase(each);
    }
  }
}

std::vector<std::optional<std::string>> Transport::send_all(const std::vector<Outgoing> &items) {
  // Every entry starts empty, meaning sent; only the branch that tried an item marks it as failed.
  std::vector<std::optional<std::string>> results(items.size());
  std::vector<SocketAddress> to;
  std::vector<const unsigned char *> bytes;
  std::vector<std::size_t> sizes;
  for (std::size_t first = 0; first < items.size();) {
    const Outgoing &head = items[first];
    // Frames go one at a time through send, which opens the frame socket when needed.
    if (head.to->frame) {
      results[first++] = send(*head.to, head.bytes, head.size);
      continue;
    }
    SocketHandle socket = kNoSocket;
    // When no socket can be had, only the head is marked, and the next item starts a run of its
    // own even if it shares the family and interface.
    if (std::optional<std::string> failed = socket_for(*head.to, socket)) {
      results[first++] = std::move(failed);
      continue;
    }
    // The run of datagrams that this socket sends.
    std::size_t end = first;
    to.clear();
    bytes.clear();
    sizes.clear();
    // The run grows while the items are datagrams with the head's family and index; their
    // addresses and ports may differ. For example, IPv4 via 2, IPv4 via 2, then IPv6 via 0 makes a
    // run of two and then a run of one.
    for (; end < items.size() && !items[end].to->frame &&
           items[end].to->address.ipv6 == head.to->address.ipv6 &&
           items[end].to->interface_index == head.to->interface_index;
         ++end) {
      to.push_back(socket_address(items[end].to->address, items[end].to->port));
      bytes.push_back(items[end].bytes);
      sizes.push_back(items[end].size);
    }
    int error = 0;
    const std::size_t sent =
        send_datagrams(socket, to.data(), bytes.data(), sizes.data(), end - first, error);
    // send_datagrams stops at the first datagram not sent whole. In a run of five with sent 2, the
    // third item (first + 2) gets the reason, the first two stay empty, and the fourth item heads
    // the next run. sizes is indexed from the run's start, so sizes[sent] is the failed item's
    // size.
    if (sent < end - first) {
      const std::size_t failed = first + sent;
      results[failed] = error != 0
                            ? reason(error)
                            : "sent only part of its " + std::to_string(sizes[sent]) + " bytes";
      end = failed + 1;
    }
    first = end;
  }
  return results;
}

// A socket's port stays 0 until getsockname reports one, which for these unbound sockets follows
// their first send. Once read, the port is stored so the call is not repeated, and port 0 never
// matches.
bool Transport::sends_from(bool ipv6, int port) {
  for (Socket &each : sockets_) {
    if (each.ipv6 != ipv6) {
      continue;
    }
    if (each.port == 0) { // a socket keeps the port of its first datagram
      if (const std::optional<SocketAddress> local = local_address(each.handle)) {
        (void)endpoint_of(local->storage, each.port);
      }
    }
    if (each.port != 0 && each.port == port) {
      return true;
    }
  }
  return false;
}

// Static: it opens its own socket through open_for, so the interface binding matches a real send,
// and it closes that socket before returning. Connecting a UDP socket sends nothing, but it makes
// the system pick a route and a source address, which getsockname then reads.
std::optional<Endpoint> Transport::source_for(const Destination &to, std::string &error) {
  const SocketHandle handle = open_for(to, error);
  if (handle == kNoSocket) {
    return std::nullopt;
  }
  int code = 0;
  std::optional<Endpoint> source;
  if (!connect_datagram(handle, socket_address(to.address, to.port), code)) {
    error = reason(code);
  } else if (const std::optional<SocketAddress> local = local_address(handle)) {
    int port = 0;
    source = endpoint_of(local->storage, port);
  }
  // A connect that succeeded but yielded no readable local address still gets a reason.
  if (!source && error.empty()) {
    error = "the system names no source address";
  }
  close_socket(handle);
  return source;
}

} // namespace wol
