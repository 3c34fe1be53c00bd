/*
 * Builds the two lines the relay logs about itself: the started line, naming where requests come
 * in, how forwards go out and the rules that judge them, and the summary line made from the
 * counts. Each is one string assembled from pieces. The sending part is chosen by the first
 * destination option that is set, and the rate and network parts come from the rules as the policy
 * holds them.
 */
#include "messages.h"

#include "text.h"

namespace wol::relay {
namespace {

// plural(3, "MAC", "MACs") gives "3 MACs"; only a count of exactly 1 takes the singular, so 0
// reads "0 MACs".
std::string plural(std::uint64_t count, const char *one, const char *many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// How and where the forwards go: "to ADDRESS:PORT", "raw Ethernet frames
// to ff:ff:ff:ff:ff:ff out of IFACE", ...
std::string sending_text(const DestinationChoice &to, int port) {
  // Only the broadcast forms below add it; an address and the limited broadcast carry their port
  // through shown_destination, and Ethernet frames have none.
  const std::string on_port = ", port " + std::to_string(port);
  // The first choice that is set decides, in this order: address, Ethernet, IPv6, interface, all
  // interfaces; with none set, the text names kLimitedBroadcast.
  if (to.address) {
    return "to " + shown_destination(*to.address, port);
  }
  if (to.ethernet) {
    return "raw Ethernet frames to ff:ff:ff:ff:ff:ff out of " + shown(to.iface.value_or(""));
  }
  if (to.ipv6) {
    return "to ff02::1 " + (to.iface ? "on " + shown(*to.iface) : "on every interface") + on_port;
  }
  if (to.iface) {
    return "to " + shown(*to.iface) + "'s directed broadcasts" + on_port;
  }
  if (to.all_interfaces) {
    return "to every interface's directed broadcasts" + on_port;
  }
  return "to " + shown_destination(kLimitedBroadcast, port);
}

} // namespace

std::string started_line(const std::string &receiving, const DestinationChoice &to, int to_port,
                         const Rules &rules) {
  std::string text =
      "started: receiving on " + receiving + "; sending " + sending_text(to, to_port) + "; ";
  text += rules.allow
              ? "for the " + plural(rules.allow->size(), "MAC", "MACs") + " of " + rules.allow_file
              : std::string("for any MAC");
  if (rules.from.empty()) {
    text += ", from anyone";
  } else {
    text += ", from ";
    for (std::size_t i = 0; i < rules.from.size(); ++i) {
      text += (i == 0 ? "" : ", ") + cidr_text(rules.from[i]);
    }
  }
  return text + "; at most " + rate_text(rules.per_mac) + " a MAC and " + rate_text(rules.global) +
         " in all";
}

std::string summary_line(const Counts &counts, double seconds) {
  std::size_t refused = 0;
  std::string kinds;
  // Starts at 1 because [0] is Refusal::none, never a refusal. Only kinds with a count are named,
  // so the list reads like "(own 60, loop 2)".
  for (std::size_t i = 1; i < kRefusals; ++i) {
    if (counts.refused[i] != 0) {
      refused += counts.refused[i];
      kinds += (kinds.empty() ? "" : ", ") + std::string(refusal_name(static_cast<Refusal>(i))) +
               " " + std::to_string(counts.refused[i]);
    }
  }
  // Truncated to tenths, not rounded: 12.57 s gives 125, shown as "12.5".
  const auto tenths = static_cast<long long>(seconds * 10);
  std::string line =
      "summary after " + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) +
      " s: " + plural(counts.requests, "request", "requests") + ": " +
      std::to_string(counts.forwarded) + " forwarded, " + std::to_string(counts.failed) +
      " failed, " + std::to_string(refused) + " refused";
  if (!kinds.empty()) {
    line += " (" + kinds + ")";
  }
  if (counts.dropped != 0) {
    line += "; " + plural(counts.dropped, "more", "more") +
            " dropped unread by the system, its buffer full";
  }
  return line;
}

} // namespace wol::relay
