// The receiver's system calls on Linux and other POSIX systems: UDP sockets
// that report each datagram's destination (IP_PKTINFO, IPV6_RECVPKTINFO),
// the drops before it (SO_RXQ_OVFL) and its time (SO_TIMESTAMPNS), read many
// at a time (recvmmsg); on Linux a packet socket for raw frames, tagged ones
// too (a filter in the kernel, the tag the kernel took off in PACKET_AUXDATA);
// and poll().
#include "receive_calls.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#ifdef __linux__
#include <linux/filter.h>
#include <linux/if_packet.h>
#include <linux/sock_diag.h>
#include <net/ethernet.h>
#endif
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wol {
namespace {

// The most datagrams one receive_waiting call reads: it takes min(slots.size(), 64), so a caller
// with more slots still gets at most 64 filled.
constexpr std::size_t kMostAtOnce = 64;
// Control bytes given to each datagram, shared by every message read_control walks: destination,
// drops, time and, on packet sockets, auxdata.
constexpr std::size_t kControlRoom = 256;

// What a batch's receive call reads into, kept from call to call, so that
// a call sets only what it uses: the system fills the control messages'
// room, and it need not be cleared.
#ifdef __linux__
using Message = mmsghdr;
#else
using Message = msghdr;
#endif
// Index i of each array belongs to one datagram: messages[i] points at parts[i], which points at
// slot i's bytes, and at controls[i].
struct Batch {
  std::array<iovec, kMostAtOnce> parts;
  std::array<std::array<unsigned char, kControlRoom>, kMostAtOnce> controls;
  std::array<Message, kMostAtOnce> messages;
};
// One per thread, so two threads receiving at once each fill their own messages and buffers.
thread_local Batch batch;

// Turns an integer option on and ignores failure: a system without the option still gives a
// working socket, whose datagrams then lack that control message.
void set_option(int fd, int level, int name) {
  const int on = 1;
  (void)::setsockopt(fd, level, name, &on, sizeof on);
}

// The time, destination, interface and drops a datagram's control messages
// tell.
void read_control(msghdr &message, Received &out) {
  // CMSG_NXTHDR stops at msg_controllen, which the receive call set to the bytes it wrote, so only
  // messages this datagram carried are read.
  for (cmsghdr *control = CMSG_FIRSTHDR(&message); control != nullptr;
       control = CMSG_NXTHDR(&message, control)) {
    const unsigned char *data = CMSG_DATA(control);
    if (control->cmsg_level == IPPROTO_IP && control->cmsg_type == IP_PKTINFO) {
      in_pktinfo info{};
      // CMSG_DATA need not be aligned for the struct, so each payload is copied out rather than
      // cast.
      std::memcpy(&info, data, sizeof info);
      Endpoint to;
      std::memcpy(to.bytes.data(), &info.ipi_addr, sizeof info.ipi_addr);
      out.destination = to;
      out.interface_index = static_cast<unsigned>(info.ipi_ifindex);
    } else if (control->cmsg_level == IPPROTO_IPV6 && control->cmsg_type == IPV6_PKTINFO) {
      in6_pktinfo info{};
      std::memcpy(&info, data, sizeof info);
      Endpoint to;
      to.ipv6 = true;
      std::memcpy(to.bytes.data(), &info.ipi6_addr, sizeof info.ipi6_addr);
      out.destination = to;
      out.interface_index = info.ipi6_ifindex;
    } else if (control->cmsg_level != SOL_SOCKET) {
#ifdef __linux__
      // Arrives only on a packet socket from open_frame_receiving, which turns PACKET_AUXDATA on.
      if (control->cmsg_level == SOL_PACKET && control->cmsg_type == PACKET_AUXDATA) {
        tpacket_auxdata aux{};
        std::memcpy(&aux, data, sizeof aux);
        // The tag counts when the kernel marks it valid or left a nonzero tag control value.
        if ((aux.tp_status & TP_STATUS_VLAN_VALID) != 0 || aux.tp_vlan_tci != 0) {
          // Keeps the low 12 bits, the VLAN ID, dropping priority and DEI: a TCI of 0x2064 gives
          // 0x064, VLAN 100.
          out.vlans[0] = static_cast<std::uint16_t>(aux.tp_vlan_tci & 0x0FFFU);
          out.vlan_count = 1;
        }
      }
#endif
#ifdef SO_RXQ_OVFL
    } else if (control->cmsg_type == SO_RXQ_OVFL) {
      // Reached only at level SOL_SOCKET, every other level having taken an earlier branch; the
      // payload is the socket's running count of drops, 32 bits.
      std::uint32_t dropped = 0;
      std::memcpy(&dropped, data, sizeof dropped);
      out.dropped = dropped;
#endif
#ifdef SCM_TIMESTAMPNS
    } else if (control->cmsg_type == SCM_TIMESTAMPNS) {
      timespec when{};
      std::memcpy(&when, data, sizeof when);
      // Seconds and nanoseconds become one count of nanoseconds: 2 s and 500 ns give 2000000500.
      out.time_ns = static_cast<std::int64_t>(when.tv_sec) * 1000000000 + when.tv_nsec;
#endif
    }
  }
}

// A frame's interface and whether this machine sent it, from its source.
void read_link(const sockaddr_storage &from, Received &out) {
#ifdef __linux__
  // On a packet socket the source the kernel wrote is a sockaddr_ll, copied out of the larger
  // storage.
  sockaddr_ll link{};
  std::memcpy(&link, &from, sizeof link);
  out.interface_index = static_cast<unsigned>(link.sll_ifindex);
  // A packet socket also sees frames this machine sends; PACKET_OUTGOING marks those.
  out.outgoing = link.sll_pkttype == PACKET_OUTGOING;
#else
  (void)from;
  (void)out;
#endif
}

} // namespace

// EACCES and EPERM both count as denied; every code not listed is other.
SocketFault fault_of(int error) {
  switch (error) {
  case EADDRINUSE:
    return SocketFault::in_use;
  case EACCES:
  case EPERM:
    return SocketFault::denied;
  case EADDRNOTAVAIL:
    return SocketFault::not_here;
  case EAFNOSUPPORT:
    return SocketFault::no_family;
  default:
    return SocketFault::other;
  }
}

// Only socket() failing fails the call; the options are best effort. The one nonblocking
// descriptor is both the socket and what wait_ready polls.
bool open_receiving(bool ipv6, int buffer, ReceivingSocket &out, int &error) {
  const int fd =
      ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_UDP);
  if (fd < 0) {
    error = errno;
    return false;
  }
  if (ipv6) {
    // Keeps this IPv6 socket to IPv6 traffic, so an IPv4 socket can hold the same port.
    set_option(fd, IPPROTO_IPV6, IPV6_V6ONLY);
    set_option(fd, IPPROTO_IPV6, IPV6_RECVPKTINFO);
  } else {
    set_option(fd, IPPROTO_IP, IP_PKTINFO);
  }
#ifdef SO_RXQ_OVFL
  set_option(fd, SOL_SOCKET, SO_RXQ_OVFL);
#endif
#ifdef SO_TIMESTAMPNS
  set_option(fd, SOL_SOCKET, SO_TIMESTAMPNS);
#endif
  (void)::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  out.socket = fd;
  out.wakes = fd;
  return true;
}

bool bind_receiving(const ReceivingSocket &socket, const SocketAddress &local, int &error) {
  if (::bind(descriptor(socket.socket), as_sockaddr(local), static_cast<socklen_t>(local.length)) !=
      0) {
    error = errno;
    return false;
  }
  return true;
}

// wakes is the same descriptor as socket, so closing the socket alone releases both.
void close_receiving(const ReceivingSocket &socket) {
  if (socket.socket != kNoSocket) {
    (void)::close(descriptor(socket.socket));
  }
}

// Elsewhere it fails with error 0 and the reason in why, so the caller can tell an unsupported
// system from a failed call.
bool open_frame_receiving(unsigned index, ReceivingSocket &out, int &error, std::string &why) {
#ifdef __linux__
  (void)why;
  // No protocol until the filter is in place, so that nothing else queues.
  const int fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    error = errno;
    return false;
  }
  // Wake-on-LAN's type, or one or two tags and then that type (the kernel
  // takes the outermost tag off before this sees the frame).
  std::array<sock_filter, 8> code = {{
      BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 12),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0x0842, 4, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0x8100, 1, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0x88A8, 0, 3),
      BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 16),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0x0842, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, 0x40000),
      BPF_STMT(BPF_RET | BPF_K, 0),
  }};
  const sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
  sockaddr_ll local{};
  local.sll_family = AF_PACKET;
  // Binding with ETH_P_ALL starts delivery; the filter is already attached, as setsockopt runs
  // first in the condition below.
  local.sll_protocol = htons(ETH_P_ALL);
  local.sll_ifindex = static_cast<int>(index);
  // The || stops at the first failure, so bind is skipped when the filter fails; either way the
  // descriptor is closed and errno reported.
  if (::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0 ||
      ::bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0) {
    error = errno;
    (void)::close(fd);
    return false;
  }
  // The kernel has already removed the outer tag from the frame, so this option is how
  // read_control learns it.
  set_option(fd, SOL_PACKET, PACKET_AUXDATA);
#ifdef SO_RXQ_OVFL
  set_option(fd, SOL_SOCKET, SO_RXQ_OVFL);
#endif
  set_option(fd, SOL_SOCKET, SO_TIMESTAMPNS);
  out.socket = fd;
  out.wakes = fd;
  return true;
#else
  (void)index;
  (void)out;
  error = 0;
  why = "this system gives them to no program";
  return false;
#endif
}

// Reads without blocking into the first min(slots.size(), 64) slots and returns how many it
// filled; nothing waiting and an error both give 0.
std::size_t receive_waiting(const ReceivingSocket &socket, bool frames,
                            std::vector<Received> &slots) {
  const std::size_t count = std::min(slots.size(), kMostAtOnce);
  auto &parts = batch.parts;
  auto &controls = batch.controls;
  auto &messages = batch.messages;
  for (std::size_t i = 0; i < count; ++i) {
    Received &slot = slots[i];
    forget(slot);
    parts[i] = {slot.bytes.data(), slot.bytes.size()};
#ifdef __linux__
    msghdr &message = messages[i].msg_hdr;
    messages[i].msg_len = 0;
#else
    msghdr &message = messages[i];
#endif
    // Zeroing clears msg_flags and whatever an earlier call left in this thread's reused message.
    message = msghdr{};
    message.msg_name = &slot.from;
    // Set again each call because the system shortens msg_namelen, and likewise msg_controllen, to
    // what it wrote.
    message.msg_namelen = sizeof slot.from;
    message.msg_iov = &parts[i];
    message.msg_iovlen = 1;
    message.msg_control = controls[i].data();
    message.msg_controllen = kControlRoom;
  }
  std::size_t got = 0;
#ifdef __linux__
  int read = -1;
  // A signal before any datagram is read interrupts the call, which is then simply repeated.
  do {
    read = ::recvmmsg(descriptor(socket.socket), messages.data(), static_cast<unsigned>(count),
                      MSG_DONTWAIT, nullptr);
  } while (read < 0 && errno == EINTR);
  // A negative result, including EAGAIN when nothing waits, counts as zero datagrams.
  got = read > 0 ? static_cast<std::size_t>(read) : 0;
  for (std::size_t i = 0; i < got; ++i) {
    // Capped so size never exceeds the slot's buffer, whatever msg_len reports.
    slots[i].size = std::min<std::size_t>(messages[i].msg_len, slots[i].bytes.size());
    read_control(messages[i].msg_hdr, slots[i]);
  }
#else
  // Without recvmmsg, one recvmsg each, stopping at the first failure, EAGAIN once the queue is
  // empty.
  for (; got < count; ++got) {
    ssize_t read = -1;
    do {
      read = ::recvmsg(descriptor(socket.socket), &messages[got], MSG_DONTWAIT);
    } while (read < 0 && errno == EINTR);
    if (read < 0) {
      break;
    }
    slots[got].size = static_cast<std::size_t>(read);
    read_control(messages[got], slots[got]);
  }
#endif
  // Only a packet socket's source is a sockaddr_ll; a UDP source is an IP address that read_link
  // would misread.
  if (frames) {
    for (std::size_t i = 0; i < got; ++i) {
      read_link(slots[i].from, slots[i]);
    }
  }
  return got;
}

std::optional<std::uint64_t> dropped_by_system(const ReceivingSocket &socket) {
#if defined(__linux__) && defined(SO_MEMINFO)
  std::array<std::uint32_t, SK_MEMINFO_VARS> memory{};
  auto size = static_cast<socklen_t>(sizeof memory);
  if (::getsockopt(descriptor(socket.socket), SOL_SOCKET, SO_MEMINFO, memory.data(), &size) == 0 &&
      size > SK_MEMINFO_DROPS * sizeof(std::uint32_t)) {
    return memory[SK_MEMINFO_DROPS];
  }
#else
  (void)socket;
#endif
  return std::nullopt;
}

// ready[i] answers watched[i]; a negative ms waits without limit. Returns false only when poll
// fails for a reason other than a signal.
bool wait_ready(const std::vector<Wakeup> &watched, int ms, std::vector<bool> &ready) {
  std::vector<pollfd> polled;
  polled.reserve(watched.size());
  for (const Wakeup &each : watched) {
    // An output's end reports only that its reader went (POLLERR).
    polled.push_back(
        {static_cast<int>(each.handle), static_cast<short>(each.output ? 0 : POLLIN), 0});
  }
  ready.assign(watched.size(), false);
  const int count = ::poll(polled.data(), polled.size(), ms);
  if (count < 0) {
    return errno == EINTR; // a signal: its request is read by the next wait
  }
  for (std::size_t i = 0; i < polled.size(); ++i) {
    // poll skips negative descriptors and leaves their revents 0; the check keeps them false.
    ready[i] = polled[i].fd >= 0 && polled[i].revents != 0;
  }
  return true;
}

// Index 0, an unknown index or an unreadable uevent file all give false.
bool is_vlan_device(unsigned index) {
#ifdef __linux__
  std::array<char, IF_NAMESIZE> name{};
  if (index == 0 || ::if_indextoname(index, name.data()) == nullptr) {
    return false;
  }
  std::ifstream uevent(std::string("/sys/class/net/") + name.data() + "/uevent");
  std::string line;
  while (std::getline(uevent, line)) {
    if (line == "DEVTYPE=vlan") {
      return true;
    }
  }
  return false;
#else
  (void)index;
  return false;
#endif
}

} // namespace wol
