// The relay's limits over time: at most N forwards of one MAC, and N
// forwards in all, in any SECONDS seconds (sliding windows), so that a burst
// of requests never becomes a burst of broadcasts; and a hold after each
// forward, in which the same request again (the same MAC and password) is a
// duplicate, so that relays that send to one another forward a request once
// each. Only forwards count; a refused request costs nothing. What they
// remember is bounded and given back as the windows pass: each forward is
// kept until it leaves its window, and no more than kMostRemembered at once.
#ifndef WOL_RELAY_RATE_LIMIT_H
#define WOL_RELAY_RATE_LIMIT_H

#include "clock.h"
#include "mac_forms.h"
#include "rate.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace wol::relay {

// The most forwards the relay remembers at once (about 50 bytes each);
// past it, forwards wait until the oldest leave their window.
constexpr std::size_t kMostRemembered = 250000;
// How long after a forward the same request is a duplicate.
constexpr std::chrono::seconds kHold{2};

enum class Limited : std::uint8_t { no, duplicate, per_mac, global, full };

// What a request asks, as the limits tell one from another: its MAC and password.
struct Asked {
  MacBytes mac{};
  std::vector<unsigned char> password;
};

class RateLimits {
public:
  RateLimits(Rate per_mac, Rate global) : per_mac_rate_(per_mac), global_rate_(global) {}

  // Whether a forward of `request` at `now` is within every limit.
  Limited check(const Asked &request, Clock::time_point now);
  // Counts a forward of `request` at `now`.
  void record(const Asked &request, Clock::time_point now);
  // How many MACs are remembered (those forwarded within their window).
  [[nodiscard]] std::size_t remembered() const { return per_mac_.size(); }

private:
  // A request's MAC, password and the password's length, in one key.
  using Key = std::array<unsigned char, 13>;
  struct KeyHash {
    std::size_t operator()(const Key &key) const noexcept;
  };
  static Key key_of(const Asked &request);
  // One forward: when, and for whom.
  struct Forward {
    Clock::time_point time;
    Key key;
  };
  void forget_old(Clock::time_point now);

  Rate per_mac_rate_;
  Rate global_rate_;
  std::deque<Forward> by_mac_window_; // the forwards within --rate's window, oldest first
  std::unordered_map<MacBytes, std::uint32_t, MacHash> per_mac_; // ... counted by MAC
  std::deque<Clock::time_point> global_;                         // those within --global-rate's
  std::deque<Forward> held_;                                     // those within the hold
  std::unordered_map<Key, std::uint32_t, KeyHash> held_keys_;    // ... counted by request
};

} // namespace wol::relay

#endif
