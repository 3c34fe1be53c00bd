// How refusals reach the log: the first of each kind at once, with all it
// says; then, for a few seconds, the others of that kind are only counted,
// by source, and one line says how many came from whom when the time is up.
// So a flood of refused requests from anywhere writes a line or two every
// few seconds, not one a datagram, and still names its sources; forwards
// are always logged one by one.
#ifndef WOL_RELAY_REFUSALS_H
#define WOL_RELAY_REFUSALS_H

#include "clock.h"
#include "policy.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wol::relay {

// How long the others of a kind are counted after one is logged.
constexpr std::chrono::seconds kRefusalWindow{5};
// The sources a count names; the rest are counted together.
constexpr std::size_t kSourcesNamed = 5;

class Refusals {
public:
  // A refusal of `kind` from `source` at `now`: whether its line is to be
  // logged now (the first of its kind), or else it is counted for later.
  bool refused(Refusal kind, const Endpoint &source, Clock::time_point now);

  // The counts whose time is up at `now` (all of them with `all`), each a
  // line to log, the sources as `shown` writes them.
  std::vector<std::string> due(Clock::time_point now, bool all,
                               const std::function<std::string(const Endpoint &)> &shown);

  // When the next count is due; nothing while none waits.
  [[nodiscard]] std::optional<Clock::time_point> next_due() const;

private:
  struct Window {
    Clock::time_point since;                // when the line that opened it was logged
    std::optional<Clock::time_point> until; // counting until then; none: the next is logged
    std::size_t count = 0;
    std::vector<std::pair<Endpoint, std::size_t>> sources; // at most kSourcesNamed
    std::size_t others = 0;
  };
  std::array<Window, kRefusals> windows_;
};

} // namespace wol::relay

#endif
