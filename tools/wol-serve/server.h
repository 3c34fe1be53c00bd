// wol-serve's HTTP side, on Boost.Beast and Asio: one thread serves every
// connection (none waits on another), and wakes run on a few threads of
// their own, so that a wake that waits for its machine holds up nothing
// else. Everything a request can cost is bounded: its header and body, the
// time it may take to arrive, the connections at once (past the limit the
// longest idle one is closed, so that a thousand idle or slow connections
// cannot keep a wake out), the wakes at once, and those that wait for
// their machine (fewer than the threads, so that a plain wake always finds
// one free). Signals: stop (SIGINT,
// SIGTERM, Ctrl-C), and SIGHUP to read the files again (signals.h).
#ifndef WOL_SERVE_SERVER_H
#define WOL_SERVE_SERVER_H

#include "api.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace wol::serve {

struct Limits {
  std::size_t connections = 256;   // at once
  std::size_t header_bytes = 8192; // a request's header
  std::size_t body_bytes = 1024;   // a request's body
  std::chrono::seconds idle{10};   // for a request to arrive, or a reply to go
  std::size_t wakes = 8;           // carried out at once (the wakes' threads)
  std::size_t waits = 4;           // of them, waiting for their machine (?wait=)
  std::size_t queued = 64;         // asked for and not yet answered
};

struct Hooks {
  // Carries out a wake (on a thread of the wakes').
  std::function<WakeResult(const WakeOrder &)> carry_out;
  // Writes a line of the log.
  std::function<void(const std::string &)> log;
  // SIGHUP: the files read again; a setup to use from now on, or null (the
  // old one stays; the hook has said why).
  std::function<std::shared_ptr<const Setup>()> reload;
};

class Server {
public:
  Server(Api &api, Limits limits, Hooks hooks);
  ~Server();
  Server(const Server &) = delete;
  Server &operator=(const Server &) = delete;
  Server(Server &&) = delete;
  Server &operator=(Server &&) = delete;

  // Listens on `address` (an IP address) and `port` (0: any free one);
  // returns why it cannot, or "".
  std::string listen(const std::string &address, int port);
  // The port it listens on.
  [[nodiscard]] int port() const;
  // Serves until a signal asks it to stop; the wakes under way end first.
  void run();
  // "summary after 3600 s: 12 woken, 0 failed, 3 refused (401 2, 429 1)".
  [[nodiscard]] std::string summary() const;

  // What it holds (server.cpp).
  struct State;

private:
  std::unique_ptr<State> state_;
};

} // namespace wol::serve

#endif
