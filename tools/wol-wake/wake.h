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

#include <string>
#include <string_view>
#include <vector>

namespace wol::wake {

class Waker {
public:
  explicit Waker(const Settings &settings)
      : settings_(settings), planner_(settings.to), ethers_(settings.ethers_file) {}

  // Works out where the options send, and opens what -e needs; false, once
  // reported, when nothing could be sent.
  bool prepare();

  // Wakes `mac` (as written) at the options' destinations. `where` names
  // the target in messages.
  void wake(std::string_view where, std::string_view mac);
  // Wakes every target in the file `name` ("-": standard input).
  void wake_file(const std::string &name);
  // --up: wakes `mac` and waits until `host` answers (up.h). Returns 0
  // when it is up, 3 when the timeout passed first, 1 when the packet could
  // not be sent or the host cannot be asked.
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
  };

  // A datagram queued, and the line that says it went.
  struct Queued {
    std::string where;
    std::string mac;
    std::vector<unsigned char> packet;
    Destination to;
    std::string route;
  };

  std::optional<Target> target(std::string_view where, std::string_view mac,
                               const std::vector<Destination> &to);
  // Sends one copy of the packet to each destination; whether every one
  // went. Queued with the targets' others when `batch` says so (then it
  // goes with a later one, and says so then): many in one system call.
  bool send_copy(Target &target, bool batch = false);
  // Sends what is queued, and says of each that it went or why not;
  // whether each one went.
  std::vector<bool> send_queued();
  void send_copies(Target &target);
  // " via IFACE from SOURCE" for -v: the interface the destination names,
  // else the one whose address the system chose as the source.
  std::string route_of(const Destination &to);
  // Says why `where` failed, after what was queued before it.
  void fail(std::string_view where, std::string_view message);
  void say_failure(std::string_view where, std::string_view message);

  const Settings &settings_;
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
