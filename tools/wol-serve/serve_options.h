// wol-serve's command line turned into a plan, from its option table
// (which also writes --help, the manual page's options and the docs'
// table): serve the machines of a file, or make a new token.
#ifndef WOL_SERVE_SERVE_OPTIONS_H
#define WOL_SERVE_SERVE_OPTIONS_H

#include "log.h"
#include "program.h"
#include "rate.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wol::serve {

constexpr int kDefaultPort = 9009;

struct ServePlan {
  Action action = Action::run;
  std::string machines_file;              // --machines
  std::optional<std::string> tokens_file; // --tokens
  std::string address = "127.0.0.1";      // --listen ADDRESS:PORT
  int port = kDefaultPort;
  std::vector<std::string> hosts;    // --host, in order
  std::optional<Rate> client_rate;   // --client-rate
  std::optional<Rate> machine_rate;  // --machine-rate
  LogTo log = LogTo::standard_error; // --log
  // --new-token CLIENT [MACHINE...]: make a token instead of serving.
  std::optional<std::string> new_token_client;
  std::vector<std::string> new_token_machines;
};

struct ServeCommandLine {
  std::optional<ServePlan> plan;
  std::string error;
};

ServeCommandLine read_serve_command_line(const std::vector<std::string_view> &args);

// Whether `address` is a loopback address (127.0.0.0/8, ::1).
bool loopback(std::string_view address);

std::string serve_usage();

} // namespace wol::serve

#endif
