// The Windows objects behind the integers of the portable interfaces,
// which hold a descriptor elsewhere: a Winsock SOCKET, and the HANDLE of
// an event.
#ifndef WOL_COMMON_HANDLES_WIN32_H
#define WOL_COMMON_HANDLES_WIN32_H

#include "socket_calls.h"

#include <winsock2.h>

#include <windows.h>

#include <cstdint>

namespace wol {

inline SOCKET as_socket(SocketHandle value) { return static_cast<SOCKET>(value); }

inline HANDLE as_handle(std::intptr_t value) {
  return reinterpret_cast<HANDLE>(value); // NOLINT(performance-no-int-to-ptr)
}

} // namespace wol

#endif
