/*
 * Hands each waiting request to the function; a stop, once handed over, ends the watch.
 */
#include "signal_watch.h"

namespace wol::serve {

void SignalWatch::watch() {
  while (wait()) {
    const Request request = take_request();
    if (request != Request::none) {
      on_request_(request);
    }
    if (request == Request::stop) {
      return;
    }
  }
}

} // namespace wol::serve
