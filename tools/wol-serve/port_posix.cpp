/*
 * Sets SO_REUSEADDR on the socket; when setsockopt fails, errno is the result.
 */
#include "port.h"

#include <cerrno>
#include <sys/socket.h>

namespace wol::serve {

int hold_port(std::uintptr_t socket) {
  const int on = 1;
  return ::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0
             ? 0
             : errno;
}

} // namespace wol::serve
