// The log's system calls on Windows, which has no syslog (read_log_to()
// refuses --log syslog) and no journal.
#include "log.h"

namespace wol {

bool standard_error_is_journal() { return false; }

void open_syslog(const char * /*program*/) {}

void write_syslog(const std::string & /*line*/) {}

void close_syslog() {}

} // namespace wol
