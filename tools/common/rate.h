// Rates the programs limit themselves to, "N" or "N/SECONDS" on their
// command lines: at most N in any window of SECONDS seconds (sliding), and
// the limiter that holds a rate for each of many keys (a client, a
// machine) and says how long one refused must wait.
#ifndef WOL_COMMON_RATE_H
#define WOL_COMMON_RATE_H

#include "clock.h"

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace wol {

struct Rate {
  int count = 1;   // at most this many...
  int seconds = 1; // ... in any window of this many seconds
};

// "N" or "N/SECONDS", N from 1 to 100000 and SECONDS from 1 to 86400.
std::optional<Rate> parse_rate(std::string_view text);
// "1 per 1 s", "3 per 10 s".
std::string rate_text(const Rate &rate);

// At most `rate` events for each key. What it remembers is given back as
// the windows pass: a key's times until they leave its window, and the key
// with its last one.
class RateByKey {
public:
  explicit RateByKey(Rate rate) : rate_(rate) {}

  // Whether one more event for `key` at `now` is within the rate: nothing
  // when it is, else how long until it would be (at least 1 s, in whole
  // seconds, as Retry-After says it).
  std::optional<std::chrono::seconds> check(const std::string &key, Clock::time_point now);
  // Counts an event for `key` at `now`.
  void record(const std::string &key, Clock::time_point now) { times_[key].push_back(now); }
  // How many keys it remembers.
  [[nodiscard]] std::size_t remembered() const { return times_.size(); }
  [[nodiscard]] const Rate &rate() const { return rate_; }

private:
  void forget_old(Clock::time_point now);

  Rate rate_;
  std::unordered_map<std::string, std::deque<Clock::time_point>> times_;
  Clock::time_point last_sweep_{};
};

} // namespace wol

#endif
