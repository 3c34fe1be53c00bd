// Tells a program that runs for long (wol-relay) when the system's
// interfaces or their addresses change, so that it reads them again then and
// not at every packet: on Linux a netlink socket that rtnetlink tells of
// links and addresses (any user may open one), on Windows NotifyAddrChange.
// Where the system cannot tell, the program is told so and reads them when
// something it uses of them fails. One file per platform:
// interface_watch_posix.cpp, interface_watch_win32.cpp.
#ifndef WOL_COMMON_INTERFACE_WATCH_H
#define WOL_COMMON_INTERFACE_WATCH_H

#include "receive_calls.h"

#include <optional>

namespace wol {

class InterfaceWatch {
public:
  InterfaceWatch() = default;
  ~InterfaceWatch();
  InterfaceWatch(const InterfaceWatch &) = delete;
  InterfaceWatch &operator=(const InterfaceWatch &) = delete;
  InterfaceWatch(InterfaceWatch &&) = delete;
  InterfaceWatch &operator=(InterfaceWatch &&) = delete;

  // Starts watching; nothing when the system cannot tell of changes here.
  std::optional<Wakeup> start();

  // Whether something changed since the last call (what told of it is read
  // and forgotten); true also when the system lost count of changes.
  [[nodiscard]] bool changed() const;

private:
  std::intptr_t handle_ = -1; // a descriptor, or an event
#ifdef _WIN32
  void *pending_ = nullptr; // the OVERLAPPED of NotifyAddrChange
#endif
};

} // namespace wol

#endif
