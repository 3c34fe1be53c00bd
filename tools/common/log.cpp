/*
 * Reads the --log option, and writes the log either straight to syslog or, for standard error,
 * into kept_, each line stamped with the local time unless standard error is the journal, until
 * flush sends all of it in one fwrite. The destructor flushes before closing syslog, so kept lines
 * are not lost.
 */
#include "log.h"

#include "text.h"
#include "time_text.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

namespace wol {

std::string read_log_to(std::string_view value, LogTo &where) {
  if (value == "stderr") {
    where = LogTo::standard_error;
    return {};
  }
  if (value == "syslog") {
#ifdef _WIN32
    // `where` keeps the value it had.
    return "--log syslog: Windows has no syslog; the log goes to standard error";
#else
    where = LogTo::syslog;
    return {};
#endif
  }
  return "WHERE must be stderr or syslog, not " + quoted(value);
}

Log::Log(LogTo where, const char *program) : where_(where) {
  if (where_ == LogTo::syslog) {
    open_syslog(program);
  } else {
    // The journal stamps lines itself.
    stamped_ = !standard_error_is_journal();
  }
}

Log::~Log() {
  flush();
  if (where_ == LogTo::syslog) {
    close_syslog();
  }
}

void Log::write(const std::string &line) {
  if (where_ == LogTo::syslog) {
    write_syslog(line);
    return;
  }
  if (stamped_) {
    kept_ += local_time_text(std::chrono::system_clock::now());
    kept_ += ' ';
  }
  kept_ += line;
  kept_ += '\n';
}

void Log::flush() {
  if (!kept_.empty()) {
    (void)std::fwrite(kept_.data(), 1, kept_.size(), stderr);
    (void)std::fflush(stderr);
    kept_.clear();
  }
}

} // namespace wol
