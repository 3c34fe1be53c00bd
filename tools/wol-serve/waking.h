// A wake carried out as wol-wake carries out its command line, the
// machine's line being its arguments: what went where, and with a wait,
// whether the machine answered its --up probe in time. It blocks (a wait
// for as long as it asks), so the server runs it beside its connections.
#ifndef WOL_SERVE_WAKING_H
#define WOL_SERVE_WAKING_H

#include "api.h"

namespace wol::serve {

WakeResult carry_out(const WakeOrder &order);

} // namespace wol::serve

#endif
