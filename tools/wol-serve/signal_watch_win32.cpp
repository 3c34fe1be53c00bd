/*
 * Waits on the signals' request handle and a manual-reset event. The destructor sets the event,
 * which ends the wait, and then joins the thread.
 */
#include "signal_watch.h"

#include "handles_win32.h"

namespace wol::serve {

SignalWatch::SignalWatch(std::function<void(Request)> on_request)
    : on_request_(std::move(on_request)) {
  quit_[0] = reinterpret_cast<std::intptr_t>(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  thread_ = std::thread([this] { watch(); });
}

SignalWatch::~SignalWatch() {
  (void)SetEvent(as_handle(quit_[0]));
  thread_.join();
  (void)CloseHandle(as_handle(quit_[0]));
}

bool SignalWatch::wait() {
  const HANDLE watched[2] = {as_handle(request_handle()), as_handle(quit_[0])};
  // WAIT_OBJECT_0 is the first handle, a request; the event gives WAIT_OBJECT_0 + 1.
  return WaitForMultipleObjects(2, watched, FALSE, INFINITE) == WAIT_OBJECT_0;
}

} // namespace wol::serve
