/*
 * Parses and prints rates, and runs the sliding-window limiter behind RateByKey. Each key holds a
 * deque of event times, oldest first: record appends to it, and check trims the times that have
 * left the window and refuses once `count` remain. forget_old sweeps every key at most once a
 * window and erases the keys whose deques have emptied. check calls it first, so memory held for a
 * burst of keys is given back without a separate timer.
 */
#include "rate.h"

#include "text.h"

#include <algorithm>

namespace wol {
namespace {

constexpr long long kMaxCount = 100000;
constexpr long long kMaxSeconds = 86400;

// Drops the times that have left the window ending at `now`.
void trim(std::deque<Clock::time_point> &times, Clock::time_point now,
          std::chrono::seconds window) {
  // A time exactly `window` old has left: with rate 1/10, an event at 0 s no longer counts at 10
  // s.
  while (!times.empty() && times.front() <= now - window) {
    times.pop_front();
  }
}

} // namespace

std::optional<Rate> parse_rate(std::string_view text) {
  const std::size_t slash = text.find('/');
  // With no slash, substr(0, npos) takes the whole text, and the window stays at 1 second.
  const std::optional<long long> count = decimal(text.substr(0, slash));
  std::optional<long long> seconds = 1;
  if (slash != std::string_view::npos) {
    seconds = decimal(text.substr(slash + 1));
  }
  if (!count || !seconds || *count < 1 || *count > kMaxCount || *seconds < 1 ||
      *seconds > kMaxSeconds) {
    return std::nullopt;
  }
  return Rate{static_cast<int>(*count), static_cast<int>(*seconds)};
}

std::string rate_text(const Rate &rate) {
  return std::to_string(rate.count) + " per " + std::to_string(rate.seconds) + " s";
}

void RateByKey::forget_old(Clock::time_point now) {
  // Every key, once a window: what a burst of keys left is given back.
  const std::chrono::seconds window(rate_.seconds);
  // Sweeping at most once a window keeps check from walking every key on every call.
  if (now - last_sweep_ < window) {
    return;
  }
  last_sweep_ = now;
  for (auto each = times_.begin(); each != times_.end();) {
    trim(each->second, now, window);
    each = each->second.empty() ? times_.erase(each) : std::next(each);
  }
}

std::optional<std::chrono::seconds> RateByKey::check(const std::string &key,
                                                     Clock::time_point now) {
  forget_old(now);
  const auto found = times_.find(key);
  if (found == times_.end()) {
    return std::nullopt;
  }
  const std::chrono::seconds window(rate_.seconds);
  std::deque<Clock::time_point> &times = found->second;
  trim(times, now, window);
  // Under the limit, one more event is allowed: with rate 3/10 and two times left, the third
  // passes.
  if (times.size() < static_cast<std::size_t>(rate_.count)) {
    return std::nullopt;
  }
  // This is the time until the oldest event leaves, rounded up. For example, with the oldest at
  // 2.3 s, now at 5 s and a 10 s window, 7.3 s becomes 8 s.
  const auto left = std::chrono::ceil<std::chrono::seconds>(times.front() + window - now);
  return std::max(left, std::chrono::seconds(1));
}

} // namespace wol
