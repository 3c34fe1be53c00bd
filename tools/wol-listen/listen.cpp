#include "listen.h"

#include "clock.h"
#include "ethers.h"
#include "interfaces.h"
#include "magic_packet.h"
#include "program.h"
#include "receiver.h"
#include "report.h"
#include "signals.h"
#include "text.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace wol::listen {
namespace {

// --mac's and --expect's MAC, or the message once written.
bool mac_of(const std::optional<std::string> &text, std::string_view option, EthersNames &names,
            std::optional<MacBytes> &out) {
  if (!text) {
    return true;
  }
  std::string error;
  out = read_mac(*text, names, error);
  if (!out) {
    error_line(std::string(option) + " " + shown(*text) + ": " + error);
  }
  return out.has_value();
}

// The room kept for output between writes: at 100,000 packets a second
// one write in many.
constexpr std::size_t kOutputRoom = 1 << 16;

class Listener {
public:
  explicit Listener(const Settings &settings) : settings_(settings) {}

  int run() {
    catch_signals();
    EthersNames names(settings_.ethers_file, settings_.known_file);
    if (!mac_of(settings_.mac, "--mac", names, only_) ||
        !mac_of(settings_.expect, "--expect", names, expected_)) {
      return kBadCommandLine;
    }
    ListenSettings sockets;
    sockets.ports = settings_.ports;
    sockets.ipv4 = settings_.ipv4;
    sockets.ipv6 = settings_.ipv6;
    sockets.ipv6_asked = !settings_.ipv4;
    sockets.frames = settings_.frames;
    interfaces_ = list_interfaces();
    if (settings_.iface) {
      const Interface *chosen = find_interface(interfaces_, *settings_.iface);
      if (chosen == nullptr) {
        error_line(unknown_interface(interfaces_, *settings_.iface));
        return kCannotListen;
      }
      chosen_ = *chosen;
      sockets.frame_interface = chosen->index;
    }
    if (const std::optional<ListenFailure> failed = receiver_.open(sockets)) {
      error_line(failure_message(*failed, "wol-listen"));
      return kCannotListen;
    }
    // A reader that goes (| head) ends the listening at once, not at the
    // next packet.
    if (const int out = output_pipe(); out >= 0) {
      receiver_.watch({out, true});
    }
    if (!settings_.quiet) {
      error_line("listening on " + describe_listening(sockets, receiver_.listening(false),
                                                      receiver_.listening(true),
                                                      chosen_ ? chosen_->name : ""));
    }
    (void)std::setvbuf(stdout, nullptr, _IOFBF, kOutputRoom);
    const int status = loop();
    return finish(status);
  }

private:
  int loop() {
    const std::optional<Clock::time_point> deadline =
        settings_.timeout_s ? std::optional<Clock::time_point>(
                                  Clock::now() + std::chrono::seconds(*settings_.timeout_s))
                            : std::nullopt;
    Arrival arrival;
    for (;;) {
      if (!receiver_.ready() && std::fflush(stdout) != 0) {
        return kCannotListen;
      }
      const Woken woken = receiver_.wait(milliseconds_until(deadline), arrival);
      const std::optional<int> ended =
          woken == Woken::arrival ? show_all(arrival) : end_of_wait(woken);
      if (ended) {
        return *ended;
      }
    }
  }

  // A wait that ended without an arrival: the listening's end, if it is one.
  std::optional<int> end_of_wait(Woken woken) {
    switch (woken) {
    case Woken::timeout:
      return ended("no packet for " + expected_text() + " in " +
                   std::to_string(settings_.timeout_s.value_or(0)) + " s");
    case Woken::watched: // the output's reader went
      error_line(std::string("cannot write the output: ") + std::strerror(EPIPE));
      return kCannotListen;
    case Woken::request: {
      const Request request = take_request();
      if (request == Request::stop || request == Request::reload) { // SIGHUP: the terminal went
        return ended("stopped before a packet for " + expected_text() + " arrived");
      }
      return std::nullopt;
    }
    case Woken::arrival:
      break;
    }
    return std::nullopt;
  }

  // Shows each packet of the arrival that is asked for; the listening's end,
  // if one of them ends it.
  std::optional<int> show_all(const Arrival &arrival) {
    report_drops();
    if (!from_chosen_interface(arrival)) {
      return std::nullopt;
    }
    for (const MagicReading &reading :
         read_magic_packets(arrival.bytes.data(), arrival.bytes.size())) {
      if (only_ && reading.mac != only_) {
        continue;
      }
      if (!show(arrival, reading)) {
        return kCannotListen; // a full disk: the write that fails says so
      }
      ++shown_count_;
      if ((expected_ && reading.verdict == Verdict::ok && reading.mac == expected_) ||
          (settings_.count && shown_count_ >= static_cast<std::size_t>(*settings_.count))) {
        return kStopped;
      }
    }
    return std::nullopt;
  }

  // Without --expect, any end is the listening's end; with it, the packet
  // did not come.
  int ended(const std::string &why) {
    if (!expected_) {
      return kStopped;
    }
    error_line(why);
    return kNotArrived;
  }

  // The output written, the drops said, and with --json the summary.
  int finish(int status) {
    if (settings_.json && status != kCannotListen) {
      (void)std::fputs((json_summary(shown_count_, receiver_.dropped()) + "\n").c_str(), stdout);
    }
    const std::uint64_t dropped = receiver_.dropped();
    if (dropped != 0 && !settings_.quiet) {
      error_line("the system dropped " + std::to_string(dropped) +
                 (dropped == 1 ? " datagram" : " datagrams") + " unread in all, its buffer full (" +
                 std::to_string(shown_count_) + " shown)");
    }
    return status;
  }

  // What the system dropped since the last word of it, said at most once a
  // second on standard error: the lines shown are not all there were.
  void report_drops() {
    const Clock::time_point now = Clock::now();
    if (now < next_drop_word_) {
      return;
    }
    next_drop_word_ = now + std::chrono::seconds(1); // asked at most once a second
    const std::uint64_t dropped = receiver_.dropped();
    if (dropped == drops_said_) {
      return;
    }
    const std::uint64_t more = dropped - drops_said_;
    error_line(std::to_string(more) + (more == 1 ? " datagram" : " datagrams") +
               " dropped unread by the system, its buffer full");
    drops_said_ = dropped;
  }

  [[nodiscard]] std::string expected_text() const {
    return expected_ ? colon_mac(*expected_) : std::string();
  }

  [[nodiscard]] bool from_chosen_interface(const Arrival &arrival) const {
    if (!chosen_) {
      return true;
    }
    return arrival.interface_index == chosen_->index ||
           (arrival.interface_index != 0 && arrival.interface_index == chosen_->ipv4_index);
  }

  // Writes the packet's line; false when it cannot be written.
  bool show(const Arrival &arrival, const MagicReading &reading) {
    const Place &place = place_of_arrival(arrival);
    line_.clear();
    if (settings_.json) {
      append_json_line(line_, arrival, reading, place);
    } else {
      append_text_line(line_, arrival, reading, place);
    }
    line_ += '\n';
    return std::fwrite(line_.data(), 1, line_.size(), stdout) == line_.size();
  }

  // Where the arrival came from, as its line shows it: made again only when
  // the interface or the source differs from the last arrival's (a stream
  // comes from one place).
  const Place &place_of_arrival(const Arrival &arrival) {
    if (place_known_ && arrival.interface_index == place_index_ &&
        arrival.source.ipv6 == place_source_.ipv6 && arrival.source.bytes == place_source_.bytes &&
        arrival.source.scope == place_source_.scope) {
      return place_;
    }
    const Interface *in = interface_of_index(interfaces_, arrival.interface_index);
    if ((in == nullptr && arrival.interface_index != 0) ||
        (arrival.source.scope != 0 &&
         interface_of_index(interfaces_, arrival.source.scope) == nullptr)) {
      interfaces_ = list_interfaces(); // one that came after the start
      in = interface_of_index(interfaces_, arrival.interface_index);
    }
    place_ = place_of(in != nullptr ? in->name : std::string(),
                      scoped_text(interfaces_, arrival.source));
    place_index_ = arrival.interface_index;
    place_source_ = arrival.source;
    place_known_ = true;
    return place_;
  }

  const Settings &settings_;
  std::optional<MacBytes> only_;
  std::optional<MacBytes> expected_;
  Interfaces interfaces_;
  std::optional<Interface> chosen_;
  Receiver receiver_;
  std::size_t shown_count_ = 0;
  std::string line_; // the line being written, its room kept
  Place place_;
  unsigned place_index_ = 0;
  Endpoint place_source_;
  bool place_known_ = false;
  std::uint64_t drops_said_ = 0;
  Clock::time_point next_drop_word_;
};

} // namespace

int listen(const Settings &settings) { return Listener(settings).run(); }

} // namespace wol::listen
