/*
 * Judges each request against the rules it was built with and the facts the relay gathered, and
 * returns the first refusal that applies (or none) together with what was read of the packet. The
 * checks that need no reading of the bytes come first. The packet is read only if those pass, and
 * the rate limits are asked last, so only a request about to be forwarded is recorded against
 * them. refusal_name gives the words that the log and the summary use for each kind.
 */
#include "policy.h"

#include <algorithm>

namespace wol::relay {
namespace {

// Sets both the kind and its words; a ruling whose refusal stays none is a forward.
void refuse(Ruling &ruling, Refusal refusal, std::string reason) {
  ruling.refusal = refusal;
  ruling.reason = std::move(reason);
}

// "1 time in the last 1 s", "10 times in the last 60 s".
std::string times_text(const Rate &rate) {
  // Count 1 takes "time" and any other count "times": a rate of 10 over 60 gives "10 times in the
  // last 60 s".
  return std::to_string(rate.count) + (rate.count == 1 ? " time" : " times") + " in the last " +
         std::to_string(rate.seconds) + " s";
}

// The rate in the form --rate and --global-rate take: count 10 over 60 seconds gives "10/60", so
// the log names the value to change.
std::string rate_option(const Rate &rate) {
  return std::to_string(rate.count) + "/" + std::to_string(rate.seconds);
}

} // namespace

std::string_view refusal_name(Refusal refusal) {
  switch (refusal) {
  case Refusal::none:
    return "forward";
  case Refusal::own:
    return "own";
  case Refusal::broadcast:
    return "broadcast";
  case Refusal::sender:
    return "sender";
  case Refusal::not_magic:
    return "not-magic";
  case Refusal::not_allowed:
    return "not-allowed";
  case Refusal::loop:
    return "loop";
  case Refusal::duplicate:
    return "duplicate";
  case Refusal::rate_mac:
    return "rate-mac";
  case Refusal::rate_global:
    return "rate-global";
  }
  // Reached only by a value outside the ten enumerators, such as one cast from an index.
  return "?";
}

bool Policy::sender_allowed(const Endpoint &source) const {
  // No --from means anyone; otherwise the source must fall in at least one network, tried in order
  // until one contains it.
  return rules_.from.empty() ||
         std::any_of(rules_.from.begin(), rules_.from.end(),
                     [&source](const Cidr &each) { return contains(each, source); });
}

Ruling Policy::judge(const Arrival &request, const Facts &facts, Clock::time_point now) {
  Ruling ruling;
  if (facts.sent_by_this_relay) {
    refuse(ruling, Refusal::own, "sent by this relay");
  } else if (!facts.sent_to_this_machine) {
    refuse(ruling, Refusal::broadcast,
           "sent to " + address_text(request.destination.value_or(Endpoint{})) +
               ", not to this relay");
  } else if (!sender_allowed(request.source)) {
    refuse(ruling, Refusal::sender, "not from a network of --from");
  }
  if (ruling.refusal != Refusal::none) {
    return ruling; // refused before the bytes are even read
  }
  ruling.reading = read_magic_packet(request.bytes.data(), request.bytes.size());
  const MagicReading &reading = ruling.reading;
  // The name is looked up before the MAC checks so that a later refusal (not-allowed, loop or a
  // limit) can still show it.
  if (reading.mac && rules_.allow) {
    ruling.name = rules_.allow->name_of(*reading.mac);
  }
  // A verdict of ok without a MAC is still not-magic: every later check needs the MAC.
  if (reading.verdict != Verdict::ok || !reading.mac) {
    refuse(ruling, Refusal::not_magic,
           std::string(verdict_name(reading.verdict)) + ", " + verdict_text(reading));
  } else if (rules_.allow && !rules_.allow->lists(*reading.mac)) {
    refuse(ruling, Refusal::not_allowed, "not in " + rules_.allow_file);
  } else if (rules_.forward_to && same_place(*rules_.forward_to, request.source) &&
             !facts.sent_from_this_machine) {
    refuse(ruling, Refusal::loop, "-i would send it back where it came from");
  } else {
    const Asked asked{*reading.mac, reading.password};
    // check records nothing; only the no case calls record, so refused requests never use up a
    // limit or start a hold.
    switch (limits_.check(asked, now)) {
    case Limited::duplicate:
      refuse(ruling, Refusal::duplicate,
             "the same request was forwarded within the last " + std::to_string(kHold.count()) +
                 " s");
      break;
    case Limited::per_mac:
      refuse(ruling, Refusal::rate_mac,
             "this MAC was forwarded " + times_text(rules_.per_mac) + " (--rate " +
                 rate_option(rules_.per_mac) + ")");
      break;
    case Limited::global:
      refuse(ruling, Refusal::rate_global,
             "the relay forwarded " + times_text(rules_.global) + " (--global-rate " +
                 rate_option(rules_.global) + ")");
      break;
    // The limits' memory is full; this is logged under rate-global because it caps all forwards
    // alike.
    case Limited::full:
      refuse(ruling, Refusal::rate_global,
             "the relay remembers " + std::to_string(kMostRemembered) +
                 " forwards, as many as it can, within --rate's window");
      break;
    case Limited::no:
      limits_.record(asked, now);
      break;
    }
  }
  return ruling;
}

} // namespace wol::relay
