#include "this_machine.h"

namespace wol::relay {

void ThisMachine::list() {
  interfaces_ = list_interfaces();
  listed_ = Clock::now();
  planner_.forget_interfaces();
  destinations_.reset();
}

std::optional<Wakeup> ThisMachine::start() {
  // Watching first: a change between the listing and the watch is not lost.
  std::optional<Wakeup> wakeup = watch_.start();
  watched_ = wakeup.has_value();
  list();
  return wakeup;
}

void ThisMachine::check_watch() {
  if (watch_.changed()) {
    list();
  }
}

void ThisMachine::read_again() { list(); }

bool ThisMachine::is_local(const Endpoint &address) {
  if (!address.ipv6 && address.bytes[0] == 127) {
    // All of 127/8 is this machine's, but for its broadcast address.
    const bool broadcast =
        address.bytes[1] == 255 && address.bytes[2] == 255 && address.bytes[3] == 255;
    return !broadcast;
  }
  if (is_local_address(interfaces_, address)) {
    return true;
  }
  // Without the system's word on changes, an address not found may be new.
  if (watched_ || Clock::now() - listed_ < std::chrono::seconds(1)) {
    return false;
  }
  list();
  return is_local_address(interfaces_, address);
}

Facts ThisMachine::facts(const Arrival &request, Transport &transport) {
  Facts facts;
  facts.sent_from_this_machine = is_local(request.source);
  facts.sent_by_this_relay = facts.sent_from_this_machine &&
                             transport.sends_from(request.source.ipv6, request.source_port);
  facts.sent_to_this_machine = !request.destination || is_local(*request.destination);
  return facts;
}

const Destinations &ThisMachine::destinations(Transport &transport) {
  if (!destinations_) {
    destinations_ = planner_.planned(to_port_);
    transport.close_unused(destinations_->list);
  }
  return *destinations_;
}

} // namespace wol::relay
