/*
 * Sets SO_EXCLUSIVEADDRUSE on the Winsock socket; when setsockopt fails, WSAGetLastError's code is
 * the result.
 */
#include "port.h"

#include <winsock2.h>

namespace wol::serve {

int hold_port(std::uintptr_t socket) {
  const BOOL on = TRUE;
  return ::setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                      reinterpret_cast<const char *>(&on), sizeof on) == 0
             ? 0
             : WSAGetLastError();
}

} // namespace wol::serve
