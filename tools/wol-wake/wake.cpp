/*
 * Turns the tool's options into packets on the wire and reports them. prepare() plans the default
 * destinations and opens Ethernet frames before any target. target() reads a MAC and picks its
 * destinations, possibly where the machine was last seen. It builds the magic packet with the
 * optional password. send_copies and send_copy queue one datagram per destination, and send_queued
 * sends the queue in one transport call and reports each result. fail() sends what is queued
 * first, so output keeps its order. wake_file drives this per line of a file. wake_and_wait adds a
 * Prober and RightMachine and maps wait_until_up's outcome to exit codes 0, 1, 3 and 4.
 */
#include "wake.h"

#include "known_machines.h"
#include "mac_forms.h"
#include "probe.h"
#include "program.h"
#include "target_file.h"
#include "tarnwick_wol.h"
#include "text.h"
#include "up.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace wol::wake {
namespace {

// The magic packet and a SecureOn password's four or six bytes.
constexpr std::size_t kMaxPacket = TARNWICK_WOL_PACKET_SIZE + 6;

// Writes the pieces as one line of standard output.
void write_line(std::initializer_list<std::string_view> pieces) {
  // Built whole, then written with a single fwrite.
  std::string line;
  for (const std::string_view piece : pieces) {
    line.append(piece);
  }
  line += '\n';
  (void)std::fwrite(line.data(), 1, line.size(), stdout);
}

// The first interface that has `address` (a link-local one on its link,
// where both say which); none: null.
const Interface *owner_of(const Interfaces &interfaces, const Endpoint &address) {
  for (const Interface &each : interfaces.list) {
    for (const Endpoint &own : each.addresses) {
      // same_place decides the match; the first matching interface in list order wins.
      if (same_place(own, address)) {
        return &each;
      }
    }
  }
  return nullptr;
}

} // namespace

void Waker::fail(std::string_view where, std::string_view message) {
  if (!queued_.empty()) {
    (void)send_queued(); // what came before it is said before it
  }
  say_failure(where, message);
}

void Waker::say_failure(std::string_view where, std::string_view message) {
  // Marks the run failed whether the report goes to a callback or to stderr.
  failed_ = true;
  if (report_.failed) {
    report_.failed(where, message);
    return;
  }
  std::string line = "wol-wake: ";
  line.append(where);
  line += ": ";
  line.append(message);
  line += '\n';
  (void)std::fwrite(line.data(), 1, line.size(), stderr);
}

// Unlike say_failure, this does not set failed_; callers that need it set it themselves.
void Waker::say_error(const std::string &message) const {
  if (report_.failed) {
    report_.failed("", message);
  } else {
    error_line(message);
  }
}

void Waker::say_sent(const std::string &mac, const Destination &to, const Route &route,
                     const std::vector<unsigned char> *dry_run_packet) const {
  // The sent callback takes only real sends; a dry run's line is always printed, even with quiet.
  if (report_.sent && dry_run_packet == nullptr) {
    report_.sent(mac, to.shown, route);
    return;
  }
  if (settings_.quiet && dry_run_packet == nullptr) {
    return;
  }
  std::string via;
  // Route details are present only when route_of filled them, i.e. verbose and not a frame.
  if (!route.error.empty()) {
    via = " (no route: " + route.error + ")";
  } else if (!route.source.empty()) {
    via = " via " + (route.interface.empty() ? std::string("?") : route.interface) + " from " +
          route.source;
  }
  if (dry_run_packet != nullptr) {
    write_line({"would send ", mac, " to ", to.shown, via, ": ",
                hex_text(dry_run_packet->data(), dry_run_packet->size())});
  } else {
    write_line({"sent ", mac, " to ", to.shown, via});
  }
}

bool Waker::prepare() {
  // Plans the default destinations for the configured port; an error stops everything before any
  // target.
  planned_ = planner_.planned(settings_.port);
  if (!planned_.error.empty()) {
    say_error(planned_.error);
    return false;
  }
  // Frames need rights: said once, before any target.
  if (settings_.to.ethernet && !settings_.dry_run) {
    if (const std::optional<std::string> failed = transport_.open_frames()) {
      // The error is reported under the first planned destination's name.
      fail(planned_.list.front().shown, *failed);
      return false;
    }
  }
  return true;
}

std::optional<Waker::Target> Waker::target(std::string_view where, std::string_view mac_text,
                                           const std::vector<Destination> &to) {
  std::string error;
  // A MAC text may be resolved through ethers_; on failure `error` holds why.
  const std::optional<MacBytes> mac = read_mac(mac_text, ethers_, error);
  if (!mac) {
    fail(where, error);
    return std::nullopt;
  }
  std::vector<Destination> chosen = destinations_of(where, *mac, to);
  const std::size_t count = chosen.size();
  Target target{std::string(where),
                colon_mac(*mac),
                std::vector<unsigned char>(kMaxPacket),
                std::move(chosen),
                std::vector<bool>(count, false),
                *mac};
  // The buffer has room for the packet plus a six-byte password. Any result other than exactly the
  // packet size is a failure. The buffer is then cut to the packet, and the password, if any, is
  // appended.
  if (wol_packet(target.mac.c_str(), target.packet.data(),
                 static_cast<int>(target.packet.size())) != TARNWICK_WOL_PACKET_SIZE) {
    fail(where, wol_last_error());
    return std::nullopt;
  }
  target.packet.resize(TARNWICK_WOL_PACKET_SIZE);
  target.packet.insert(target.packet.end(), settings_.password.begin(), settings_.password.end());
  return target;
}

std::vector<Destination> Waker::destinations_of(std::string_view where, const MacBytes &mac,
                                                const std::vector<Destination> &to) {
  // Compares by address: only the default planned list, and only when the planner chooses none,
  // may be replaced by where the machine was last seen.
  if (&to != &planned_.list || !planner_.chooses_none()) {
    return to;
  }
  const KnownMachine *known = ethers_.known(mac);
  if (known == nullptr || !known->sighting) {
    return to;
  }
  const Sighting &seen = *known->sighting;
  const std::string place = address_text(seen.address) + " on " + shown(seen.interface_name);
  const Destinations there = planner_.last_seen(seen.address, seen.interface_name, settings_.port);
  // Nothing is printed when a sent callback takes reports or quiet is set.
  const bool says = !report_.sent && !settings_.quiet;
  // A line is said only where it tells something: why the default goes, or
  // with -v, why this way; what came before it is said first.
  if (says && (!there.error.empty() || settings_.verbose) && !queued_.empty()) {
    (void)send_queued();
  }
  // Where the last-seen place cannot be used, a warning goes to stderr and the default
  // destinations stay.
  if (!there.error.empty()) {
    if (says) {
      std::string line = "wol-wake: ";
      line.append(where);
      line += ": " + subnet_text(seen) + ", where it was last seen (" + place + "), " +
              there.error + ": sending to " + to.front().shown + "\n";
      // In order with the lines before and after it, wherever both go.
      (void)std::fflush(stdout);
      (void)std::fwrite(line.data(), 1, line.size(), stderr);
      (void)std::fflush(stderr);
    }
    return to;
  }
  // The message names the first destination, but the whole list is used.
  const Destination &out = there.list.front();
  if (says && settings_.verbose) {
    write_line({where, ": last seen at ", place, " (", shown(seen.seen), "): sending to ",
                out.shown, " out of ", shown(out.interface_name), ", the interface of ",
                subnet_text(seen)});
  }
  return there.list;
}

Route Waker::route_of(const Destination &to) {
  Route route;
  // Routes are looked up only for verbose output, and never for frames.
  if (!settings_.verbose || to.frame) {
    return route;
  }
  const std::optional<Endpoint> source = Transport::source_for(to, route.error);
  if (!source) {
    return route;
  }
  // source_for may have written an error even when it found a source.
  route.error.clear();
  std::string name = to.interface_name;
  if (name.empty()) {
    // The interface whose address the source is; a link-local one on the
    // link it left by (the system gives its scope): two links may carry
    // the same one.
    if (const Interface *owner = owner_of(planner_.interfaces(), *source)) {
      name = owner->name;
    }
  }
  route.interface = shown(name);
  route.source = address_text(*source);
  return route;
}

std::vector<bool> Waker::send_queued() {
  // The queue is moved out and cleared before sending; clear() is needed because a moved-from
  // vector's contents are unspecified.
  const std::vector<Queued> sending = std::move(queued_);
  queued_.clear();
  std::vector<Transport::Outgoing> outgoing;
  outgoing.reserve(sending.size());
  for (const Queued &each : sending) {
    // Points into `sending`, which lives until after send_all returns.
    outgoing.push_back({&each.to, each.packet.data(), each.packet.size()});
  }
  // results[i] matches outgoing[i], which matches sending[i].
  const std::vector<std::optional<std::string>> results = transport_.send_all(outgoing);
  std::vector<bool> went(sending.size(), true);
  for (std::size_t i = 0; i < sending.size(); ++i) {
    const Queued &each = sending[i];
    if (const std::optional<std::string> &failed = results[i]) {
      say_failure(each.where, each.to.shown + ": " + *failed);
      went[i] = false;
    } else {
      say_sent(each.mac, each.to, each.route, nullptr);
    }
  }
  return went;
}

bool Waker::send_copy(Target &target, bool batch) {
  constexpr std::size_t kBatch = 64;
  // In the non-batch case the queue starts empty here, so send_queued's results line up with
  // `destination` index by index.
  if (!batch && !queued_.empty()) {
    (void)send_queued(); // what earlier targets queued goes first
  }
  bool all = true;
  std::vector<std::size_t> destination; // of each datagram queued here
  for (std::size_t i = 0; i < target.to.size(); ++i) {
    const Destination &to = target.to[i];
    if (settings_.dry_run) {
      say_sent(target.mac, to, route_of(to), &target.packet);
    } else if (target.failed[i]) {
      all = false;
    } else {
      queued_.push_back({target.where, target.mac, target.packet, to, route_of(to)});
      destination.push_back(i);
    }
  }
  if (batch) {
    // Batches go out every 64 datagrams; smaller remainders stay queued for a later send_queued.
    if (queued_.size() >= kBatch) {
      (void)send_queued();
    }
    // In batch mode failures are reported but not marked in target.failed; only one copy is sent
    // there.
    return all;
  }
  // A destination that failed is not tried again by the next copies.
  const std::vector<bool> went = send_queued();
  for (std::size_t k = 0; k < went.size(); ++k) {
    if (!went[k]) {
      target.failed[destination[k]] = true;
      all = false;
    }
  }
  return all;
}

void Waker::send_copies(Target &target) {
  // One copy a target: queued with the next targets' (10,000 targets of a
  // file in 157 system calls); more, or from standard input, which may come
  // a line at a time: each goes at once.
  const bool batch = settings_.count == 1 && !reading_stdin_;
  for (int copy = 0; copy < settings_.count; ++copy) {
    // The wait falls only between copies, and output is flushed first, so lines appear before the
    // pause.
    if (copy > 0 && settings_.wait_ms > 0 && !settings_.dry_run) {
      (void)std::fflush(stdout);
      sleep_ms(settings_.wait_ms);
    }
    send_copy(target, batch);
  }
}

void Waker::wake(std::string_view where, std::string_view mac) {
  if (std::optional<Target> each = target(where, mac, planned_.list)) {
    send_copies(*each);
  }
}

void Waker::wake_file(const std::string &name) {
  const bool is_stdin = name == "-";
  const std::string shown_name = is_stdin ? "(standard input)" : shown(name);
  if (is_stdin) {
    // Standard input is switched to byte mode before it is read.
    read_standard_input_as_bytes(); // UTF-16 and CR LF as they are
  }
  std::FILE *file = is_stdin ? stdin : open_for_reading(name);
  if (file == nullptr) {
    fail(shown_name, std::string("cannot open: ") + std::strerror(errno));
    return;
  }
  unsigned long targets = 0;
  reading_stdin_ = is_stdin;
  // Each line's callback returns true, so reading continues after a bad line.
  const std::string error = read_lines(file, is_stdin, [&](const Line &line) {
    const std::optional<TargetLine> found = target_line(line);
    if (!found) {
      return true;
    }
    // Counted before the error check, so a file of only bad lines is not also reported as having
    // no target.
    ++targets;
    const std::string where = shown_name + ":" + std::to_string(found->number);
    if (!found->error.empty()) {
      fail(where, found->error);
      return true;
    }
    // A line with no address uses the default planned destinations.
    if (!found->address) {
      wake(where, found->mac);
      return true;
    }
    const Destinations own =
        planner_.for_line(*found->address, found->port.value_or(settings_.port));
    if (!own.error.empty()) {
      fail(where, own.error);
    } else if (std::optional<Target> each = target(where, found->mac, own.list)) {
      send_copies(*each);
    }
    return true;
  });
  reading_stdin_ = false;
  if (!is_stdin) {
    (void)std::fclose(file);
  }
  // A read error takes precedence over the "no target" message.
  if (!error.empty()) {
    fail(shown_name, error);
  } else if (targets == 0) {
    fail(shown_name, "no target in the file");
  }
}

int Waker::wake_and_wait(std::string_view mac, const std::string &host) {
  constexpr int kUp = 0;
  constexpr int kCannot = 1;
  constexpr int kTimedOut = 3;
  constexpr int kOtherMachine = 4;
  const std::string host_shown = shown(host);
  // The host is read, and can be asked, before anything is sent.
  const Destinations asked = planner_.for_option(host, settings_.up_port);
  if (!asked.error.empty()) {
    say_error(asked.error);
    return kCannot;
  }
  // The first resolved address is both probed and checked by RightMachine.
  Prober prober(asked.list.front().address, settings_.up_port);
  if (const std::optional<std::string> fatal = prober.open()) {
    fail(host_shown, *fatal);
    return kCannot;
  }
  // The MAC text doubles as the "where" for its messages.
  std::optional<Target> each = target(shown(mac), mac, planned_.list);
  if (!each) {
    return kCannot;
  }
  RightMachine right(prober, planner_.interfaces(), asked.list.front().address, host_shown,
                     each->bytes);
  UpTiming timing{std::chrono::seconds(settings_.timeout_s),
                  std::chrono::seconds(settings_.resend_s), settings_.count,
                  milliseconds(settings_.wait_ms)};
  // A dry run sends one copy's report and never resends, but still waits for the host.
  if (settings_.dry_run) {
    // With -n it only asks: what would be sent is shown once, and the
    // machine's answer is waited for as ever.
    timing.resend_every = milliseconds(0);
    timing.copies = 1;
    timing.copy_wait = milliseconds(0);
  }
  const UpResult result = wait_until_up(
      timing, right,
      [&] {
        // Non-batch, so each copy goes at once; stdout is flushed so its line appears before the
        // wait.
        const bool went = send_copy(*each);
        (void)std::fflush(stdout);
        return went;
      },
      [] { return Clock::now(); });
  switch (result.outcome) {
  case UpOutcome::up:
    if (report_.up) {
      report_.up(result.after);
    } else if (!settings_.quiet) {
      // Tenths are truncated, e.g. 2370 ms gives 23, printed "2.3 s".
      const long long tenths = result.after.count() / 100;
      write_line({"up ", host_shown, " after ", std::to_string(tenths / 10), ".",
                  std::to_string(tenths % 10), " s"});
    }
    return kUp;
  case UpOutcome::not_sent:
    return kCannot;
  case UpOutcome::other_machine:
    // Set here because say_error does not set failed_.
    failed_ = true;
    say_error(result.reason);
    return kOtherMachine;
  case UpOutcome::timed_out:
    break;
  }
  // Uses the last question's reason, or "no answer" when there was none.
  fail(host_shown, "not up after " + std::to_string(settings_.timeout_s) +
                       " s; last try: " + (result.reason.empty() ? "no answer" : result.reason));
  return kTimedOut;
}

} // namespace wol::wake
