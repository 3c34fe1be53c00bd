/*
 * Turns the destination options (an address, -a, -I, -6, -e) into the list of places a wake-up is
 * sent. DestinationPlanner keeps the choice, lists the interfaces once on first need, and caches
 * every resolve result by name. A failed name is therefore never looked up twice. planned picks
 * one branch in a fixed order: frame, explicit address, all-nodes groups, broadcasts, then the
 * limited broadcast. datagram is the step that for_option and for_line share. It parses or
 * resolves the text, applies a %scope and the -I index, and reports a Fault that each caller words
 * its own way. last_seen_on reaches a machine through the broadcast or all-nodes group of the link
 * its last address lies on.
 */
#include "destinations.h"

#include "text.h"

#include <initializer_list>
#include <string_view>
#include <utility>

namespace wol {
namespace {

// Prefix for every error for_line reports, so the message names the file field.
constexpr char kLineAddress[] = "ADDRESS (the second field) ";

// The index that a datagram of the family leaves `out` by (Windows numbers
// an interface's IPv4 and IPv6 apart).
unsigned index_for(const Interface &out, bool ipv6) {
  // An ipv4_index of 0 means there is no separate IPv4 number, so the general index is used.
  return ipv6 || out.ipv4_index == 0 ? out.index : out.ipv4_index;
}

// IPv6's all-nodes group, ff02::1.
Endpoint all_nodes() {
  // Endpoint starts all zero, so setting three bytes gives ff02::1; the caller sets the scope.
  Endpoint group;
  group.ipv6 = true;
  group.bytes[0] = 0xFF;
  group.bytes[1] = 0x02;
  group.bytes[15] = 0x01;
  return group;
}

// -6: ff02::1 on the chosen interface, or on every one that is up and can
// multicast, with the interface as the scope (shown as Windows knows scopes:
// by index).
std::vector<std::pair<std::string, const Interface *>> ipv6_groups(const Interfaces &found,
                                                                   const Interface *chosen) {
  std::vector<std::pair<std::string, const Interface *>> out;
  for (const Interface &each : found.list) {
    // chosen is compared by pointer, so it must point into found.list. A chosen interface is used
    // even if it is down or cannot multicast.
    if (chosen == &each || (chosen == nullptr && each.up && each.multicast)) {
#ifdef _WIN32
      out.emplace_back("ff02::1%" + std::to_string(each.index), &each);
#else
      out.emplace_back("ff02::1%" + each.name, &each);
#endif
    }
  }
  return out;
}

// -a and -I: the directed broadcasts of the chosen interface, or of every
// one that is up; each once.
std::vector<std::string> ipv4_broadcasts(const Interfaces &found, const Interface *chosen) {
  std::vector<std::string> out;
  for (const Interface &each : found.list) {
    // add_once keeps a broadcast shared by two interfaces from being sent twice.
    if (chosen == &each || (chosen == nullptr && each.up)) {
      for (const std::string &broadcast : each.broadcasts) {
        add_once(out, broadcast);
      }
    }
  }
  return out;
}

} // namespace

std::string destination_conflict(const DestinationChoice &choice, std::string_view address_is) {
#ifdef __linux__
  constexpr bool kRawEthernet = true;
#else
  constexpr bool kRawEthernet = false;
#endif
  if (choice.ethernet) {
    if (!kRawEthernet) {
      return "-e sends raw Ethernet frames, which this build cannot: Linux only";
    }
    // The pairs are checked in order, so an address conflict is reported before -a, and -a before
    // -6.
    for (const auto &[given, name] : {std::pair{choice.address.has_value(), address_is},
                                      std::pair{choice.all_interfaces, std::string_view("-a")},
                                      std::pair{choice.ipv6, std::string_view("-6")}}) {
      if (given) {
        return "-e sends a raw Ethernet frame; it cannot go with " + std::string(name);
      }
    }
    return choice.iface ? "" : "-e needs -I IFACE, the interface to send the frame out of";
  }
  // This names the option to blame: the address when one is given, otherwise -a.
  const std::string with(choice.address ? address_is : "-a");
  if (choice.ipv6 && (choice.address || choice.all_interfaces)) {
    return "-6 sends to ff02::1; it cannot go with " + with;
  }
  if (choice.iface && choice.all_interfaces) {
    return "-I sends out of one interface; it cannot go with -a";
  }
  if (choice.all_interfaces && choice.address) {
    return "-a sends to every interface's broadcast; it cannot go with " + with;
  }
  return {};
}

const Interfaces &DestinationPlanner::interfaces() {
  // The listing happens once per planner; a failed listing is kept too, with its error, and not
  // retried.
  if (!interfaces_) {
    interfaces_ = list_interfaces();
  }
  return *interfaces_;
}

const Interface *DestinationPlanner::chosen_interface(std::string &error) {
  if (!choice_.iface) {
    return nullptr;
  }
  const Interfaces &found = interfaces();
  // A failed listing is reported in place of an unknown-interface message.
  if (!found.error.empty()) {
    error = found.error;
    return nullptr;
  }
  const Interface *chosen = find_interface(found, *choice_.iface);
  if (chosen == nullptr) {
    error = unknown_interface(found, *choice_.iface);
  }
  return chosen;
}

std::optional<Destination> DestinationPlanner::datagram(const std::string &address, int port,
                                                        Fault &fault, std::string &reason) {
  Destination out;
  out.port = port;
  out.shown = shown_destination(address, port);
  switch (address_shape(address)) {
  case AddressShape::ipv4:
  case AddressShape::ipv6: {
    const std::size_t percent = address.find('%');
    const std::optional<Endpoint> parsed =
        parse_address(std::string_view(address).substr(0, percent));
    if (!parsed || (percent != std::string::npos && !parsed->ipv6)) {
      fault = Fault::bad_address;
      return std::nullopt;
    }
    out.address = *parsed;
    if (percent != std::string::npos) {
      const Interface *scope = find_interface(interfaces(), address.substr(percent + 1));
      if (scope == nullptr) {
        fault = Fault::unknown_scope;
        reason = interface_names(interfaces());
        return std::nullopt;
      }
      out.address.scope = scope->index;
    }
    break;
  }
  case AddressShape::name: {
    auto known = names_.find(address);
    if (known == names_.end()) {
      // Failed results are cached as well, so each name reaches the resolver at most once per
      // planner.
      known = names_.emplace(address, resolve(address)).first;
    }
    if (known->second.addresses.empty()) {
      fault = Fault::unresolved;
      reason = known->second.error;
      return std::nullopt;
    }
    // Only the resolver's first address is sent to.
    out.address = known->second.addresses.front();
    break;
  }
  }
  // If -I names no interface, the destination keeps index 0 and no name, and the lookup error is
  // dropped here.
  if (choice_.iface) {
    std::string error;
    if (const Interface *chosen = chosen_interface(error)) {
      out.interface_index = index_for(*chosen, out.address.ipv6);
      out.interface_name = chosen->name;
    }
  }
  // fault is set on success too, so callers never see a stale value.
  fault = Fault::none;
  return out;
}

Destinations DestinationPlanner::planned(int port) {
  Destinations result;
  const Interface *chosen = chosen_interface(result.error);
  // chosen is null without -I as a matter of course; only a failed -I lookup stops here.
  if (choice_.iface && chosen == nullptr) {
    return result;
  }
  if (choice_.ethernet) {
    return frame(chosen);
  }
  if (choice_.address) {
    return for_option(*choice_.address, port);
  }
  if (choice_.ipv6) {
    return groups(chosen, port);
  }
  if (choice_.all_interfaces || chosen != nullptr) {
    return broadcasts(chosen, port);
  }
  // With no option at all, the limited broadcast is sent to as if it had been given as ADDRESS.
  return for_option(kLimitedBroadcast, port);
}

bool DestinationPlanner::chooses_none() const {
  return !choice_.address && !choice_.all_interfaces && !choice_.iface && !choice_.ipv6 &&
         !choice_.ethernet;
}

Destinations DestinationPlanner::frame(const Interface *out) {
  Destinations result;
  if (out == nullptr) {
    result.error = "-e needs -I IFACE, the interface to send the frame out of";
    return result;
  }
  Destination each;
  each.frame = true;
  each.interface_index = out->index;
  each.interface_name = out->name;
  each.shown = "ff:ff:ff:ff:ff:ff on " + shown(out->name);
  result.list.push_back(std::move(each));
  return result;
}

Destinations DestinationPlanner::groups(const Interface *chosen, int port) {
  Destinations result;
  for (auto &[group, out] : ipv6_groups(interfaces(), chosen)) {
    Destination each;
    each.address = all_nodes();
    each.address.scope = out->index;
    each.port = port;
    // Without -I the index stays 0, and only the address's scope names the link.
    each.interface_index = chosen != nullptr ? out->index : 0;
    each.interface_name = out->name;
    each.shown = shown_destination(group, port);
    result.list.push_back(std::move(each));
  }
  if (result.list.empty()) {
    // An empty list reports the listing's error when there is one, otherwise that no interface
    // fits.
    result.error = interfaces().error.empty() ? "no interface is up that can multicast over IPv6"
                                              : interfaces().error;
  }
  return result;
}

Destinations DestinationPlanner::broadcasts(const Interface *chosen, int port) {
  Destinations result;
  const std::vector<std::string> addresses = ipv4_broadcasts(interfaces(), chosen);
  if (addresses.empty()) {
    if (!interfaces().error.empty()) {
      result.error = interfaces().error;
    } else if (chosen != nullptr) {
      result.error = shown(chosen->name) + ": no IPv4 address with a broadcast";
    } else {
      result.error = "no IPv4 interface is up that can broadcast";
    }
    return result;
  }
  for (const std::string &address : addresses) {
    // Each broadcast goes through the ADDRESS path. The first failure is returned on its own, and
    // destinations already built are dropped.
    Destinations one = for_option(address, port);
    if (!one.error.empty()) {
      return one;
    }
    result.list.push_back(std::move(one.list.front()));
  }
  return result;
}

Destinations DestinationPlanner::for_option(const std::string &address, int port) {
  Destinations result;
  Fault fault = Fault::none;
  std::string reason;
  if (std::optional<Destination> each = datagram(address, port, fault, reason)) {
    result.list.push_back(std::move(*each));
    return result;
  }
  switch (fault) {
  case Fault::bad_address:
    result.error = address_usage_error("ADDRESS", address);
    break;
  case Fault::unknown_scope:
    // The scope text is cut from the address again, after its first '%', for the message.
    result.error = unknown_interface(interfaces(), address.substr(address.find('%') + 1));
    break;
  case Fault::unresolved:
  // datagram sets none only on success, so in practice this uses the resolver's reason.
  case Fault::none:
    result.error = shown(address) + ": " + reason;
    break;
  }
  return result;
}

Destinations DestinationPlanner::for_line(const std::string &address, int port) {
  Destinations result;
  // A line's address is refused under -e before any parsing or resolving.
  if (choice_.ethernet) {
    result.error = "-e sends a raw Ethernet frame; a line's own ADDRESS cannot go with it";
    return result;
  }
  Fault fault = Fault::none;
  std::string reason;
  if (std::optional<Destination> each = datagram(address, port, fault, reason)) {
    result.list.push_back(std::move(*each));
    return result;
  }
  switch (fault) {
  case Fault::bad_address:
    result.error =
        std::string(kLineAddress) + (address_shape(address) == AddressShape::ipv4
                                         ? "must be a dotted quad (four numbers from 0 to 255)"
                                         : "must be an IPv6 address");
    break;
  case Fault::unknown_scope:
    result.error =
        std::string(kLineAddress) + "has a scope that is no interface; there are: " + reason;
    break;
  case Fault::unresolved:
  case Fault::none:
    result.error = std::string(kLineAddress) + "does not resolve: " + reason;
    break;
  }
  return result;
}

Destinations last_seen_on(const Interfaces &interfaces, const Endpoint &address,
                          const std::string &interface_name, int port) {
  Destinations result;
  OnLink link;
  // A link-local address is looked for only on the interface it was last seen on. If that
  // interface is gone, no link is found.
  if (is_link_local(address)) { // on its own link, whatever others share fe80::/64
    const Interface *own = find_interface(interfaces, interface_name);
    link = own != nullptr ? on_link(interfaces, address, own->index) : OnLink{};
  } else {
    link = on_link(interfaces, address);
  }
  // A missing interface and a down one give different errors.
  if (link.interface == nullptr || !link.interface->up) {
    result.error = link.interface == nullptr
                       ? "is on no interface now"
                       : "is on " + shown(link.interface->name) + ", which is down";
    return result;
  }
  Destination each;
  each.port = port;
  each.interface_name = link.interface->name;
  each.interface_index = index_for(*link.interface, address.ipv6);
  if (address.ipv6) {
    each.address = all_nodes();
    each.address.scope = link.interface->index;
    // The scope is shown by interface name here even on Windows.
    each.shown = shown_destination(address_text(all_nodes()) + "%" + link.interface->name, port);
  } else {
    unsigned long host = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      host = (host << 8U) | address.bytes.at(i);
    }
    unsigned long broadcast = 0;
    // directed_broadcast may refuse the prefix, and the error then names it.
    if (!directed_broadcast(host, link.prefix, broadcast)) {
      result.error = "has no directed broadcast (a /" + std::to_string(link.prefix) + ")";
      return result;
    }
    each.address.ipv6 = false;
    for (std::size_t i = 0; i < 4; ++i) {
      // This unpacks high byte first, so 0xC0A801FF becomes 192, 168, 1, 255.
      each.address.bytes.at(i) = static_cast<unsigned char>((broadcast >> (8U * (3 - i))) & 0xFFU);
    }
    each.shown = shown_destination(address_text(each.address), port);
  }
  result.list.push_back(std::move(each));
  return result;
}

Destinations DestinationPlanner::last_seen(const Endpoint &address,
                                           const std::string &interface_name, int port) {
  return last_seen_on(interfaces(), address, interface_name, port);
}

std::string shown_destination(const std::string &address, int port) {
  const bool colons = address.find(':') != std::string::npos;
  // An address with colons is bracketed so that its own colons stay apart from the ":port" after
  // it.
  return (colons ? "[" + shown(address) + "]" : shown(address)) + ":" + std::to_string(port);
}

} // namespace wol
