// The listening socket's hold on its port, set before it is bound, which
// the platforms give in different ways; one file per platform: port_posix.cpp
// (SO_REUSEADDR: a restart binds at once while the last run's connections
// wait out TIME_WAIT, and no other program can bind a port that is listened
// on), port_win32.cpp (SO_EXCLUSIVEADDRUSE: there SO_REUSEADDR would let
// any program bind the same port and take the connections, tokens and all).
#ifndef WOL_SERVE_PORT_H
#define WOL_SERVE_PORT_H

#include <cstdint>

namespace wol::serve {

// `socket`: the socket's native handle. Returns 0, or the system's error
// code.
int hold_port(std::uintptr_t socket);

} // namespace wol::serve

#endif
