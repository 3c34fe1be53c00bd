// What the relay knows of the machine it runs on: its interfaces and their
// addresses, read at start and again only when they change (the system's
// word, interface_watch.h) or, where the system does not tell, when an
// address is not found (at most once a second) and when a forward fails;
// from them, the facts about each request (sent by this relay? to this
// machine? from it?) and where forwards go now.
#ifndef WOL_RELAY_THIS_MACHINE_H
#define WOL_RELAY_THIS_MACHINE_H

#include "clock.h"
#include "destinations.h"
#include "interface_watch.h"
#include "policy.h"
#include "receiver.h"
#include "transport.h"

#include <optional>
#include <string>

namespace wol::relay {

class ThisMachine {
public:
  ThisMachine(const DestinationChoice &to, int to_port) : planner_(to), to_port_(to_port) {}

  // Reads the interfaces, and starts watching them: the handle to wait on,
  // where the system tells of changes.
  std::optional<Wakeup> start();

  // The watch's handle was ready: reads the interfaces again if they changed.
  void check_watch();
  // Reads them again now, and plans the destinations anew (a forward failed).
  void read_again();

  // What the relay knows of `request` beyond its bytes; `transport` knows
  // the relay's own sending ports.
  Facts facts(const Arrival &request, Transport &transport);

  // Where a forward goes now; the transport's sockets for interfaces that
  // went are closed when the destinations change.
  const Destinations &destinations(Transport &transport);

  [[nodiscard]] const Interfaces &interfaces() const { return interfaces_; }

  // Whether `address` is one of this machine's unicast addresses: loopback's
  // (127.255.255.255, its broadcast, aside) or an interface's.
  bool is_local(const Endpoint &address);

private:
  void list();

  DestinationPlanner planner_;
  int to_port_;
  InterfaceWatch watch_;
  bool watched_ = false;
  Interfaces interfaces_;
  Clock::time_point listed_;
  std::optional<Destinations> destinations_; // planned, until the interfaces change
};

} // namespace wol::relay

#endif
