/*
 * Throttles the log's refusal lines, with one window for each kind of refusal. refused() decides
 * for each refusal whether its line is written now or counted by source into the open window.
 * due() turns each window whose time is up into a count line and empties it, and next_due() tells
 * the relay how long it may wait before one is due. Because counts are kept per kind, a flood of
 * one kind never holds back the first line of another.
 */
#include "refusals.h"

#include <algorithm>

namespace wol::relay {
namespace {

// "refused 523 more (sender) in 5.0 s: from 203.0.113.5 500, 203.0.113.6 20 and 3 from
// others", in the `tenths` of a second since the first of its kind was logged.
std::string count_line(Refusal kind, std::size_t count,
                       const std::vector<std::pair<Endpoint, std::size_t>> &sources,
                       std::size_t others, long long tenths,
                       const std::function<std::string(const Endpoint &)> &shown) {
  // tenths 50 reads "5.0" and 123 reads "12.3".
  std::string line = "refused " + std::to_string(count) + " more (" +
                     std::string(refusal_name(kind)) + ") in " + std::to_string(tenths / 10) + "." +
                     std::to_string(tenths % 10) + " s: ";
  for (std::size_t i = 0; i < sources.size(); ++i) {
    line += (i == 0 ? "from " : ", ") + shown(sources[i].first) + " " +
            std::to_string(sources[i].second);
  }
  if (others != 0) {
    line += " and " + std::to_string(others) + " from others";
  }
  return line;
}

} // namespace

bool Refusals::refused(Refusal kind, const Endpoint &source, Clock::time_point now) {
  Window &window = windows_[static_cast<std::size_t>(kind)];
  // next_due sets no wake for a window that ended with nothing counted, so it may still be open
  // when the next refusal comes; closing it here lets that refusal be logged.
  if (window.until && now >= *window.until && window.count == 0) {
    window.until.reset(); // a quiet window is over
  }
  // The first of its kind, or the first after a window closed: it is logged now, and the others
  // are counted for kRefusalWindow.
  if (!window.until) {
    window.since = now;
    window.until = now + kRefusalWindow;
    return true;
  }
  ++window.count;
  // Sources are matched with same_place, so one address on two links counts as two sources.
  const auto known = std::find_if(window.sources.begin(), window.sources.end(),
                                  [&source](const std::pair<Endpoint, std::size_t> &each) {
                                    return same_place(each.first, source);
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

std::vector<std::string> Refusals::due(Clock::time_point now, bool all,
                                       const std::function<std::string(const Endpoint &)> &shown) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < windows_.size(); ++i) {
    Window &window = windows_[i];
    // Without `all`, only windows whose time is up are written; with it, every open window is
    // written, even one still counting.
    if (!window.until || (!all && now < *window.until)) {
      continue;
    }
    if (window.count != 0) {
      // Measured up to the window's end at most: a count written 7.3 s after since still reads 5.0
      // s.
      const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::min(now, *window.until) - window.since)
                              .count() /
                          100;
      lines.push_back(count_line(static_cast<Refusal>(i), window.count, window.sources,
                                 window.others, tenths, shown));
    }
    // The reset closes the window, so the next refusal of this kind is logged at once.
    window = Window{};
  }
  return lines;
}

std::optional<Clock::time_point> Refusals::next_due() const {
  std::optional<Clock::time_point> next;
  for (const Window &window : windows_) {
    // Windows with nothing counted are left out because they have no line to write.
    if (window.until && window.count != 0 && (!next || *window.until < *next)) {
      next = window.until;
    }
  }
  return next;
}

} // namespace wol::relay
