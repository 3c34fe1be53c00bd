// wol-wake: wakes machines by Wake-on-LAN, on tarnwick-wol's public
// interface. The command line becomes a plan (command_line.h), the plan is
// carried out target by target (wake.h) from the command line and from
// files (target_file.h), to destinations worked out once (destinations.h),
// over the tools' own transport (transport.h); --up waits as up.h says.
// With --machines, each machine is woken as its line of the machines file
// (machines.h) says.
//
// Exit status: 0 when every datagram went (with -n: every target was
// valid; with --up: and the machine answered), 1 when any target failed, 2
// for a command line it cannot use, 3 when --up's machine did not answer in
// time, 4 when another machine answered at --up's host's address. With
// --machines, the highest of the machines' statuses.
#include "command_line.h"
#include "learn.h"
#include "machines.h"
#include "password.h"
#include "program.h"
#include "text.h"
#include "wake.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#ifndef WOL_WAKE_VERSION
#define WOL_WAKE_VERSION "unknown"
#endif

namespace {

constexpr int kFailed = 1;

// Wakes one machine as `settings` say: the command line's or a line's.
int wake_with(const wol::wake::Settings &settings, const std::vector<std::string> &macs,
              const std::vector<std::string> &files) {
  wol::wake::Waker waker(settings);
  if (!waker.prepare()) {
    return kFailed;
  }
  if (settings.up_host) {
    // One MAC: the command line checked.
    return waker.wake_and_wait(macs.front(), *settings.up_host);
  }
  for (const std::string &mac : macs) {
    waker.wake(wol::shown(mac), mac);
  }
  for (const std::string &file : files) {
    waker.wake_file(file);
  }
  waker.finish();
  return waker.failed() ? kFailed : 0;
}

// --machines FILE NAME...: each machine as its line says, what is shown as
// the command line says; the whole file must be usable.
int wake_machines(const wol::wake::Plan &plan) {
  wol::wake::MachinesRead read = wol::wake::read_machines(plan.machines_file);
  if (!read.machines) {
    wol::error_line(read.error);
    return kFailed;
  }
  int status = 0;
  for (const std::string &name : plan.macs) {
    const auto found =
        std::find_if(read.machines->begin(), read.machines->end(),
                     [&name](const wol::wake::Machine &m) { return m.name == name; });
    if (found == read.machines->end()) {
      wol::error_line(wol::shown(name) + ": no such machine in " + wol::shown(plan.machines_file));
      status = std::max(status, kFailed);
      continue;
    }
    wol::wake::Settings settings = found->settings;
    settings.dry_run = plan.settings.dry_run;
    settings.quiet = plan.settings.quiet;
    settings.verbose = plan.settings.verbose;
    status = std::max(status, wake_with(settings, {found->mac}, {}));
  }
  return status;
}

int run(wol::wake::Plan &plan) {
  switch (plan.mode) {
  case wol::wake::Mode::learn:
    return wol::wake::learn_machines(plan);
  case wol::wake::Mode::list_known:
    return wol::wake::list_known(plan);
  case wol::wake::Mode::wake:
    break;
  }
  if (!plan.machines_file.empty()) {
    return wake_machines(plan);
  }
  wol::wake::Settings &settings = plan.settings;
  if (settings.password_file) {
    const std::string error = wol::wake::read_password(*settings.password_file, settings.password);
    if (!error.empty()) {
      wol::error_line(error);
      return kFailed;
    }
  }
  return wake_with(settings, plan.macs, plan.files);
}

// A closed output pipe does not stop the wake-ups: every target is tried,
// and the lost output is reported at the end.
int wol_wake(const std::vector<std::string> &arguments) {
  wol::wake::Plan plan;
  return wol::program_main(
      {"wol-wake", WOL_WAKE_VERSION,
       [&plan](const std::vector<std::string_view> &args, wol::Action &action) {
         wol::wake::CommandLine command_line = wol::wake::read_command_line(args);
         if (command_line.plan) {
           plan = std::move(*command_line.plan);
           action = plan.action;
         }
         return command_line.error;
       },
       wol::wake::usage, [&plan] { return run(plan); }},
      arguments);
}

} // namespace

WOL_PROGRAM_MAIN(wol_wake)
