// The neighbour tables on Linux: one dump of rtnetlink's RTM_GETNEIGH for
// both families, which any user may ask for. Other POSIX systems cannot
// tell (an error says so).
#include "neighbours.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#ifdef __linux__
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#endif
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace wol {
#ifdef __linux__
namespace {

// Enough for any table a host keeps (the kernel's own limit is 1,024 a
// family unless raised); past it the rest are left out.
constexpr std::size_t kMostEntries = 65536;
constexpr int kMostReads = 10000;

NeighbourState state_of(unsigned state) {
  if ((state & NUD_PERMANENT) != 0U) {
    return NeighbourState::permanent;
  }
  if ((state & NUD_REACHABLE) != 0U) {
    return NeighbourState::reachable;
  }
  if ((state & NUD_STALE) != 0U) {
    return NeighbourState::stale;
  }
  if ((state & NUD_DELAY) != 0U) {
    return NeighbourState::delay;
  }
  if ((state & NUD_PROBE) != 0U) {
    return NeighbourState::probe;
  }
  if ((state & NUD_FAILED) != 0U) {
    return NeighbourState::failed;
  }
  if ((state & NUD_INCOMPLETE) != 0U) {
    return NeighbourState::incomplete;
  }
  return NeighbourState::other;
}

// One RTM_NEWNEIGH message's entry, or none for another family or one
// without an address.
std::optional<Neighbour> entry_of(nlmsghdr *header) {
  if (header->nlmsg_len < NLMSG_LENGTH(sizeof(ndmsg))) {
    return std::nullopt;
  }
  ndmsg message{};
  std::memcpy(&message, NLMSG_DATA(header), sizeof message);
  if (message.ndm_family != AF_INET && message.ndm_family != AF_INET6) {
    return std::nullopt;
  }
  Neighbour entry;
  entry.address.ipv6 = message.ndm_family == AF_INET6;
  entry.interface_index = static_cast<unsigned>(message.ndm_ifindex);
  entry.state = state_of(message.ndm_state);
  entry.router = (message.ndm_flags & NTF_ROUTER) != 0U;
  bool has_address = false;
  const std::size_t address_size = entry.address.ipv6 ? 16 : 4;
  int left = static_cast<int>(header->nlmsg_len - NLMSG_LENGTH(sizeof(ndmsg)));
  // The attributes follow the message, aligned.
  auto *first = reinterpret_cast<rtattr *>(static_cast<char *>(NLMSG_DATA(header)) +
                                           NLMSG_ALIGN(sizeof(ndmsg)));
  for (rtattr *attribute = first; RTA_OK(attribute, left); attribute = RTA_NEXT(attribute, left)) {
    const std::size_t size = RTA_PAYLOAD(attribute);
    if (attribute->rta_type == NDA_DST && size == address_size) {
      std::memcpy(entry.address.bytes.data(), RTA_DATA(attribute), size);
      has_address = true;
    } else if (attribute->rta_type == NDA_LLADDR && size == 6) {
      MacBytes mac{};
      std::memcpy(mac.data(), RTA_DATA(attribute), mac.size());
      entry.mac = mac;
    }
  }
  if (!has_address) {
    return std::nullopt;
  }
  if (is_link_local(entry.address)) {
    entry.address.scope = entry.interface_index;
  }
  return entry;
}

class NetlinkSocket {
public:
  NetlinkSocket() : fd_(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {}
  NetlinkSocket(const NetlinkSocket &) = delete;
  NetlinkSocket &operator=(const NetlinkSocket &) = delete;
  ~NetlinkSocket() {
    if (fd_ >= 0) {
      (void)::close(fd_);
    }
  }
  [[nodiscard]] int fd() const { return fd_; }

private:
  int fd_;
};

std::string failure(const char *what) {
  return std::string("cannot read the neighbour tables: ") + what + ": " + std::strerror(errno);
}

// Asks for a dump of both families' tables.
bool ask(int fd) {
  // The kernel answers at once; the bound is for a system that never does.
  timeval wait{};
  wait.tv_sec = 2;
  (void)::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  struct {
    nlmsghdr header;
    ndmsg message;
  } request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = RTM_GETNEIGH;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = 1;
  request.message.ndm_family = AF_UNSPEC;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  return ::sendto(fd, &request, sizeof request, 0, reinterpret_cast<const sockaddr *>(&kernel),
                  sizeof kernel) >= 0;
}

// Takes the entries of one read of the dump; whether the dump has ended
// (with `result.error` set if it failed).
bool take_messages(char *bytes, unsigned size, Neighbours &result) {
  for (auto *header = reinterpret_cast<nlmsghdr *>(bytes); NLMSG_OK(header, size);
       header = NLMSG_NEXT(header, size)) {
    if (header->nlmsg_type == NLMSG_DONE) {
      return true;
    }
    if (header->nlmsg_type == NLMSG_ERROR) {
      nlmsgerr error{};
      if (header->nlmsg_len >= NLMSG_LENGTH(sizeof error)) {
        std::memcpy(&error, NLMSG_DATA(header), sizeof error);
      }
      errno = error.error < 0 ? -error.error : EIO;
      result.error = failure("RTM_GETNEIGH");
      return true;
    }
    if (header->nlmsg_type != RTM_NEWNEIGH || result.list.size() >= kMostEntries) {
      continue;
    }
    if (std::optional<Neighbour> entry = entry_of(header)) {
      result.list.push_back(*entry);
    }
  }
  return false;
}

} // namespace

Neighbours list_neighbours() {
  Neighbours result;
  const NetlinkSocket socket;
  if (socket.fd() < 0) {
    result.error = failure("socket");
    return result;
  }
  if (!ask(socket.fd())) {
    result.error = failure("sendto");
    return result;
  }
  alignas(nlmsghdr) std::array<char, 32768> buffer{};
  for (int reads = 0; reads < kMostReads; ++reads) {
    const ssize_t got = ::recv(socket.fd(), buffer.data(), buffer.size(), 0);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      result.error = failure("recv");
      return result;
    }
    if (take_messages(buffer.data(), static_cast<unsigned>(got), result)) {
      return result;
    }
  }
  result.error = "cannot read the neighbour tables: the answer did not end";
  return result;
}

#else

Neighbours list_neighbours() {
  Neighbours result;
  result.error = "cannot read the neighbour tables: this system has no rtnetlink";
  return result;
}

#endif
} // namespace wol
