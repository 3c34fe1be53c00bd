// wol-relay: carries wake-ups across subnets, on tarnwick-wol's public
// interface. The command line becomes a plan (command_line.h), carried out
// by the relay (relay.h): each request received through the tools'
// receiver is judged (policy.h: allow-list, --from, duplicates, rate
// limits, no loops), sent on through the tools' transport as wol-wake sends,
// and logged (log.h).
//
// Exit status: 0 when a signal stopped it, 1 when it cannot start, 2 for a
// command line it cannot use.
#include "command_line.h"
#include "program.h"
#include "relay.h"

#include <string>
#include <string_view>
#include <vector>

#ifndef WOL_RELAY_VERSION
#define WOL_RELAY_VERSION "unknown"
#endif

namespace {

int wol_relay(const std::vector<std::string> &arguments) {
  wol::relay::Plan plan;
  return wol::program_main(
      {"wol-relay", WOL_RELAY_VERSION,
       [&plan](const std::vector<std::string_view> &args, wol::Action &action) {
         const wol::relay::CommandLine command_line = wol::relay::read_command_line(args);
         if (command_line.plan) {
           plan = *command_line.plan;
           action = plan.action;
         }
         return command_line.error;
       },
       wol::relay::usage, [&plan] { return wol::relay::relay(plan.settings); }},
      arguments);
}

} // namespace

WOL_PROGRAM_MAIN(wol_relay)
