/*
 * Keeps three sliding windows of past forwards and answers whether one more is allowed. Each
 * forward goes into a deque for --rate's window, with a count per MAC; into one of times for
 * --global-rate's window; and into one for the hold, with a count per MAC-and-password key. check
 * first drops what has left each window, then tests for a duplicate, the per-MAC limit, the global
 * limit and full memory, in that order. record is meant to follow a check that answered no.
 */
#include "rate_limit.h"

#include <algorithm>

namespace wol::relay {
namespace {

// The key's first six bytes are the MAC, as key_of lays it out.
template <typename Key> MacBytes mac_of(const Key &key) {
  MacBytes mac{};
  std::copy_n(key.begin(), mac.size(), mac.begin());
  return mac;
}

} // namespace

RateLimits::Key RateLimits::key_of(const Asked &request) {
  Key key{};
  std::copy(request.mac.begin(), request.mac.end(), key.begin());
  // At most six password bytes go in, with the length in the last byte: a 4-byte password 1,2,3,4
  // fills bytes 6 to 9, leaves 10 and 11 zero and sets byte 12 to 4, so it differs from
  // 1,2,3,4,0,0.
  const std::size_t size = std::min<std::size_t>(request.password.size(), 6);
  std::copy_n(request.password.begin(), size, key.begin() + 6);
  key.back() = static_cast<unsigned char>(size);
  return key;
}

std::size_t RateLimits::KeyHash::operator()(const Key &key) const noexcept {
  // FNV-1a over all 13 bytes with the 64-bit offset basis and prime, narrowed to size_t.
  std::uint64_t value = 1469598103934665603ULL; // FNV-1a
  for (const unsigned char byte : key) {
    value = (value ^ byte) * 1099511628211ULL;
  }
  return static_cast<std::size_t>(value);
}

void RateLimits::forget_old(Clock::time_point now) {
  const Clock::time_point mac_start = now - std::chrono::seconds(per_mac_rate_.seconds);
  // An entry exactly SECONDS old has left: with --rate 1/1, a forward at t is forgotten at t plus
  // 1 s, so the next one can go then.
  while (!by_mac_window_.empty() && by_mac_window_.front().time <= mac_start) {
    const auto counted = per_mac_.find(mac_of(by_mac_window_.front().key));
    if (counted != per_mac_.end() && --counted->second == 0) {
      per_mac_.erase(counted);
    }
    by_mac_window_.pop_front();
  }
  const Clock::time_point global_start = now - std::chrono::seconds(global_rate_.seconds);
  while (!global_.empty() && global_.front() <= global_start) {
    global_.pop_front();
  }
  const Clock::time_point hold_start = now - kHold;
  while (!held_.empty() && held_.front().time <= hold_start) {
    const auto counted = held_keys_.find(held_.front().key);
    if (counted != held_keys_.end() && --counted->second == 0) {
      held_keys_.erase(counted);
    }
    held_.pop_front();
  }
  // What a burst took is given back once it has passed.
  if (per_mac_.empty() && per_mac_.bucket_count() > 1024) {
    // Assigning an empty map drops its buckets, which clear() would keep.
    per_mac_ = {};
  }
  if (held_keys_.empty() && held_keys_.bucket_count() > 1024) {
    held_keys_ = {};
  }
}

Limited RateLimits::check(const Asked &request, Clock::time_point now) {
  forget_old(now);
  if (held_keys_.count(key_of(request)) != 0) {
    return Limited::duplicate;
  }
  const auto known = per_mac_.find(request.mac);
  // A MAC already forwarded count times within its window is refused: --rate 1/1 lets one through,
  // and a second within the second gets per_mac.
  if (known != per_mac_.end() && known->second >= static_cast<std::uint32_t>(per_mac_rate_.count)) {
    return Limited::per_mac;
  }
  if (global_.size() >= static_cast<std::size_t>(global_rate_.count)) {
    return Limited::global;
  }
  // Past kMostRemembered entries in either deque, nothing more is allowed until old forwards
  // leave, which bounds the memory.
  return by_mac_window_.size() >= kMostRemembered || held_.size() >= kMostRemembered ? Limited::full
                                                                                     : Limited::no;
}

void RateLimits::record(const Asked &request, Clock::time_point now) {
  const Key key = key_of(request);
  ++per_mac_[request.mac];
  ++held_keys_[key];
  held_.push_back({now, key});
  by_mac_window_.push_back({now, key});
  global_.push_back(now);
}

} // namespace wol::relay
