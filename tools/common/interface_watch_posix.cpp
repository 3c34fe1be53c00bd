// The interfaces' changes on Linux: a netlink socket in rtnetlink's groups
// of links and of IPv4 and IPv6 addresses. Other POSIX systems cannot tell.
#include "interface_watch.h"

#include <array>
#include <cerrno>
#ifdef __linux__
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#endif
#include <sys/socket.h>
#include <unistd.h>

namespace wol {

InterfaceWatch::~InterfaceWatch() {
  if (handle_ >= 0) {
    (void)::close(static_cast<int>(handle_));
  }
}

std::optional<Wakeup> InterfaceWatch::start() {
#ifdef __linux__
  const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  if (fd < 0) {
    return std::nullopt;
  }
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
  if (::bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0) {
    (void)::close(fd);
    return std::nullopt;
  }
  handle_ = fd;
  return Wakeup{handle_, false};
#else
  return std::nullopt;
#endif
}

bool InterfaceWatch::changed() const {
  if (handle_ < 0) {
    return false;
  }
  bool changed = false;
  std::array<char, 8192> message{};
  for (int reads = 0; reads < 1000; ++reads) { // bounded: the kernel queues little
    const ssize_t got = ::recv(static_cast<int>(handle_), message.data(), message.size(), 0);
    if (got > 0 || (got < 0 && errno == ENOBUFS)) { // ENOBUFS: messages were lost
      changed = true;
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  return changed;
}

} // namespace wol
