// wol-serve: wakes the machines of a file over HTTP, on tarnwick-wol's
// public interface: a page at / and a JSON API under /api/ (api.h says who
// may do what), served by server.h, the wakes carried out as wol-wake
// carries them out (waking.h), the machines' state asked in the background
// (status.h).
//
// Exit status: 0 stopped by a signal, 1 cannot serve (a file, the address),
// 2 a command line that cannot be used.
#include "api.h"
#include "crypto.h"
#include "log.h"
#include "machines.h"
#include "page.h"
#include "program.h"
#include "serve_options.h"
#include "server.h"
#include "signals.h"
#include "status.h"
#include "text.h"
#include "tokens.h"
#include "waking.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#ifndef WOL_SERVE_VERSION
#define WOL_SERVE_VERSION "unknown"
#endif

namespace {

using wol::serve::ServePlan;

constexpr int kFailed = 1;

int new_token(const ServePlan &plan, const std::string &client) {
  const std::optional<std::string> token = wol::serve::new_token();
  const std::optional<wol::serve::Digest> digest =
      token ? wol::serve::sha256(*token) : std::nullopt;
  if (!token || !digest) {
    wol::error_line("the system's random generator or SHA-256 failed");
    return kFailed;
  }
  const std::string text =
      "Token for " + client + " (shown once; give it to the client, keep no other copy):\n  " +
      *token + "\nIts line for the tokens file (the token's digest only):\n  " +
      wol::serve::line_for(client, *digest, plan.new_token_machines) + "\n";
  (void)std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

// The address as a URL's host: an IPv6 one in brackets.
std::string url_host(const std::string &address) {
  return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

// The files read into a setup, or null once `say` has said what is wrong.
std::shared_ptr<const wol::serve::Setup>
read_setup(const ServePlan &plan, int port, const std::function<void(const std::string &)> &say) {
  auto setup = std::make_shared<wol::serve::Setup>();
  wol::wake::MachinesRead machines = wol::wake::read_machines(plan.machines_file);
  if (!machines.machines) {
    say(machines.error);
    return nullptr;
  }
  for (wol::wake::Machine &each : *machines.machines) {
    setup->machines.push_back(std::make_shared<const wol::wake::Machine>(std::move(each)));
  }
  if (plan.tokens_file) {
    wol::serve::TokensRead tokens = wol::serve::read_tokens(*plan.tokens_file);
    if (!tokens.tokens) {
      say(tokens.error);
      return nullptr;
    }
    setup->tokens = std::move(tokens.tokens);
  }
  const std::string port_text = std::to_string(port);
  setup->hosts.push_back(url_host(plan.address) + ":" + port_text);
  if (wol::serve::loopback(plan.address)) {
    setup->hosts.push_back("localhost:" + port_text);
  }
  setup->hosts.insert(setup->hosts.end(), plan.hosts.begin(), plan.hosts.end());
  setup->client_rate = plan.client_rate.value_or(wol::serve::kDefaultClientRate);
  setup->machine_rate = plan.machine_rate.value_or(wol::serve::kDefaultMachineRate);
  return setup;
}

int serve(const ServePlan &plan) {
  // The signals first: one in the first moments asks what it asks.
  wol::catch_signals();
  wol::Log log(plan.log, "wol-serve");
  // Every line goes at once: the server logs from its loop's thread alone.
  const auto log_line = [&log](const std::string &line) {
    log.write(line);
    log.flush();
  };
  const std::shared_ptr<const wol::serve::Setup> setup =
      read_setup(plan, plan.port, wol::error_line);
  if (!setup) {
    return kFailed;
  }
  wol::serve::Watcher watcher({}, [](const wol::wake::Machine &machine) {
    return wol::serve::probe_once(machine, std::chrono::seconds(2));
  });
  wol::serve::Api api(setup, wol::serve::page_files(),
                      [&watcher](const std::string &name) { return watcher.state_of(name); });
  wol::serve::Server server(
      api, wol::serve::Limits{},
      {wol::serve::carry_out, log_line, [&plan, &watcher, &log_line]() {
         std::shared_ptr<const wol::serve::Setup> again = read_setup(plan, plan.port, log_line);
         if (again) {
           watcher.watch(again->machines);
           log_line("read again: " + std::to_string(again->machines.size()) + " machines");
         } else {
           log_line("kept the machines and tokens as they were");
         }
         return again;
       }});
  if (const std::string error = server.listen(plan.address, plan.port); !error.empty()) {
    wol::error_line(error);
    return kFailed;
  }
  watcher.watch(setup->machines);
  log_line("serving " + std::to_string(setup->machines.size()) + " machines on http://" +
           url_host(plan.address) + ":" + std::to_string(server.port()) + "/ " +
           (setup->tokens && plan.tokens_file
                ? "for the clients of " + wol::shown(*plan.tokens_file)
                : std::string("without tokens (loopback only)")));
  server.run();
  watcher.stop();
  log_line(server.summary());
  return 0;
}

int wol_serve(const std::vector<std::string> &arguments) {
  ServePlan plan;
  return wol::program_main(
      {"wol-serve", WOL_SERVE_VERSION,
       [&plan](const std::vector<std::string_view> &args, wol::Action &action) {
         wol::serve::ServeCommandLine command_line = wol::serve::read_serve_command_line(args);
         if (command_line.plan) {
           plan = std::move(*command_line.plan);
           action = plan.action;
         }
         return command_line.error;
       },
       wol::serve::serve_usage,
       [&plan] {
         return plan.new_token_client ? new_token(plan, *plan.new_token_client) : serve(plan);
       }},
      arguments);
}

} // namespace

WOL_PROGRAM_MAIN(wol_serve)
