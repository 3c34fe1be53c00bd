/*
 * Formats the line Refusals::due logs for a window's counted refusals, each named source with its
 * count.
 */
#include "refusals.h"

namespace wol {

std::string refusal_count_line(std::string_view kind, std::size_t count,
                               const std::vector<std::pair<std::string, std::size_t>> &sources,
                               std::size_t others, long long tenths) {
  // Tenths become seconds with one decimal: 53 gives "5.3".
  std::string line = "refused " + std::to_string(count) + " more (" + std::string(kind) + ") in " +
                     std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s: ";
  for (std::size_t i = 0; i < sources.size(); ++i) {
    line += (i == 0 ? "from " : ", ") + sources[i].first + " " + std::to_string(sources[i].second);
  }
  if (others != 0) {
    line += " and " + std::to_string(others) + " from others";
  }
  return line;
}

} // namespace wol
