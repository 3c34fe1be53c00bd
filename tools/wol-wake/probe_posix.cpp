// The probe's system calls on Linux and other POSIX systems.
#include "probe.h"

#include "socket_address.h"
#include "socket_calls.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wol::wake {
namespace {

// Waits for `events` on `fd` for at most `ms`; false on a timeout.
bool ready(int fd, short events, int ms) {
  // Polls the one descriptor for the given events.
  pollfd one{fd, events, 0};
  int result = 0;
  // A signal restarts the poll with the full `ms` again, not the time that was left.
  do {
    result = ::poll(&one, 1, ms);
  } while (result < 0 && errno == EINTR);
  // Zero (a timeout) and any error other than EINTR both return false.
  return result > 0;
}

} // namespace

// Closes any connection still being made, then the ICMP socket.
Prober::~Prober() {
  drop();
  if (icmp_ >= 0) {
    (void)::close(icmp_);
  }
}

std::optional<std::string> Prober::open() {
  // A TCP question opens its socket in each ask(), so nothing is needed up front.
  if (port_ != 0) {
    return std::nullopt;
  }
  const int family = host_.ipv6 ? AF_INET6 : AF_INET;
  const int protocol =
      host_.ipv6 ? static_cast<int>(IPPROTO_ICMPV6) : static_cast<int>(IPPROTO_ICMP);
  // Tries the unprivileged datagram ICMP socket first; its errno is saved because the raw attempt
  // overwrites it, and the message reports the datagram error.
  int fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, protocol);
  const int datagram_error = errno;
  if (fd < 0) {
    fd = ::socket(family, SOCK_RAW | SOCK_CLOEXEC, protocol);
    // raw_ is set before the raw socket is known to have opened; when it fails, open() returns an
    // error anyway.
    raw_ = true;
  }
  if (fd < 0) {
    return std::string("cannot send ICMP echo requests: ") + std::strerror(datagram_error) +
           " (net.ipv4.ping_group_range leaves this user out, and a raw socket needs root "
           "or CAP_NET_RAW); give --up HOST:PORT to wait for a TCP port instead";
  }
  icmp_ = fd;
  // The process ID cut to 16 bits; listen() matches it only on raw sockets.
  identifier_ = static_cast<std::uint16_t>(::getpid());
  return std::nullopt;
}

std::optional<std::string> Prober::ask() {
  const SocketAddress to = socket_address(host_, port_);
  if (port_ != 0) {
    // Non-blocking, so connect returns EINPROGRESS while the handshake runs and listen() polls for
    // its outcome.
    const int fd = ::socket(host_.ipv6 ? AF_INET6 : AF_INET,
                            SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
    if (fd < 0) {
      return std::strerror(errno);
    }
    if (::connect(fd, as_sockaddr(to), static_cast<socklen_t>(to.length)) != 0 &&
        errno != EINPROGRESS) {
      const int error = errno;
      (void)::close(fd);
      return std::strerror(error);
    }
    tcp_ = fd;
    return std::nullopt;
  }
  // Pre-incremented, so the first request is 1, matching first_sequence_. Replies to any request
  // sent so far, first_sequence_ to sequence_, still count.
  const auto request = echo_request(host_.ipv6, identifier_, ++sequence_);
  if (::sendto(icmp_, request.data(), request.size(), 0, as_sockaddr(to),
               static_cast<socklen_t>(to.length)) < 0) {
    return std::strerror(errno);
  }
  return std::nullopt;
}

Prober::Heard Prober::listen(int ms, std::string &failure) {
  if (port_ != 0) {
    // Writability means the connect settled; SO_ERROR then tells whether it was made (0) or
    // failed.
    if (!ready(descriptor(tcp_), POLLOUT, ms)) {
      return Heard::nothing;
    }
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(descriptor(tcp_), SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
      error = errno;
    }
    if (error == 0) {
      return Heard::answer;
    }
    failure = std::strerror(error);
    return Heard::failure;
  }
  // The time left is recomputed from a fixed stop after each packet, so other traffic cannot
  // stretch the wait; a negative remainder or a poll timeout ends the loop.
  const Clock::time_point stop = Clock::now() + milliseconds(ms);
  for (int left = ms; left >= 0 && ready(icmp_, POLLIN, left);
       left = static_cast<int>(
           std::chrono::duration_cast<milliseconds>(stop - Clock::now()).count())) {
    unsigned char reply[1500];
    sockaddr_storage from{};
    socklen_t from_length = sizeof from;
    const ssize_t got = ::recvfrom(icmp_, reply, sizeof reply, 0,
                                   reinterpret_cast<sockaddr *>(&from), &from_length);
    int port = 0;
    const std::optional<Endpoint> sender = endpoint_of(from, port);
    // Counts only a reply read from the host's own address that is an echo reply to one of this
    // probe's requests.
    if (got > 0 && sender && same_address(*sender, host_) &&
        is_echo_reply(reply, static_cast<std::size_t>(got), host_.ipv6, raw_, identifier_,
                      first_sequence_, sequence_)) {
      return Heard::answer;
    }
  }
  return Heard::nothing;
}

void Prober::drop() {
  // Only the TCP connection is dropped; the ICMP socket stays open across questions.
  if (tcp_ >= 0) {
    (void)::close(descriptor(tcp_));
    tcp_ = -1;
  }
}

} // namespace wol::wake
