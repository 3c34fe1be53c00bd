// The clock the tools measure waits and windows by: steady, never set back.
#ifndef WOL_COMMON_CLOCK_H
#define WOL_COMMON_CLOCK_H

#include <algorithm>
#include <chrono>
#include <optional>

namespace wol {

using Clock = std::chrono::steady_clock;

// The milliseconds left until `deadline` (0 once it has passed), as a wait
// takes them; -1 (no limit) without a deadline. Rounded up, so that a wait
// never ends just before its deadline.
inline int milliseconds_until(const std::optional<Clock::time_point> &deadline,
                              Clock::time_point now = Clock::now()) {
  if (!deadline) {
    return -1;
  }
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 24LL * 3600 * 1000));
}

} // namespace wol

#endif
