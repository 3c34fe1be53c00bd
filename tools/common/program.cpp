/*
 * Runs a program described by ProgramParts. program_main ignores SIGPIPE, records the name for
 * error_line in g_name, and calls asked. asked reads the arguments through program.read, then
 * prints a usage error, the help text or the version, or calls program.run. Standard output is
 * checked once at the end.
 */
#include "program.h"

#include "tarnwick_wol.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <new>

namespace wol {
namespace {

// The running program's name, once program_main knows it (the programs'
// names are literals, which outlive every call).
std::string_view g_name = "tarnwick-wol";

// Writes `text` to the standard output, whose errors are checked at the end.
void write_out(const std::string &text) { (void)std::fwrite(text.data(), 1, text.size(), stdout); }

int asked(const ProgramParts &program, const std::vector<std::string> &arguments) {
  const std::vector<std::string_view> args(arguments.begin(), arguments.end());
  Action action = Action::run;
  // action stays run unless read asks for help or the version.
  const std::string error = program.read(args, action);
  if (!error.empty()) {
    // For example: "wol-relay: unexpected argument 'x'" and then "Try 'wol-relay --help' for more
    // information."
    std::fprintf(stderr, "%.*s: %s\nTry '%.*s --help' for more information.\n",
                 static_cast<int>(program.name.size()), program.name.data(), error.c_str(),
                 static_cast<int>(program.name.size()), program.name.data());
    return kBadCommandLine;
  }
  switch (action) {
  case Action::help:
    write_out(program.usage());
    return 0;
  case Action::version:
    write_out(std::string(program.name) + " " + std::string(program.version) + " (tarnwick-wol " +
              wol_version() + ")\n");
    return 0;
  case Action::run:
    break;
  }
  return program.run();
}

} // namespace

int program_main(const ProgramParts &program, const std::vector<std::string> &arguments) {
#ifdef SIGPIPE
  (void)std::signal(SIGPIPE, SIG_IGN);
#endif
  // Copied into a std::string because c_str needs a terminated string, which a string_view does
  // not promise.
  const std::string name(program.name);
  g_name = program.name;
  // Starts at 1 so that a caught exception ends the program with status 1.
  int status = 1;
  try {
    status = asked(program, arguments);
  } catch (const std::bad_alloc &) {
    std::fprintf(stderr, "%s: out of memory\n", name.c_str());
  } catch (const std::exception &error) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), error.what());
  }
  // Buffered writes may fail only here; a failure gives status 1 even after a successful run.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::fprintf(stderr, "%s: cannot write the output: %s\n", name.c_str(), std::strerror(errno));
    return 1;
  }
  return status;
}

void error_line(const std::string &message) {
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(g_name.size()), g_name.data(),
               message.c_str());
}

} // namespace wol
