/*
 * Runs the relay. run() reads the rules, then sets up the machine's view, the transport and the
 * listening sockets in that order, logs the started line and enters loop(). The loop waits for
 * requests, signals, interface changes and the refusal counts' due times. Each arrival is judged
 * by the policy: a refusal is logged or counted through Refusals, and a forward is queued in
 * forwards_ and sent with the rest of its burst. send_forwards runs before any log line that must
 * come after those forwards, and the counts feed the summary written on stop and on report.
 */
#include "relay.h"

#include "allow_list.h"
#include "clock.h"
#include "interfaces.h"
#include "log.h"
#include "messages.h"
#include "policy.h"
#include "program.h"
#include "receiver.h"
#include "refusals.h"
#include "signals.h"
#include "text.h"
#include "this_machine.h"
#include "transport.h"

#include <array>
#include <memory>

namespace wol::relay {
namespace {

// -l's addresses, a link-local one with the interface after its '%'; or the
// message.
std::optional<std::vector<Endpoint>> listen_addresses(const std::vector<std::string> &given,
                                                      const Interfaces &interfaces) {
  std::vector<Endpoint> out;
  for (const std::string &text : given) {
    // npos when there is no '%', and substr(0, npos) then takes the whole text.
    const std::size_t percent = text.find('%');
    std::optional<Endpoint> address = parse_address(std::string_view(text).substr(0, percent));
    if (!address) {
      error_line("-l " + quoted(text) + ": not an address");
      return std::nullopt;
    }
    if (percent != std::string::npos) {
      const Interface *link = find_interface(interfaces, text.substr(percent + 1));
      if (link == nullptr) {
        error_line("-l " + quoted(text) + ": " +
                   unknown_interface(interfaces, text.substr(percent + 1)));
        return std::nullopt;
      }
      // The address carries the interface's index as its scope, which tells the same link-local
      // address on two links apart.
      address->scope = link->index;
    } else if (is_link_local(*address)) {
      error_line("-l " + quoted(text) +
                 ": a link-local address is one on each link; name its "
                 "interface: " +
                 shown(text) + "%IFACE");
      return std::nullopt;
    }
    out.push_back(*address);
  }
  return out;
}

// The most forwards sent in one go.
constexpr std::size_t kForwardsAtOnce = 64;

// A request judged to be forwarded, waiting for the burst's others.
struct Forward {
  // Room for the packet and a password of at most six bytes; size says how much is used.
  std::array<unsigned char, kMagicPacketSize + 6> bytes{}; // the packet and its password
  std::size_t size = 0;
  bool password = false;
  MacBytes mac{};
  std::string name; // the allow-list's
  Endpoint source;
  int source_port = 0;
};

class Relay {
public:
  explicit Relay(const Settings &settings)
      : settings_(settings), log_(settings.log, "wol-relay"),
        machine_(settings.to, settings.to_port) {}

  int run() {
    // Before anything else: a signal in the first moments finds its handler
    // (SIGHUP's default would end the relay, which systemd counts as clean).
    catch_signals();
    // The allow-list and -i are checked before any socket is opened, so a bad file stops the relay
    // with kCannotStart and nothing opened.
    const std::optional<Rules> rules = read_rules();
    if (!rules) {
      return kCannotStart;
    }
    policy_ = std::make_unique<Policy>(*rules);
    // What start() returns, if anything, is handed to the receiver once it is open; when it fires,
    // check_watch handles it.
    const std::optional<Wakeup> watch = machine_.start();
    // A named interface for sending must exist among those start() read, or the relay does not
    // start.
    if (settings_.to.iface &&
        find_interface(machine_.interfaces(), *settings_.to.iface) == nullptr) {
      error_line(unknown_interface(machine_.interfaces(), *settings_.to.iface));
      return kCannotStart;
    }
    if (settings_.to.ethernet) {
      if (const std::optional<std::string> failed = transport_.open_frames()) {
        error_line("-e: " + *failed);
        return kCannotStart;
      }
    }
    ListenSettings sockets;
    sockets.ports = {settings_.port};
    const std::optional<std::vector<Endpoint>> addresses =
        listen_addresses(settings_.listen, machine_.interfaces());
    if (!addresses) {
      return kCannotStart;
    }
    sockets.addresses = *addresses;
    if (const std::optional<ListenFailure> failed = receiver_.open(sockets)) {
      error_line(failure_message(*failed, "wol-relay"));
      return kCannotStart;
    }
    if (watch) {
      receiver_.watch(*watch);
    }
    // Set once the sockets are open, so the summary's seconds count from when receiving began.
    started_ = Clock::now();
    log_.write(
        started_line(describe_listening(sockets, receiver_.listening(false),
                                        receiver_.listening(true), "", machine_.interfaces()),
                     settings_.to, settings_.to_port, policy_->rules()));
    return loop();
  }

private:
  // Builds the policy's rules from the settings; returns nullopt after an error line when the
  // allow-list cannot be read or -i cannot be planned.
  std::optional<Rules> read_rules() {
    Rules rules;
    if (settings_.allow) {
      AllowListRead read = read_allow_list(*settings_.allow);
      if (!read.list) {
        error_line(read.error);
        return std::nullopt;
      }
      rules.allow = std::move(read.list);
      rules.allow_file = shown(*settings_.allow);
    }
    rules.from = settings_.from;
    rules.per_mac = settings_.per_mac;
    rules.global = settings_.global;
    if (settings_.to.address) {
      DestinationPlanner planner(settings_.to);
      const Destinations to = planner.for_option(*settings_.to.address, settings_.to_port);
      if (!to.error.empty()) {
        error_line("-i " + to.error);
        return std::nullopt;
      }
      // Only the first of -i's destinations is kept, for the loop check.
      rules.forward_to = to.list.front().address;
    }
    return rules;
  }

  int loop() {
    Arrival request;
    for (;;) {
      // ready() false means nothing more is waiting at once: the burst is over, so its forwards
      // and log lines go out before the relay may sleep.
      if (!receiver_.ready()) {
        // All that the last burst brought: its forwards in as few system
        // calls as the system allows, its lines in one write.
        send_forwards();
        log_.flush();
      }
      // The wait ends at the next due refusal count at the latest.
      const Woken woken = receiver_.wait(milliseconds_until(refusals_.next_due()), request);
      const Clock::time_point now = Clock::now();
      // Due counts are written on every wake, whatever caused it, so a busy relay still writes
      // them on time.
      write_counts(now, false);
      switch (woken) {
      case Woken::arrival:
        handle(request, now);
        break;
      case Woken::watched:
        send_forwards(); // to the destinations they were judged for
        machine_.check_watch();
        break;
      case Woken::timeout:
        break;
      case Woken::request:
        // Forwards already judged go out before a stop, reload or report acts, so none is lost on
        // stop, and each is logged before the reload or report line.
        send_forwards();
        switch (take_request()) {
        case Request::stop:
          summary();
          return kStopped;
        case Request::reload:
          reload();
          break;
        case Request::report:
          summary();
          break;
        case Request::none:
          break;
        }
        break;
      }
    }
  }

  // A source as the log shows it: its address, a link-local one with its link.
  [[nodiscard]] std::string source_text(const Endpoint &source) const {
    return scoped_text(machine_.interfaces(), source);
  }

  // "MAC (NAME) from SOURCE:PORT", "- from SOURCE:PORT".
  [[nodiscard]] std::string who(const std::optional<MacBytes> &mac, const std::string &name,
                                const Endpoint &source, int port) const {
    // With no MAC read, "-" takes its place; an empty name adds nothing.
    return (mac ? colon_mac(*mac) : "-") + (name.empty() ? "" : " (" + name + ")") + " from " +
           shown_destination(source_text(source), port);
  }

  void write_counts(Clock::time_point now, bool all) {
    const std::vector<std::string> lines =
        refusals_.due(now, all, [this](const Endpoint &each) { return source_text(each); });
    if (!lines.empty()) {
      send_forwards(); // the log keeps the order of what happened
    }
    for (const std::string &line : lines) {
      log_.write(line);
    }
  }

  void handle(const Arrival &request, Clock::time_point now) {
    // Every arrival counts as a request, whether it is forwarded or refused.
    ++counts_.requests;
    const Facts facts = machine_.facts(request, transport_);
    const Ruling ruling = policy_->judge(request, facts, now);
    if (ruling.refusal != Refusal::none) {
      ++counts_.refused[static_cast<std::size_t>(ruling.refusal)];
      // Only the first refusal of its kind in a window is written here; the rest come out later in
      // a count line from write_counts.
      if (refusals_.refused(ruling.refusal, request.source, now)) {
        send_forwards(); // the log keeps the order of what happened
        log_.write("refused " +
                   who(ruling.reading.mac, ruling.name, request.source, request.source_port) +
                   ": " + std::string(refusal_name(ruling.refusal)) + ": " + ruling.reason);
      }
      return;
    }
    // judge refuses as not-magic whenever no MAC was read, so this only guards the dereference
    // below.
    if (!ruling.reading.mac) {
      return;
    }
    // The packet sent on is the one received, whose sixteen copies the
    // reader checked, with its password: what came before it stays behind.
    Forward forward;
    forward.mac = *ruling.reading.mac;
    forward.name = ruling.name;
    forward.source = request.source;
    forward.source_port = request.source_port;
    forward.password = !ruling.reading.password.empty();
    // offset is where the reader found the packet in the datagram; the copy takes kMagicPacketSize
    // bytes from there plus the password's length.
    forward.size = kMagicPacketSize + ruling.reading.password.size();
    std::copy_n(request.bytes.begin() + static_cast<std::ptrdiff_t>(ruling.reading.offset),
                forward.size, forward.bytes.begin());
    forwards_.push_back(std::move(forward));
    // The queue is sent once it holds kForwardsAtOnce, so it never grows past that.
    if (forwards_.size() == kForwardsAtOnce) {
      send_forwards();
    }
  }

  // Sends every forward waiting to every destination; what went, and what
  // failed in `failures`, for each.
  void send_to_destinations(const std::vector<std::size_t> &which, std::vector<std::string> &sent,
                            std::vector<std::string> &failures) {
    const Destinations &to = machine_.destinations(transport_);
    std::vector<Transport::Outgoing> outgoing;
    outgoing.reserve(which.size() * to.list.size());
    for (const std::size_t i : which) {
      // Each forward's failures start as the destinations' error, if any, and its sent list starts
      // empty, which also resets them for the retry.
      failures[i] = to.error;
      sent[i].clear();
      for (const Destination &each : to.list) {
        // Every forward to every destination, forward by forward; the results come back in this
        // order, and the loop below walks them in step.
        outgoing.push_back({&each, forwards_[i].bytes.data(), forwards_[i].size});
      }
    }
    const std::vector<std::optional<std::string>> results = transport_.send_all(outgoing);
    std::size_t result = 0;
    for (const std::size_t i : which) {
      for (const Destination &each : to.list) {
        const std::optional<std::string> &failed = results[result++];
        // Each result goes to sent or to failures. Sent destinations are joined by ", " and
        // failures by "; ", because a failure carries its own reason after ": ".
        std::string &into = failed ? failures[i] : sent[i];
        if (!into.empty()) {
          into += failed ? "; " : ", ";
        }
        into += each.shown;
        if (failed) {
          into += ": " + shown(*failed);
        }
      }
    }
  }

  void send_forwards() {
    if (forwards_.empty()) {
      return;
    }
    std::vector<std::size_t> all(forwards_.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
      all[i] = i;
    }
    std::vector<std::string> sent(forwards_.size());
    std::vector<std::string> failures(forwards_.size());
    send_to_destinations(all, sent, failures);
    // The interfaces may have changed unseen: read them, and try once more
    // what went nowhere (never what went somewhere: none gets it twice).
    std::vector<std::size_t> nowhere;
    for (std::size_t i = 0; i < forwards_.size(); ++i) {
      // An empty sent list means no destination took the forward; a forward that reached any
      // destination is not retried.
      if (sent[i].empty()) {
        nowhere.push_back(i);
      }
    }
    if (!nowhere.empty()) {
      // Retried only once, after the interfaces are read again; the retry replaces those forwards'
      // failure text, so the log shows the second try's reasons.
      machine_.read_again();
      send_to_destinations(nowhere, sent, failures);
    }
    for (std::size_t i = 0; i < forwards_.size(); ++i) {
      const Forward &each = forwards_[i];
      const std::string line = who(each.mac, each.name, each.source, each.source_port) +
                               (each.password ? " with its password" : "");
      if (sent[i].empty()) {
        ++counts_.failed;
        // A forward counts as failed only if no destination took it; partial failures still count
        // as forwarded and are shown in parentheses.
        log_.write("failed " + line + ": " + failures[i]);
      } else {
        ++counts_.forwarded;
        log_.write("forwarded " + line + " to " + sent[i] +
                   (failures[i].empty() ? "" : " (failed: " + failures[i] + ")"));
      }
    }
    forwards_.clear();
  }

  void reload() {
    if (!settings_.allow) {
      log_.write("reload: nothing to read again (--allow-any)");
      return;
    }
    AllowListRead read = read_allow_list(*settings_.allow);
    // A file that cannot be read keeps the old list, so a mistaken edit never leaves the relay
    // without one.
    if (!read.list) {
      log_.write("reload: kept the allow-list as it was: " + read.error);
      return;
    }
    const std::size_t count = read.list->size();
    // Only the allow-list changes; the limits' memory and the refusal windows carry on.
    policy_->replace_allow_list(std::move(*read.list));
    log_.write("reload: " + shown(*settings_.allow) + ": " + std::to_string(count) +
               (count == 1 ? " MAC" : " MACs"));
  }

  void summary() {
    // Waiting forwards are sent and every open refusal window is written first, so the summary's
    // numbers match the lines logged before it.
    send_forwards();
    write_counts(Clock::now(), true);
    // Taken from the receiver at each summary rather than counted here.
    counts_.dropped = receiver_.dropped();
    log_.write(
        summary_line(counts_, std::chrono::duration<double>(Clock::now() - started_).count()));
    log_.flush();
  }

  // A reference, so the Settings passed in must outlive the Relay; relay() below does this by
  // running it within one call.
  const Settings &settings_;
  Log log_;
  // Made in run() once the rules are read; null before then, and loop() only runs after it is
  // made.
  std::unique_ptr<Policy> policy_;
  Receiver receiver_;
  Transport transport_;
  ThisMachine machine_;
  Refusals refusals_;
  Clock::time_point started_;
  Counts counts_;
  std::vector<Forward> forwards_; // judged, to be sent with the burst's others
};

} // namespace

int relay(const Settings &settings) { return Relay(settings).run(); }

} // namespace wol::relay
