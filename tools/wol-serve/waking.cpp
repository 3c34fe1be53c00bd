/*
 * Runs one wake order through a wol-wake Waker with the machine's settings and gathers what its
 * report callbacks say into a WakeResult. Datagrams to the same address by the same interface are
 * counted in one entry. With a wait and an --up host it sends and waits; otherwise it sends once
 * and finishes.
 */
#include "waking.h"

#include "wake.h"

#include <algorithm>

namespace wol::serve {

WakeResult carry_out(const WakeOrder &order) {
  const Machine &machine = *order.machine;
  wake::Settings settings = machine.settings;
  settings.verbose = true; // each datagram's interface
  // A wait given with the order replaces the line's --up timeout.
  if (order.wait_seconds) {
    settings.timeout_s = *order.wait_seconds;
  }
  WakeResult result;
  wake::WakeReport report;
  report.sent = [&result](const std::string &, const std::string &to, const wake::Route &route) {
    const auto same = std::find_if(result.sent.begin(), result.sent.end(), [&](const Sent &each) {
      return each.to == to && each.interface == route.interface;
    });
    if (same != result.sent.end()) {
      ++same->count;
    } else {
      result.sent.push_back({to, route.interface, 1});
    }
  };
  report.failed = [&result](std::string_view where, std::string_view message) {
    result.failures.push_back(where.empty() ? std::string(message)
                                            : std::string(where) + ": " + std::string(message));
  };
  report.up = [&result](std::chrono::milliseconds after) {
    result.up = true;
    result.after = after;
  };
  wake::Waker waker(settings, report);
  if (!waker.prepare()) {
    // When prepare() fails, the result is returned as it stands, with whatever failures were
    // reported.
    return result;
  }
  if (order.wait_seconds && settings.up_host) {
    const Clock::time_point start = Clock::now();
    (void)waker.wake_and_wait(machine.mac, *settings.up_host);
    if (!result.up) {
      result.up = false;
      result.after = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    }
  } else {
    waker.wake(machine.name, machine.mac);
    waker.finish();
  }
  return result;
}

} // namespace wol::serve
