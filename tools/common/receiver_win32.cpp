// The receiver's system calls on Windows: Winsock 2 UDP sockets that report
// each datagram's destination (IP_PKTINFO, IPV6_PKTINFO through
// WSARecvMsg), each with an event (WSAEventSelect), and a wait on those
// events and the program's others. Windows gives raw Ethernet frames to no
// program without a capture driver (Npcap).
#include "receive_calls.h"

#include "handles_win32.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <mswsock.h>

#include <algorithm>
#include <cstring>

namespace wol {
namespace {

constexpr std::size_t kControlRoom = 256;

void set_option(SOCKET s, int level, int name) {
  const DWORD on = 1;
  (void)setsockopt(s, level, name, reinterpret_cast<const char *>(&on), sizeof on);
}

// WSARecvMsg, which Winsock gives through a socket; the same for every one.
LPFN_WSARECVMSG receive_message(SOCKET s) {
  static LPFN_WSARECVMSG function = nullptr;
  if (function == nullptr) {
    GUID guid = WSAID_WSARECVMSG;
    DWORD size = 0;
    (void)WSAIoctl(s, SIO_GET_EXTENSION_FUNCTION_POINTER, &guid, sizeof guid,
                   static_cast<void *>(&function), sizeof function, &size, nullptr, nullptr);
  }
  return function;
}

void read_control(WSAMSG &message, Received &out) {
  for (WSACMSGHDR *control = WSA_CMSG_FIRSTHDR(&message); control != nullptr;
       control = WSA_CMSG_NXTHDR(&message, control)) {
    if (control->cmsg_level == IPPROTO_IP && control->cmsg_type == IP_PKTINFO) {
      IN_PKTINFO info{};
      std::memcpy(&info, WSA_CMSG_DATA(control), sizeof info);
      Endpoint to;
      std::memcpy(to.bytes.data(), &info.ipi_addr, sizeof info.ipi_addr);
      out.destination = to;
      out.interface_index = info.ipi_ifindex;
    } else if (control->cmsg_level == IPPROTO_IPV6 && control->cmsg_type == IPV6_PKTINFO) {
      IN6_PKTINFO info{};
      std::memcpy(&info, WSA_CMSG_DATA(control), sizeof info);
      Endpoint to;
      to.ipv6 = true;
      std::memcpy(to.bytes.data(), &info.ipi6_addr, sizeof info.ipi6_addr);
      out.destination = to;
      out.interface_index = info.ipi6_ifindex;
    }
  }
}

} // namespace

SocketFault fault_of(int error) {
  switch (error) {
  case WSAEADDRINUSE:
    return SocketFault::in_use;
  case WSAEACCES:
    return SocketFault::denied;
  case WSAEADDRNOTAVAIL:
    return SocketFault::not_here;
  case WSAEAFNOSUPPORT:
    return SocketFault::no_family;
  default:
    return SocketFault::other;
  }
}

bool open_receiving(bool ipv6, int buffer, ReceivingSocket &out, int &error) {
  const SOCKET s = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) {
    error = WSAGetLastError();
    return false;
  }
  if (ipv6) {
    set_option(s, IPPROTO_IPV6, IPV6_V6ONLY);
    set_option(s, IPPROTO_IPV6, IPV6_PKTINFO);
  } else {
    set_option(s, IPPROTO_IP, IP_PKTINFO);
  }
  (void)setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char *>(&buffer),
                   sizeof buffer);
  WSAEVENT event = WSACreateEvent();
  // Also makes the socket one that does not wait.
  if (event == WSA_INVALID_EVENT || WSAEventSelect(s, event, FD_READ) != 0 ||
      receive_message(s) == nullptr) {
    error = WSAGetLastError();
    if (event != WSA_INVALID_EVENT) {
      (void)WSACloseEvent(event);
    }
    (void)closesocket(s);
    return false;
  }
  out.socket = static_cast<SocketHandle>(s);
  out.wakes = reinterpret_cast<std::intptr_t>(event);
  return true;
}

bool bind_receiving(const ReceivingSocket &socket, const SocketAddress &local, int &error) {
  if (bind(as_socket(socket.socket), as_sockaddr(local), local.length) != 0) {
    error = WSAGetLastError();
    return false;
  }
  return true;
}

void close_receiving(const ReceivingSocket &socket) {
  if (socket.socket != kNoSocket) {
    (void)closesocket(as_socket(socket.socket));
  }
  if (socket.wakes != -1) {
    (void)WSACloseEvent(as_handle(socket.wakes));
  }
}

bool open_frame_receiving(unsigned /*index*/, ReceivingSocket & /*out*/, int &error,
                          std::string &why) {
  error = 0;
  why = "Windows gives them to no program without a capture driver";
  return false;
}

std::size_t receive_waiting(const ReceivingSocket &socket, bool /*frames*/,
                            std::vector<Received> &slots) {
  const SOCKET s = as_socket(socket.socket);
  // Reset first: a datagram that comes after the last read sets it again.
  (void)WSAResetEvent(as_handle(socket.wakes));
  auto *const receive = receive_message(s); // a pointer to WSARecvMsg
  // One at a time: Windows does not say when a datagram came, so the
  // receiver orders them by when they were read, and reading one socket's
  // many at once would put them all before another's.
  std::size_t got = 0;
  for (; got < std::min<std::size_t>(slots.size(), 1); ++got) {
    Received &slot = slots[got];
    forget(slot);
    WSABUF part{static_cast<ULONG>(slot.bytes.size()), reinterpret_cast<char *>(slot.bytes.data())};
    alignas(WSACMSGHDR) char control[kControlRoom];
    WSAMSG message{};
    message.name = reinterpret_cast<sockaddr *>(&slot.from);
    message.namelen = sizeof slot.from;
    message.lpBuffers = &part;
    message.dwBufferCount = 1;
    message.Control.buf = control;
    message.Control.len = sizeof control;
    DWORD size = 0;
    if (receive(s, &message, &size, nullptr, nullptr) != 0) {
      if (WSAGetLastError() == WSAEMSGSIZE) {
        slot.size = slot.bytes.size(); // too large: what fitted
        read_control(message, slot);
        continue;
      }
      break; // nothing waits (WSAEWOULDBLOCK)
    }
    slot.size = size;
    read_control(message, slot);
  }
  return got;
}

std::optional<std::uint64_t> dropped_by_system(const ReceivingSocket & /*socket*/) {
  return std::nullopt;
}

bool wait_ready(const std::vector<Wakeup> &watched, int ms, std::vector<bool> &ready) {
  std::vector<HANDLE> handles;
  std::vector<std::size_t> places;
  for (std::size_t i = 0; i < watched.size(); ++i) {
    if (watched[i].handle != -1 && !watched[i].output) { // Windows tells of no reader going
      handles.push_back(as_handle(watched[i].handle));
      places.push_back(i);
    }
  }
  ready.assign(watched.size(), false);
  if (handles.empty()) {
    Sleep(ms < 0 ? INFINITE : static_cast<DWORD>(ms));
    return true;
  }
  const DWORD woken = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(),
                                             FALSE, ms < 0 ? INFINITE : static_cast<DWORD>(ms));
  if (woken == WAIT_FAILED) {
    return false;
  }
  if (woken == WAIT_TIMEOUT) {
    return true;
  }
  // The wait names the first; the others that are ready too.
  for (std::size_t i = 0; i < handles.size(); ++i) {
    ready[places[i]] = WaitForSingleObject(handles[i], 0) == WAIT_OBJECT_0;
  }
  return true;
}

bool is_vlan_device(unsigned /*index*/) { return false; }

} // namespace wol
