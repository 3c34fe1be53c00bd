/*
 * Waits with poll() on the signals' request handle and a pipe of its own. The destructor writes a
 * byte to the pipe, which wakes the watch's thread so that it returns, and then joins it.
 */
#include "signal_watch.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace wol::serve {

SignalWatch::SignalWatch(std::function<void(Request)> on_request)
    : on_request_(std::move(on_request)) {
  int ends[2] = {-1, -1};
  if (::pipe(ends) == 0) {
    for (const int end : ends) {
      (void)::fcntl(end, F_SETFD, FD_CLOEXEC);
    }
    quit_[0] = ends[0];
    quit_[1] = ends[1];
  }
  thread_ = std::thread([this] { watch(); });
}

SignalWatch::~SignalWatch() {
  const char byte = 1;
  (void)!::write(static_cast<int>(quit_[1]), &byte, 1);
  thread_.join();
  for (const std::intptr_t end : quit_) {
    if (end >= 0) {
      (void)::close(static_cast<int>(end));
    }
  }
}

bool SignalWatch::wait() {
  pollfd watched[2] = {{static_cast<int>(request_handle()), POLLIN, 0},
                       {static_cast<int>(quit_[0]), POLLIN, 0}};
  for (;;) {
    const int ready = ::poll(watched, 2, -1);
    if (ready < 0 && errno == EINTR) {
      continue; // a signal came: its byte is in the pipe now
    }
    // True only when the request handle has something and the pipe has nothing, so a byte in the
    // pipe ends the watch.
    return ready > 0 && watched[1].revents == 0 && watched[0].revents != 0;
  }
}

} // namespace wol::serve
