// The socket calls on Windows: Winsock 2, started once for the run.
#include "socket_calls.h"

#include "handles_win32.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace wol {
namespace {

// Windows' own texts for the errors a send or a probe meets most, for
// systems whose message table lacks them (Wine's).
const char *known_reason(DWORD error) {
  // A fallback: reason uses these texts only when FormatMessage yields nothing, and any other code
  // returns nullptr so that a numbered message is used instead.
  switch (error) {
  case WSAEACCES:
    return "An attempt was made to access a socket in a way forbidden by its access permissions";
  case WSAEADDRINUSE:
    return "Only one usage of each socket address (protocol/network address/port) is normally "
           "permitted";
  case WSAEADDRNOTAVAIL:
    return "The requested address is not valid in its context";
  case WSAENETDOWN:
    return "A socket operation encountered a dead network";
  case WSAENETUNREACH:
    return "A socket operation was attempted to an unreachable network";
  case WSAENOBUFS:
    return "An operation on a socket could not be performed because the system lacked "
           "sufficient buffer space or because a queue was full";
  case WSAEHOSTUNREACH:
    return "A socket operation was attempted to an unreachable host";
  case WSAECONNREFUSED:
    return "No connection could be made because the target machine actively refused it";
  case WSAETIMEDOUT:
    return "A connection attempt failed because the connected party did not properly respond "
           "after a period of time, or established connection failed because connected host has "
           "failed to respond";
  case WSAHOST_NOT_FOUND:
    return "No such host is known";
  case WSATRY_AGAIN:
    return "This is usually a temporary error during hostname resolution and means that the "
           "local server did not receive a response from an authoritative server";
  case WSANO_DATA:
    return "The requested name is valid, but no data of the requested type was found";
  default:
    return nullptr;
  }
}

// Winsock, started by the first socket or name and never shut down: the
// process ends soon after.
bool g_winsock_started = false;

} // namespace

// The first successful call starts Winsock at version 2.2 and sets the flag. A failed start leaves
// the flag false, so the next call tries again. WSAStartup returns its error code directly rather
// than through WSAGetLastError.
std::optional<std::string> start_sockets() {
  if (!g_winsock_started) {
    WSADATA data;
    const int error = WSAStartup(MAKEWORD(2, 2), &data);
    if (error != 0) {
      return "cannot start Winsock: " + reason(error);
    }
    g_winsock_started = true;
  }
  return std::nullopt;
}

// Without the line end and full stop that FormatMessage puts after it.
std::string reason(int error) {
  // FormatMessage writes at most 512 bytes and returns the count written, or 0 when it fails.
  char text[512];
  const auto code = static_cast<DWORD>(error);
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                code, 0, text, sizeof text, nullptr);
  // Trims from the end while the last byte is CR, LF, a space or a full stop: "No such host is
  // known. \r\n" becomes "No such host is known".
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                        text[length - 1] == ' ' || text[length - 1] == '.')) {
    --length;
  }
  // An empty result, whether FormatMessage failed or gave only trailing characters, becomes the
  // known text, or else "error" and the number, as in "error 1234".
  if (length == 0) {
    const char *known = known_reason(code);
    return known != nullptr ? known : "error " + std::to_string(code);
  }
  return {text, length};
}

// getaddrinfo's results on Windows are Winsock error codes, so the same message lookup serves
// them.
std::string resolver_reason(int result) { return reason(result); }

SocketHandle open_udp(bool ipv6, int &error) {
  // Winsock sets no errno, so a failure is read from WSAGetLastError.
  const SOCKET s = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) {
    error = WSAGetLastError();
    return kNoSocket;
  }
  return static_cast<SocketHandle>(s);
}

bool allow_broadcast(SocketHandle socket, int &error) {
  const BOOL on = TRUE;
  if (setsockopt(as_socket(socket), SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char *>(&on),
                 sizeof on) != 0) {
    error = WSAGetLastError();
    return false;
  }
  return true;
}

// Windows binds outgoing datagrams to an interface with a different option for each family, so
// ipv6 chooses between them here.
bool bind_to_interface(SocketHandle socket, bool ipv6, unsigned index, int &error) {
  int result = 0;
  if (ipv6) {
    // IPv6's index goes in host byte order, unlike IPv4's below.
    const DWORD value = index;
    result = setsockopt(as_socket(socket), IPPROTO_IPV6, IPV6_UNICAST_IF,
                        reinterpret_cast<const char *>(&value), sizeof value);
  } else {
    const DWORD value = htonl(static_cast<u_long>(index)); // IPv4's in network byte order
    result = setsockopt(as_socket(socket), IPPROTO_IP, IP_UNICAST_IF,
                        reinterpret_cast<const char *>(&value), sizeof value);
  }
  if (result != 0) {
    error = WSAGetLastError();
    return false;
  }
  return true;
}

long send_datagram(SocketHandle socket, const SocketAddress &to, const unsigned char *bytes,
                   std::size_t size, int &error) {
  // The size is narrowed to Winsock's int. SOCKET_ERROR maps to -1, so callers test for a negative
  // result as they do on POSIX.
  const int sent = sendto(as_socket(socket), reinterpret_cast<const char *>(bytes),
                          static_cast<int>(size), 0, as_sockaddr(to), to.length);
  error = sent == SOCKET_ERROR ? WSAGetLastError() : 0;
  return sent == SOCKET_ERROR ? -1 : sent;
}

std::size_t send_datagrams(SocketHandle socket, const SocketAddress *to,
                           const unsigned char *const *bytes, const std::size_t *sizes,
                           std::size_t count, int &error) {
  // Each datagram gets its own sendto, and the index of the first one that fails or falls short is
  // returned.
  for (std::size_t i = 0; i < count; ++i) {
    if (send_datagram(socket, to[i], bytes[i], sizes[i], error) != static_cast<long>(sizes[i])) {
      return i;
    }
  }
  return count;
}

bool connect_datagram(SocketHandle socket, const SocketAddress &to, int &error) {
  if (connect(as_socket(socket), as_sockaddr(to), to.length) != 0) {
    error = WSAGetLastError();
    return false;
  }
  return true;
}

std::optional<SocketAddress> local_address(SocketHandle socket) {
  SocketAddress local;
  // The buffer size goes in as an int, Winsock's type, and comes back as the address length.
  int size = sizeof local.storage;
  if (getsockname(as_socket(socket), reinterpret_cast<sockaddr *>(&local.storage), &size) != 0) {
    return std::nullopt;
  }
  local.length = size;
  return local;
}

void close_socket(SocketHandle socket) { (void)closesocket(as_socket(socket)); }

// Frames are refused with no system code, so open_frames reports why.
SocketHandle open_frame_socket(int &error, std::string &why) {
  error = 0;
  why = "raw Ethernet frames are sent on Linux only";
  return kNoSocket;
}

long send_frame(SocketHandle /*socket*/, unsigned /*index*/, const unsigned char * /*bytes*/,
                std::size_t /*size*/, int &error) {
  // Sending a frame always fails, with the not-supported code as its reason.
  error = WSAEOPNOTSUPP;
  return -1;
}

// Sleep takes the milliseconds as they are.
void sleep_ms(int ms) { Sleep(static_cast<DWORD>(ms)); }

// Reads Winsock's last error, not errno.
std::string last_socket_error() { return reason(WSAGetLastError()); }

} // namespace wol
