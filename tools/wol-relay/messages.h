// The relay's own lines beyond its decisions: what it does, logged when it
// starts, and the summary of what it did, logged when it stops and on
// SIGUSR1.
#ifndef WOL_RELAY_MESSAGES_H
#define WOL_RELAY_MESSAGES_H

#include "policy.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace wol::relay {

// "started: receiving on ...; sending to ...; for the 2 MACs of FILE, from
// 192.0.2.0/24; at most 1 per 1 s a MAC and 10 per 1 s in all".
std::string started_line(const std::string &receiving, const DestinationChoice &to, int to_port,
                         const Rules &rules);

// What the relay did since it started.
struct Counts {
  std::size_t requests = 0;
  std::size_t forwarded = 0;
  std::size_t failed = 0;
  std::array<std::size_t, kRefusals> refused{}; // by kind; [0] unused
  std::uint64_t dropped = 0;                    // by the system, unread
};

// "summary after 12.5 s: 131 requests: 60 forwarded, 1 failed, 70 refused
// (own 60, ...); 5 more dropped unread by the system, its buffer full".
std::string summary_line(const Counts &counts, double seconds);

} // namespace wol::relay

#endif
