// The plan carried out: each target's packet built by the library, then
// sent through the transport to the destinations worked out once for the
// run (or to a file line's own), or shown in a dry run, with one line of
// output per datagram and one message per failure. Every target is tried,
// whatever happened to the ones before it.
#ifndef WOL_WAKE_WAKE_H
#define WOL_WAKE_WAKE_H

#include "command_line.h"
#include "destinations.h"
#include "ethers.h"
#include "transport.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wol::wake {

// The way a datagram left, as -v shows it: the interface and the source
// address the system chose, or why it has no route.
struct Route {
  std::string interface; // "" when unknown
  std::string source;    // "" when unknown
  std::string error;     // when not empty, why there is no route
};

// What a Waker tells, for a program that shows it otherwise than wol-wake
// does (wol-serve's replies). An empty function: wol-wake's line on
// standard output, or its message on standard error.
struct WakeReport {
  // A datagram went: its MAC (aa:bb:cc:dd:ee:ff), where to (as every line
  // shows it), and, with -v, its route.
  std::function<void(const std::string &mac, const std::string &to, const Route &route)> sent;
  // Something failed: where (a target, a destination, a host; "" for the
  // options), and why.
  std::function<void(std::string_view where, std::string_view message)> failed;
  // --up's host answered, this long after the first copy.
  std::function<void(std::chrono::milliseconds after)> up;
};

class Waker {
public:
  explicit Waker(const Settings &settings, WakeReport report = {})
      : settings_(settings), report_(std::move(report)), planner_(settings.to),
        ethers_(settings.ethers_file, settings.known_file) {}

  // Works out where the options send, and opens what -e needs; false, once
  // reported, when nothing could be sent.
  bool prepare();

  // Wakes `mac` (as written) at the options' destinations. `where` names
  // the target in messages.
  void wake(std::string_view where, std::string_view mac);
  // Wakes every target in the file `name` ("-": standard input).
  void wake_file(const std::string &name);
  // --up: wakes `mac` and waits until `host` answers (up.h), as the machine
  // woken (RightMachine, probe.h). Returns 0 when it is up, 3 when the
  // timeout passed first, 4 when another machine answered at its address,
  // 1 when the packet could not be sent or the host cannot be asked.
  int wake_and_wait(std::string_view mac, const std::string &host);

  // Sends what is still queued; once every target was given.
  void finish() { (void)send_queued(); }

  [[nodiscard]] bool failed() const { return failed_; }

private:
  // A target's packet and where it goes.
  struct Target {
    std::string where;
    std::string mac; // as every line shows it: aa:bb:cc:dd:ee:ff
    std::vector<unsigned char> packet;
    std::vector<Destination> to;
    std::vector<bool> failed; // each destination's, once failed not tried again
    MacBytes bytes{};         // the MAC's
  };

  // A datagram queued, and the line that says it went.
  struct Queued {
    std::string where;
    std::string mac;
    std::vector<unsigned char> packet;
    Destination to;
    Route route;
  };

  std::optional<Target> target(std::string_view where, std::string_view mac,
                               const std::vector<Destination> &to);
  // Where a machine goes when the options choose no destination: where it
  // was last seen (known_machines.h), when that is on a link now; `to` else.
  std::vector<Destination> destinations_of(std::string_view where, const MacBytes &mac,
                                           const std::vector<Destination> &to);
  // Sends one copy of the packet to each destination; whether every one
  // went. Queued with the targets' others when `batch` says so (then it
  // goes with a later one, and says so then): many in one system call.
  bool send_copy(Target &target, bool batch = false);
  // Sends what is queued, and says of each that it went or why not;
  // whether each one went.
  std::vector<bool> send_queued();
  void send_copies(Target &target);
  // For -v: the interface the destination names, else the one whose
  // address the system chose as the source; nothing without -v.
  Route route_of(const Destination &to);
  // Says that a datagram went (or with -n, would go).
  void say_sent(const std::string &mac, const Destination &to, const Route &route,
                const std::vector<unsigned char> *dry_run_packet) const;
  // Says why the options cannot be used.
  void say_error(const std::string &message) const;
  // Says why `where` failed, after what was queued before it.
  void fail(std::string_view where, std::string_view message);
  void say_failure(std::string_view where, std::string_view message);

  const Settings &settings_;
  WakeReport report_;
  DestinationPlanner planner_;
  Destinations planned_;
  Transport transport_;
  EthersNames ethers_;
  std::vector<Queued> queued_;
  bool reading_stdin_ = false;
  bool failed_ = false;
};

} // namespace wol::wake

#endif
