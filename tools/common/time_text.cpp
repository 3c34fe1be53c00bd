#include "time_text.h"

#include <cstdio>
#include <ctime>

namespace wol {
namespace {

// The date and time of a second, "2026-12-10T14:03:07.", made once a
// second: a program that writes a line a packet (wol-listen, wol-relay)
// makes the rest, three digits, by hand.
struct Second {
  std::time_t seconds = -1;
  char text[96] = {}; // room for any int the fields could hold
};

const char *second_text(std::time_t seconds, bool utc) {
  thread_local Second cached[2];
  Second &known = cached[utc ? 1 : 0];
  if (known.seconds != seconds) {
    std::tm parts{};
    // The reentrant calls: localtime_r and gmtime_r, or on Windows their _s twins.
#ifdef _WIN32
    (void)(utc ? gmtime_s(&parts, &seconds) : localtime_s(&parts, &seconds));
#else
    (void)(utc ? gmtime_r(&seconds, &parts) : localtime_r(&seconds, &parts));
#endif
    (void)std::snprintf(known.text, sizeof known.text, "%04d-%02d-%02dT%02d:%02d:%02d.",
                        parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                        parts.tm_min, parts.tm_sec);
    known.seconds = seconds;
  }
  return known.text;
}

std::string text(std::chrono::system_clock::time_point time, bool utc) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  const auto ms = static_cast<unsigned>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            time - std::chrono::system_clock::from_time_t(seconds))
                                            .count()) %
                  1000U;
  std::string out = second_text(seconds, utc);
  out += static_cast<char>('0' + (ms / 100));
  out += static_cast<char>('0' + (ms / 10 % 10));
  out += static_cast<char>('0' + (ms % 10));
  if (utc) {
    out += 'Z';
  }
  return out;
}

} // namespace

std::string local_time_text(std::chrono::system_clock::time_point time) {
  return text(time, false);
}

std::string utc_time_text(std::chrono::system_clock::time_point time) { return text(time, true); }

} // namespace wol
