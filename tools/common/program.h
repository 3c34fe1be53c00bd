// What a program gets from its system, the same way on every platform: its
// arguments in UTF-8, and files opened by UTF-8 names. On Windows both come
// from the wide (UTF-16) calls, whatever the code page, so that a file or an
// adapter named in any script can be given. One file per platform:
// program_posix.cpp, program_win32.cpp.
#ifndef WOL_COMMON_PROGRAM_H
#define WOL_COMMON_PROGRAM_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace wol {

// What a command line asks of a program.
enum class Action : std::uint8_t { run, help, version };

// The exit status of a command line that cannot be used, the same for
// every program.
constexpr int kBadCommandLine = 2;

// What a program is, for its main.
struct ProgramParts {
  std::string_view name;    // "wol-relay"
  std::string_view version; // its own
  // Reads the arguments after the program's name: the usage error (without
  // the program's name), or "" and the action asked for.
  std::function<std::string(const std::vector<std::string_view> &, Action &)> read;
  std::function<std::string()> usage; // --help's text
  std::function<int()> run;           // carries out what was read; the exit status
};

// The one main of every program: SIGPIPE ignored (a closed output pipe is a
// write that fails, reported once); a usage error written with a hint to
// --help (status 2); --help or --version written (status 0); or else the
// program run. Whatever escapes (memory that runs out) ends it with its
// message (status 1), and the standard output is checked once at the end
// for every line written (status 1 when it could not all be written).
int program_main(const ProgramParts &program, const std::vector<std::string> &arguments);

// Writes "NAME: MESSAGE" on standard error, NAME the running program's.
void error_line(const std::string &message);

// The arguments after the program's name, in UTF-8.
#ifdef _WIN32
std::vector<std::string> program_arguments(int argc, wchar_t **argv);
#else
std::vector<std::string> program_arguments(int argc, char **argv);
#endif

#ifdef _WIN32
// A wide (UTF-16) string of Windows' in UTF-8.
std::string utf8_of(const wchar_t *wide);
#endif

// Opens the file `name` (UTF-8) for reading bytes; null with errno set
// when it cannot.
std::FILE *open_for_reading(const std::string &name);

// The same for a file that is read again while the program runs (an
// allow-list on SIGHUP): only a regular file, opened without waiting (a
// FIFO would block the program until someone writes to it). Null with the
// reason in `error` when it cannot.
std::FILE *open_regular_file(const std::string &name, std::string &error);

// The directories where the tools keep what they learn between runs, in
// UTF-8. The system's: /var/lib/tarnwick-wol (on Windows
// %ProgramData%\tarnwick-wol). A user's own: root's is the system's;
// another user's $XDG_STATE_HOME/tarnwick-wol, or
// ~/.local/state/tarnwick-wol where XDG_STATE_HOME is not an absolute
// path; on Windows %LOCALAPPDATA%\tarnwick-wol. "" when the environment
// names none (no HOME).
std::string state_directory();
std::string system_state_directory();

// The path of `file` in `directory`, with the platform's separator.
std::string path_in(const std::string &directory, std::string_view file);

// Replaces the file `name` (UTF-8) with `text` so that a reader sees the
// old text or the new, never a part: written beside it under another name,
// flushed to the disk, then renamed over it. Missing directories are made;
// the old file's permissions are kept (a new one gets 0644). Returns why it
// could not be written, or "" (the old file then stands unchanged).
std::string replace_file(const std::string &name, std::string_view text);

// Standard input as bytes (Windows would otherwise turn CR LF into LF and
// stop at a Ctrl-Z).
void read_standard_input_as_bytes();

// Standard output's descriptor when it is a pipe or a socket, whose reader
// may go (| head); -1 otherwise, and on Windows. A wait can watch it for
// that (receive_calls.h's Wakeup with `output`).
int output_pipe();

} // namespace wol

// Defines the program's entry, which hands `run` its arguments (a
// std::vector<std::string>) and returns its status: main, or on Windows
// wmain (MinGW links it with -municode).
#ifdef _WIN32
#define WOL_PROGRAM_MAIN(run)                                                                      \
  int wmain(int argc, wchar_t **argv) { return run(wol::program_arguments(argc, argv)); }
#else
#define WOL_PROGRAM_MAIN(run)                                                                      \
  int main(int argc, char **argv) { return run(wol::program_arguments(argc, argv)); }
#endif

#endif
