// A service's log (wol-relay's, wol-serve's): its lines on standard error
// or to syslog. On standard error each line starts with the local time,
// unless standard error is the systemd journal, which stamps lines itself;
// syslog does too. Lines for standard error are kept until flush(), which a
// program calls before it waits: one write for all that a burst brought.
// Not for several threads at once: a program that logs from several holds
// a lock around it.
// One file per platform for the system's part: log_posix.cpp (syslog,
// the journal's JOURNAL_STREAM), log_win32.cpp (standard error alone).
#ifndef WOL_TOOLS_LOG_H
#define WOL_TOOLS_LOG_H

#include <cstdint>
#include <string>
#include <string_view>

namespace wol {

enum class LogTo : std::uint8_t { standard_error, syslog };

// The value of a --log option: "stderr" or "syslog" (not on Windows, which
// has none). An empty text, or what is wrong with `value`.
std::string read_log_to(std::string_view value, LogTo &where);

class Log {
public:
  // `program` names the program in syslog's lines: a text that lasts as
  // long as the program (syslog keeps the pointer).
  Log(LogTo where, const char *program);
  ~Log();
  Log(const Log &) = delete;
  Log &operator=(const Log &) = delete;
  Log(Log &&) = delete;
  Log &operator=(Log &&) = delete;

  // `line` is made of the program's own words and of outside text already
  // made safe to show (text.h's shown()): a name from a file, a file's name,
  // an interface's, the system's reasons.
  void write(const std::string &line);
  void flush();

private:
  LogTo where_;
  bool stamped_ = true;
  std::string kept_;
};

// The system's part.
bool standard_error_is_journal();
void open_syslog(const char *program);
void write_syslog(const std::string &line);
void close_syslog();

} // namespace wol

#endif
