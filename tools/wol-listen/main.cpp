// wol-listen: shows the Wake-on-LAN packets that reach this machine, on
// tarnwick-wol's public interface. The command line becomes a plan
// (command_line.h), which is carried out by listening (listen.h) through the
// tools' receiver, each packet judged by the magic-packet reader and shown
// (report.h).
//
// Exit status: 0 when it stopped (with --expect: the packet arrived), 1
// when it cannot listen or write its output, 2 for a command line it cannot
// use, 3 when --expect's packet did not arrive.
#include "command_line.h"
#include "listen.h"
#include "program.h"

#include <string>
#include <string_view>
#include <vector>

#ifndef WOL_LISTEN_VERSION
#define WOL_LISTEN_VERSION "unknown"
#endif

namespace {

int wol_listen(const std::vector<std::string> &arguments) {
  wol::listen::Plan plan;
  return wol::program_main(
      {"wol-listen", WOL_LISTEN_VERSION,
       [&plan](const std::vector<std::string_view> &args, wol::Action &action) {
         const wol::listen::CommandLine command_line = wol::listen::read_command_line(args);
         if (command_line.plan) {
           plan = *command_line.plan;
           action = plan.action;
         }
         return command_line.error;
       },
       wol::listen::usage, [&plan] { return wol::listen::listen(plan.settings); }},
      arguments);
}

} // namespace

WOL_PROGRAM_MAIN(wol_listen)
