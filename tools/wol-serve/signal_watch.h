// The signals' requests (signals.h: stop, read the files again) handed to a
// function as they come, from a thread of its own: for a program whose
// loop waits in a library (wol-serve's, in Asio), not in our receiver. One
// file per platform: signal_watch_posix.cpp, signal_watch_win32.cpp.
#ifndef WOL_SERVE_SIGNAL_WATCH_H
#define WOL_SERVE_SIGNAL_WATCH_H

#include "signals.h"

#include <cstdint>
#include <functional>
#include <thread>

namespace wol::serve {

class SignalWatch {
public:
  // Starts watching (catch_signals() must have been called): `on_request`
  // gets each request, on the watch's thread; after a stop, no more.
  explicit SignalWatch(std::function<void(Request)> on_request);
  // Ends the watching.
  ~SignalWatch();
  SignalWatch(const SignalWatch &) = delete;
  SignalWatch &operator=(const SignalWatch &) = delete;
  SignalWatch(SignalWatch &&) = delete;
  SignalWatch &operator=(SignalWatch &&) = delete;

private:
  // Waits until a request waits (true) or the watch ends (false).
  bool wait();
  void watch();

  std::function<void(Request)> on_request_;
  std::intptr_t quit_[2] = {-1, -1}; // POSIX: a pipe; Windows: an event in [0]
  std::thread thread_;
};

} // namespace wol::serve

#endif
