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
#include "tarnwick_wol.h"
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

class Relay {
public:
  explicit Relay(const Settings &settings)
      : settings_(settings), log_(settings.log), machine_(settings.to, settings.to_port) {}

  int run() {
    // Before anything else: a signal in the first moments finds its handler
    // (SIGHUP's default would end the relay, which systemd counts as clean).
    catch_signals();
    const std::optional<Rules> rules = read_rules();
    if (!rules) {
      return kCannotStart;
    }
    policy_ = std::make_unique<Policy>(*rules);
    const std::optional<Wakeup> watch = machine_.start();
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
    started_ = Clock::now();
    log_.write(started_line(
        describe_listening(sockets, receiver_.listening(false), receiver_.listening(true), ""),
        settings_.to, settings_.to_port, policy_->rules()));
    return loop();
  }

private:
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
      rules.forward_to = to.list.front().address;
    }
    return rules;
  }

  int loop() {
    Arrival request;
    for (;;) {
      if (!receiver_.ready()) {
        log_.flush(); // all that the last burst brought, in one write
      }
      const Woken woken = receiver_.wait(milliseconds_until(refusals_.next_due()), request);
      const Clock::time_point now = Clock::now();
      for (const std::string &line : refusals_.due(now)) {
        log_.write(line);
      }
      switch (woken) {
      case Woken::arrival:
        handle(request, now);
        break;
      case Woken::watched:
        machine_.check_watch();
        break;
      case Woken::timeout:
        break;
      case Woken::request:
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

  void handle(const Arrival &request, Clock::time_point now) {
    ++counts_.requests;
    const Facts facts = machine_.facts(request, transport_);
    const Ruling ruling = policy_->judge(request, facts, now);
    const std::string who = (ruling.reading.mac ? colon_mac(*ruling.reading.mac) : "-") +
                            (ruling.name.empty() ? "" : " (" + ruling.name + ")") + " from " +
                            shown_destination(facts.source_text, request.source_port);
    if (ruling.refusal != Refusal::none) {
      ++counts_.refused[static_cast<std::size_t>(ruling.refusal)];
      const std::string line =
          refusals_.refused(ruling.refusal, facts.source_text,
                            "refused " + who + ": " + std::string(refusal_name(ruling.refusal)) +
                                ": " + ruling.reason,
                            now);
      if (!line.empty()) {
        log_.write(line);
      }
      return;
    }
    if (ruling.reading.mac) {
      forward(*ruling.reading.mac, ruling.reading.password, who);
    }
  }

  // Sends to every destination; what was sent, and what failed in `failures`.
  std::string send_all(const unsigned char *bytes, std::size_t size, std::string &failures) {
    const Destinations &to = machine_.destinations(transport_);
    failures = to.error;
    std::string sent;
    for (const Destination &each : to.list) {
      if (const std::optional<std::string> failed = transport_.send(each, bytes, size)) {
        failures += (failures.empty() ? "" : "; ") + each.shown + ": " + *failed;
      } else {
        sent += (sent.empty() ? "" : ", ") + each.shown;
      }
    }
    return sent;
  }

  void forward(const MacBytes &mac, const std::vector<unsigned char> &password,
               const std::string &who) {
    std::array<unsigned char, TARNWICK_WOL_PACKET_SIZE + 6> bytes{};
    (void)wol_packet(colon_mac(mac).c_str(), bytes.data(), TARNWICK_WOL_PACKET_SIZE);
    std::copy(password.begin(), password.end(), bytes.begin() + TARNWICK_WOL_PACKET_SIZE);
    const std::size_t size = TARNWICK_WOL_PACKET_SIZE + password.size();
    std::string failures;
    std::string sent = send_all(bytes.data(), size, failures);
    if (sent.empty()) {
      // The interfaces may have changed unseen: read them and try once more.
      machine_.read_again();
      sent = send_all(bytes.data(), size, failures);
    }
    const std::string with = password.empty() ? "" : " with its password";
    if (sent.empty()) {
      ++counts_.failed;
      log_.write("failed " + who + with + ": " + failures);
      return;
    }
    ++counts_.forwarded;
    log_.write("forwarded " + who + with + " to " + sent +
               (failures.empty() ? "" : " (failed: " + failures + ")"));
  }

  void reload() {
    if (!settings_.allow) {
      log_.write("reload: nothing to read again (--allow-any)");
      return;
    }
    AllowListRead read = read_allow_list(*settings_.allow);
    if (!read.list) {
      log_.write("reload: kept the allow-list as it was: " + read.error);
      return;
    }
    const std::size_t count = read.list->size();
    policy_->replace_allow_list(std::move(*read.list));
    log_.write("reload: " + shown(*settings_.allow) + ": " + std::to_string(count) +
               (count == 1 ? " MAC" : " MACs"));
  }

  void summary() {
    for (const std::string &line : refusals_.due(Clock::now(), true)) {
      log_.write(line);
    }
    counts_.dropped = receiver_.dropped();
    log_.write(
        summary_line(counts_, std::chrono::duration<double>(Clock::now() - started_).count()));
    log_.flush();
  }

  const Settings &settings_;
  Log log_;
  std::unique_ptr<Policy> policy_;
  Receiver receiver_;
  Transport transport_;
  ThisMachine machine_;
  Refusals refusals_;
  Clock::time_point started_;
  Counts counts_;
};

} // namespace

int relay(const Settings &settings) { return Relay(settings).run(); }

} // namespace wol::relay
