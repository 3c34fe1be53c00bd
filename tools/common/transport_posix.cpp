// The socket calls on Linux and other POSIX systems.
#include "socket_calls.h"

#include "magic_packet.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#ifdef __linux__
#include <linux/if_packet.h>
#include <net/ethernet.h>
#endif
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wol {
namespace {

// `fd` closed when this program starts another.
SocketHandle not_inherited(int fd, int &error) {
  // Takes socket()'s raw result: a negative descriptor records errno and yields kNoSocket. Where
  // SOCK_CLOEXEC is missing, the flag cannot be set at creation, so fcntl sets it afterwards.
  if (fd < 0) {
    error = errno;
    return kNoSocket;
  }
#ifndef SOCK_CLOEXEC
  (void)::fcntl(fd, F_SETFD, FD_CLOEXEC);
#endif
  return fd;
}

} // namespace

// POSIX sockets need no start-up, so this never fails.
std::optional<std::string> start_sockets() { return std::nullopt; }

std::string reason(int error) { return std::strerror(error); }

// EAI_SYSTEM means the resolver's code says nothing of its own and errno holds the reason; every
// other result takes its text from gai_strerror.
std::string resolver_reason(int result) {
  return result == EAI_SYSTEM ? reason(errno) : ::gai_strerror(result);
}

// Close-on-exec is asked for in the socket type where the system has it, so the descriptor is
// never inheritable, not even for a moment.
SocketHandle open_udp(bool ipv6, int &error) {
#ifdef SOCK_CLOEXEC
  const int type = SOCK_DGRAM | SOCK_CLOEXEC;
#else
  const int type = SOCK_DGRAM;
#endif
  return not_inherited(::socket(ipv6 ? AF_INET6 : AF_INET, type, IPPROTO_UDP), error);
}

bool allow_broadcast(SocketHandle socket, int &error) {
  const int on = 1;
  if (::setsockopt(descriptor(socket), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
    error = errno;
    return false;
  }
  return true;
}

// The ipv6 flag goes unused here, because both binding options act on the socket whatever its
// family.
bool bind_to_interface(SocketHandle socket, bool /*ipv6*/, unsigned index, int &error) {
#ifdef SO_BINDTOIFINDEX
  const int value = static_cast<int>(index);
  if (::setsockopt(descriptor(socket), SOL_SOCKET, SO_BINDTOIFINDEX, &value, sizeof value) == 0) {
    return true;
  }
  error = errno;
  // Only ENOPROTOOPT, an unknown option, falls through to binding by name; any other refusal is
  // returned as it is.
  if (error != ENOPROTOOPT) {
    return false;
  }
  // Kernels before 5.0, and qemu-user, know the binding only by name.
#endif
#ifdef SO_BINDTODEVICE
  std::array<char, IF_NAMESIZE> name{};
  // The name is looked up from the index at the time of the call, and the length passed leaves out
  // the terminating NUL. A failed lookup or a refused option leaves its reason in errno.
  if (::if_indextoname(index, name.data()) == nullptr ||
      ::setsockopt(descriptor(socket), SOL_SOCKET, SO_BINDTODEVICE, name.data(),
                   static_cast<socklen_t>(std::strlen(name.data()))) != 0) {
    error = errno;
    return false;
  }
  return true;
#else
  (void)socket;
  (void)index;
  // A system with neither option reports the option as unknown.
  error = ENOPROTOOPT;
  return false;
#endif
}

long send_datagram(SocketHandle socket, const SocketAddress &to, const unsigned char *bytes,
                   std::size_t size, int &error) {
  ssize_t sent = -1;
  // A send interrupted by a signal is retried, so EINTR never reaches the caller.
  do {
    sent = ::sendto(descriptor(socket), bytes, size, 0, as_sockaddr(to),
                    static_cast<socklen_t>(to.length));
  } while (sent < 0 && errno == EINTR);
  error = sent < 0 ? errno : 0;
  return static_cast<long>(sent);
}

std::size_t send_datagrams(SocketHandle socket, const SocketAddress *to,
                           const unsigned char *const *bytes, const std::size_t *sizes,
                           std::size_t count, int &error) {
  error = 0;
#ifdef __linux__
  // sendmmsg gets at most kAtOnce messages per call: 150 datagrams go as 64, 64 and 22. A call
  // that sends fewer than asked leaves the rest for the next pass.
  constexpr std::size_t kAtOnce = 64;
  std::size_t done = 0;
  while (done < count) {
    const std::size_t now = std::min(kAtOnce, count - done);
    // The arrays are filled afresh for each batch. Each message gets one iovec that points at the
    // caller's bytes without copying them.
    std::array<mmsghdr, kAtOnce> messages{};
    std::array<iovec, kAtOnce> parts{};
    for (std::size_t i = 0; i < now; ++i) {
      // sendmmsg takes the bytes and addresses as not const; it writes neither.
      parts[i] = {const_cast<unsigned char *>(bytes[done + i]), sizes[done + i]};
      messages[i].msg_hdr.msg_name = const_cast<sockaddr_storage *>(&to[done + i].storage);
      messages[i].msg_hdr.msg_namelen = static_cast<socklen_t>(to[done + i].length);
      messages[i].msg_hdr.msg_iov = &parts[i];
      messages[i].msg_hdr.msg_iovlen = 1;
    }
    int sent = -1;
    do {
      sent = ::sendmmsg(descriptor(socket), messages.data(), static_cast<unsigned>(now), 0);
    } while (sent < 0 && errno == EINTR);
    // No progress is possible here. A negative result carries errno, while zero sent leaves error
    // at 0 so the caller reports a partial send.
    if (sent <= 0) {
      error = sent < 0 ? errno : 0;
      return done;
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(sent); ++i) {
      // msg_len is how much the kernel took of each message. A shorter count ends the send there
      // with error 0 and returns that datagram's index.
      if (messages[i].msg_len != sizes[done + i]) {
        return done + i; // sent short
      }
    }
    done += static_cast<std::size_t>(sent);
  }
  return done;
#else
  // Without sendmmsg, each datagram gets one sendto. The first that fails or falls short ends the
  // loop, its index is returned, and send_datagram has already set error.
  for (std::size_t i = 0; i < count; ++i) {
    if (send_datagram(socket, to[i], bytes[i], sizes[i], error) != static_cast<long>(sizes[i])) {
      return i;
    }
  }
  return count;
#endif
}

bool connect_datagram(SocketHandle socket, const SocketAddress &to, int &error) {
  if (::connect(descriptor(socket), as_sockaddr(to), static_cast<socklen_t>(to.length)) != 0) {
    error = errno;
    return false;
  }
  return true;
}

std::optional<SocketAddress> local_address(SocketHandle socket) {
  SocketAddress local;
  // getsockname writes back the size it used, and that becomes the address length.
  auto size = static_cast<socklen_t>(sizeof local.storage);
  if (::getsockname(descriptor(socket), reinterpret_cast<sockaddr *>(&local.storage), &size) != 0) {
    return std::nullopt;
  }
  local.length = static_cast<int>(size);
  return local;
}

void close_socket(SocketHandle socket) { (void)::close(descriptor(socket)); }

// On other systems why carries fixed text and error stays 0, so open_frames reports why rather
// than a system reason.
SocketHandle open_frame_socket(int &error, std::string &why) {
#ifdef __linux__
  (void)why;
  // SOCK_DGRAM: the kernel writes the Ethernet header, with the
  // interface's own MAC as the source.
  return not_inherited(::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(kWakeOnLanType)),
                       error);
#else
  error = 0;
  why = "raw Ethernet frames are sent on Linux only";
  return kNoSocket;
#endif
}

long send_frame(SocketHandle socket, unsigned index, const unsigned char *bytes, std::size_t size,
                int &error) {
#ifdef __linux__
  // The destination names the interface by index and the all-ones broadcast link address. A
  // SOCK_DGRAM packet socket builds the Ethernet header from these and from kWakeOnLanType.
  sockaddr_ll to{};
  to.sll_family = AF_PACKET;
  to.sll_protocol = htons(kWakeOnLanType);
  to.sll_ifindex = static_cast<int>(index);
  to.sll_halen = ETH_ALEN;
  std::memset(to.sll_addr, 0xFF, ETH_ALEN);
  ssize_t sent = -1;
  do {
    sent = ::sendto(descriptor(socket), bytes, size, 0, reinterpret_cast<const sockaddr *>(&to),
                    sizeof to);
  } while (sent < 0 && errno == EINTR);
  error = sent < 0 ? errno : 0;
  return static_cast<long>(sent);
#else
  (void)socket;
  (void)index;
  (void)bytes;
  (void)size;
  error = ENOTSUP;
  return -1;
#endif
}

// ms splits into seconds and nanoseconds, so 1500 gives 1 s and 500000000 ns. nanosleep writes the
// time still left into left, so after a signal the loop sleeps only the rest.
void sleep_ms(int ms) {
  timespec left{};
  left.tv_sec = ms / 1000;
  left.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// Reads errno, so it must run before any other call can change it.
std::string last_socket_error() { return reason(errno); }

} // namespace wol
