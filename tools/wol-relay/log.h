// The relay's log: its lines on standard error or to syslog. On standard
// error each line starts with the local time, unless standard error is the
// systemd journal, which stamps lines itself; syslog does too. Lines for
// standard error are kept until flush(), which the relay calls before it
// waits: one write for all that a burst brought.
// One file per platform for the system's part: log_posix.cpp (syslog,
// the journal's JOURNAL_STREAM), log_win32.cpp (standard error alone).
#ifndef WOL_RELAY_LOG_H
#define WOL_RELAY_LOG_H

#include "command_line.h"

#include <string>

namespace wol::relay {

class Log {
public:
  explicit Log(LogTo where);
  ~Log();
  Log(const Log &) = delete;
  Log &operator=(const Log &) = delete;
  Log(Log &&) = delete;
  Log &operator=(Log &&) = delete;

  // `line` is made of the relay's own words and of outside text already
  // made safe to show (text.h's shown()): a name of the allow-list, a file's
  // name, an interface's, the system's reasons.
  void write(const std::string &line);
  void flush();

private:
  LogTo where_;
  bool stamped_ = true;
  std::string kept_;
};

// The system's part.
bool standard_error_is_journal();
void open_syslog();
void write_syslog(const std::string &line);
void close_syslog();

} // namespace wol::relay

#endif
