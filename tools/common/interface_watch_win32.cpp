// The interfaces' changes on Windows: NotifyAddrChange, which sets an event
// of ours when an IPv4 address is added or removed, asked again after each.
#include "interface_watch.h"

#include "handles_win32.h"

#include <winsock2.h>

#include <iphlpapi.h>
#include <windows.h>

namespace wol {
namespace {

// Asks to be told of the next change; false when Windows cannot.
bool ask(OVERLAPPED &overlapped) {
  HANDLE unused = nullptr;
  const DWORD result = NotifyAddrChange(&unused, &overlapped);
  return result == ERROR_IO_PENDING || result == NO_ERROR;
}

} // namespace

InterfaceWatch::~InterfaceWatch() {
  auto *overlapped = static_cast<OVERLAPPED *>(pending_);
  if (overlapped != nullptr) {
    (void)CancelIPChangeNotify(overlapped);
    (void)CloseHandle(overlapped->hEvent);
    delete overlapped;
  }
}

std::optional<Wakeup> InterfaceWatch::start() {
  auto *overlapped = new OVERLAPPED{};
  overlapped->hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (overlapped->hEvent == nullptr || !ask(*overlapped)) {
    if (overlapped->hEvent != nullptr) {
      (void)CloseHandle(overlapped->hEvent);
    }
    delete overlapped;
    return std::nullopt;
  }
  pending_ = overlapped;
  handle_ = reinterpret_cast<std::intptr_t>(overlapped->hEvent);
  return Wakeup{handle_, false};
}

bool InterfaceWatch::changed() const {
  auto *overlapped = static_cast<OVERLAPPED *>(pending_);
  if (overlapped == nullptr || WaitForSingleObject(as_handle(handle_), 0) != WAIT_OBJECT_0) {
    return false;
  }
  (void)ResetEvent(as_handle(handle_));
  (void)ask(*overlapped);
  return true;
}

} // namespace wol
