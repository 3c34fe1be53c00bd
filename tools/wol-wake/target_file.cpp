/*
 * Turns one read line of a target file into a TargetLine: a MAC, then an optional address and an
 * optional port, with the line's number, or an error for that line.
 */
#include "target_file.h"

#include "options.h"
#include "text.h"

#include <vector>

namespace wol::wake {
namespace {

constexpr std::size_t kMaxFields = 3;

} // namespace

std::optional<TargetLine> target_line(const Line &line) {
  TargetLine target;
  target.number = line.number;
  // An error from reading the line is passed through with its number.
  if (!line.error.empty()) {
    target.error = line.error;
    return target;
  }
  const std::vector<std::string> fields = split_fields(line.text);
  if (fields.empty()) {
    // A line with no fields is not a target: nullopt, not an error.
    return std::nullopt;
  }
  if (fields.size() > kMaxFields) {
    target.error = "too many fields (expected MAC [ADDRESS [PORT]])";
    return target;
  }
  target.mac = fields[0];
  if (fields.size() >= 2) {
    target.address = fields[1];
  }
  if (fields.size() == 3) {
    const std::optional<long long> port = decimal(fields[2]);
    // decimal() failing and values outside 1..kMaxPort give the same message.
    if (!port || *port < 1 || *port > kMaxPort) {
      target.error = "PORT (the third field) must be a number from 1 to 65535";
      return target;
    }
    target.port = static_cast<int>(*port);
  }
  return target;
}

} // namespace wol::wake
