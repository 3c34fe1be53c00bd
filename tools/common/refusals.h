// How a service's refusals reach its log (wol-relay's, wol-serve's): the
// first of each kind at once, with all it says; then, for a few seconds, the
// others of that kind are only counted, by source, and one line says how
// many came from whom when the time is up. So a flood of refused requests
// from anywhere writes a line or two every few seconds, not one a request,
// and still names its sources.
#ifndef WOL_TOOLS_REFUSALS_H
#define WOL_TOOLS_REFUSALS_H

#include "clock.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wol {

// How long the others of a kind are counted after one is logged.
constexpr std::chrono::seconds kRefusalWindow{5};
// The sources a count names; the rest are counted together.
constexpr std::size_t kSourcesNamed = 5;

// "refused 523 more (sender) in 5.0 s: from 203.0.113.5 500, 203.0.113.6 20
// and 3 from others", over `tenths` of a second.
std::string refusal_count_line(std::string_view kind, std::size_t count,
                               const std::vector<std::pair<std::string, std::size_t>> &sources,
                               std::size_t others, long long tenths);

// Kind: an enumeration whose values run from 0 to Kinds - 1, each named by
// refusal_name(Kind) beside it. Same: whether two sources are one.
template <typename Kind, std::size_t Kinds, typename Source, typename Same = std::equal_to<Source>>
class Refusals {
public:
  // A refusal of `kind` from `source` at `now`: whether its line is to be
  // logged now (the first of its kind), or else it is counted for later.
  bool refused(Kind kind, const Source &source, Clock::time_point now) {
    Window &window = windows_[static_cast<std::size_t>(kind)];
    if (window.until && now >= *window.until && window.count == 0) {
      window.until.reset(); // a quiet window is over
    }
    if (!window.until) {
      window.since = now;
      window.until = now + kRefusalWindow;
      return true;
    }
    ++window.count;
    const auto known = std::find_if(window.sources.begin(), window.sources.end(),
                                    [&source](const std::pair<Source, std::size_t> &each) {
                                      return Same{}(each.first, source);
                                    });
    if (known != window.sources.end()) {
      ++known->second;
    } else if (window.sources.size() < kSourcesNamed) {
      window.sources.emplace_back(source, 1);
    } else {
      ++window.others;
    }
    return false;
  }

  // The counts whose time is up at `now` (all of them with `all`), each a
  // line to log, the sources as `shown` writes them.
  std::vector<std::string> due(Clock::time_point now, bool all,
                               const std::function<std::string(const Source &)> &shown) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < windows_.size(); ++i) {
      Window &window = windows_[i];
      if (!window.until || (!all && now < *window.until)) {
        continue;
      }
      if (window.count != 0) {
        std::vector<std::pair<std::string, std::size_t>> sources;
        for (const auto &[source, count] : window.sources) {
          sources.emplace_back(shown(source), count);
        }
        const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::min(now, *window.until) - window.since)
                                .count() /
                            100;
        lines.push_back(refusal_count_line(refusal_name(static_cast<Kind>(i)), window.count,
                                           sources, window.others, tenths));
      }
      window = Window{};
    }
    return lines;
  }

  // When the next count is due; nothing while none waits.
  [[nodiscard]] std::optional<Clock::time_point> next_due() const {
    std::optional<Clock::time_point> next;
    for (const Window &window : windows_) {
      if (window.until && window.count != 0 && (!next || *window.until < *next)) {
        next = window.until;
      }
    }
    return next;
  }

private:
  struct Window {
    Clock::time_point since;                // when the line that opened it was logged
    std::optional<Clock::time_point> until; // counting until then; none: the next is logged
    std::size_t count = 0;
    std::vector<std::pair<Source, std::size_t>> sources; // at most kSourcesNamed
    std::size_t others = 0;
  };
  std::array<Window, Kinds> windows_;
};

} // namespace wol

#endif
