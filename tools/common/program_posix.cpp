// The program's arguments and files on Linux and other POSIX systems: the
// bytes as they are.
#include "program.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wol {

std::vector<std::string> program_arguments(int argc, char **argv) {
  return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

std::FILE *open_for_reading(const std::string &name) { return std::fopen(name.c_str(), "rb"); }

std::FILE *open_regular_file(const std::string &name, std::string &error) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  struct stat status = {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    error = "not a regular file";
    (void)::close(fd);
    return nullptr;
  }
  std::FILE *stream = ::fdopen(fd, "rb");
  if (stream == nullptr) {
    error = std::strerror(errno);
    (void)::close(fd);
  }
  return stream;
}

void read_standard_input_as_bytes() {}

int output_pipe() {
  struct stat status = {};
  if (::fstat(STDOUT_FILENO, &status) != 0 ||
      !(S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode))) {
    return -1;
  }
  return STDOUT_FILENO;
}

} // namespace wol
