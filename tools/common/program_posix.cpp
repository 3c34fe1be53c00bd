// The program's arguments and files on Linux and other POSIX systems: the
// bytes as they are.
#include "program.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wol {
namespace {

// Makes `directory` and every missing one above it (0755, less the umask).
// Returns why one could not be made, or "".
std::string make_directories(const std::string &directory) {
  // Starts the search after position 0 so the root slash makes no empty part: "/var/lib/x" gives
  // "/var", "/var/lib", then "/var/lib/x", when find returns npos and substr takes the whole
  // string.
  for (std::size_t end = directory.find('/', 1);; end = directory.find('/', end + 1)) {
    const std::string part = directory.substr(0, end);
    struct stat status = {};
    if (::stat(part.c_str(), &status) != 0) {
      // EEXIST covers a directory another process made between the stat and the mkdir.
      if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
        return "cannot make " + part + ": " + std::strerror(errno);
      }
    } else if (!S_ISDIR(status.st_mode)) {
      return part + ": not a directory";
    }
    if (end == std::string::npos) {
      return {};
    }
  }
}

// Writes all of `text` to `fd`, and flushes it to the disk; false with
// errno set when it could not.
bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t wrote = ::write(fd, text.data(), text.size());
    if (wrote < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    // write may take fewer bytes than asked; the loop sends the rest.
    text.remove_prefix(static_cast<std::size_t>(wrote));
  }
  // fsync makes the bytes reach the disk before replace_file renames the file over the old one.
  return ::fsync(fd) == 0;
}

} // namespace

std::vector<std::string> program_arguments(int argc, char **argv) {
  // With argc 0 the vector is empty; otherwise argv[0], the program's name, is skipped.
  return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

std::FILE *open_for_reading(const std::string &name) { return std::fopen(name.c_str(), "rb"); }

std::FILE *open_regular_file(const std::string &name, std::string &error) {
  // O_NONBLOCK keeps a FIFO from blocking the open; the fstat check below then turns it away.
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
  // On success the stream owns fd, and closing the stream closes it.
  std::FILE *stream = ::fdopen(fd, "rb");
  if (stream == nullptr) {
    error = std::strerror(errno);
    (void)::close(fd);
  }
  return stream;
}

std::string system_state_directory() { return "/var/lib/tarnwick-wol"; }

std::string state_directory() {
  if (::geteuid() == 0) {
    return system_state_directory();
  }
  const char *state = std::getenv("XDG_STATE_HOME");
  // Only an absolute XDG_STATE_HOME is used; a relative one falls back to HOME.
  if (state != nullptr && state[0] == '/') {
    return std::string(state) + "/tarnwick-wol";
  }
  const char *home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') {
    return std::string(home) + "/.local/state/tarnwick-wol";
  }
  return {};
}

std::string path_in(const std::string &directory, std::string_view file) {
  std::string path = directory;
  // An empty directory gives a path from the root: path_in("", "x") is "/x".
  if (path.empty() || path.back() != '/') {
    path += '/';
  }
  path.append(file);
  return path;
}

std::string replace_file(const std::string &name, std::string_view text) {
  const std::size_t slash = name.rfind('/');
  // A slash at 0 means the file sits in the root, so there is no directory to make.
  if (slash != std::string::npos && slash != 0) {
    if (std::string error = make_directories(name.substr(0, slash)); !error.empty()) {
      return error;
    }
  }
  struct stat old = {};
  const bool existed = ::stat(name.c_str(), &old) == 0;
  // The process id keeps two processes that replace the same file from sharing one temporary name.
  const std::string temporary = name + ".new." + std::to_string(::getpid());
  // The mask 07777 keeps the permission bits along with the setuid, setgid and sticky bits.
  const mode_t mode = existed ? (old.st_mode & 07777U) : 0644;
  // A file of that name is left from a run that stopped half-way.
  (void)::unlink(temporary.c_str());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    return std::string("cannot write: ") + std::strerror(errno);
  }
  // fchmod restores the old mode exactly, since open's mode is reduced by the umask; a new file
  // keeps 0644 less the umask.
  const bool written = (!existed || ::fchmod(fd, mode) == 0) && write_all(fd, text);
  // Saved because close may overwrite errno.
  const int write_error = errno;
  if (::close(fd) != 0 || !written) {
    // When the write succeeded, the failure was close's, so errno is close's error.
    const int error = written ? errno : write_error;
    (void)::unlink(temporary.c_str());
    return std::string("cannot write: ") + std::strerror(error);
  }
  // The temporary sits in the same directory as name, so rename replaces name in one step.
  if (::rename(temporary.c_str(), name.c_str()) != 0) {
    const int error = errno;
    (void)::unlink(temporary.c_str());
    return std::string("cannot replace: ") + std::strerror(error);
  }
  return {};
}

// Does nothing here: POSIX streams already pass bytes unchanged.
void read_standard_input_as_bytes() {}

int output_pipe() {
  struct stat status = {};
  // Only a FIFO or a socket counts; a terminal or a regular file gives -1.
  if (::fstat(STDOUT_FILENO, &status) != 0 ||
      (!S_ISFIFO(status.st_mode) && !S_ISSOCK(status.st_mode))) {
    return -1;
  }
  return STDOUT_FILENO;
}

} // namespace wol
