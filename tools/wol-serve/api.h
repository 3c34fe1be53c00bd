// What wol-serve answers, worked out without a network: a request (its
// method, target and the few headers that matter) in; a reply, or a wake
// for the server to carry out, out. Every rule of who may do what is here:
//   - the Host header names this server (so that a name rebound to this
//     address by a foreign page's DNS gets nothing);
//   - with a tokens file, every request of the API but /api/health carries
//     "Authorization: Bearer TOKEN"; without one (loopback only) a wake
//     carries "X-Requested-With: wol-serve". Neither can a form, an image
//     or a cross-origin fetch send without the server's leave (no CORS
//     allowance is ever given), and no cookie is ever set. Without tokens,
//     a request that a proxy passed on (Forwarded, X-Forwarded-For) comes
//     from elsewhere than this machine and is refused;
//   - a client wakes only its machines: a machine it may not wake and one
//     that does not exist are refused alike (403), so that names cannot be
//     probed;
//   - wakes are limited per client and per machine (429, Retry-After).
// Every error is JSON with a message; nothing internal is ever shown.
#ifndef WOL_SERVE_API_H
#define WOL_SERVE_API_H

#include "clock.h"
#include "machines.h"
#include "rate.h"
#include "tokens.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wol::serve {

using wake::Machine;

// The longest wait a wake may ask for (?wait=SECONDS).
constexpr int kMostWaitSeconds = 60;
// The default limits on wakes: more than a person clicking ever asks for,
// less than a script in a loop.
constexpr Rate kDefaultClientRate{20, 60};
constexpr Rate kDefaultMachineRate{6, 60};

struct HttpRequest {
  std::string_view method;                        // "GET"
  std::string_view target;                        // "/api/machines/desktop/wake?wait=30"
  std::optional<std::string_view> host;           // Host
  std::optional<std::string_view> authorization;  // Authorization
  std::optional<std::string_view> requested_with; // X-Requested-With
  std::string remote;                             // the client's address, for the log
  bool forwarded = false; // it has Forwarded or X-Forwarded-For: a proxy passed it on
};

struct Reply {
  unsigned status = 200;
  std::string type = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers; // beside the usual ones
};

// The files of the page, served as they are.
struct PageFile {
  std::string_view path; // "/", "/app.js"
  std::string_view type; // "text/html; charset=utf-8"
  std::string_view body;
};

// What wol-serve knows of a machine's state, from its --up probe.
enum class Up : std::uint8_t { unknown, up, down };
struct MachineState {
  Up up = Up::unknown;
  std::optional<std::chrono::system_clock::time_point> checked;
};

// A wake the server is to carry out, then answer with woken().
struct WakeOrder {
  std::shared_ptr<const Machine> machine;
  std::string client; // its name; "" without a tokens file
  std::optional<int> wait_seconds;
  std::string remote;
};

// What a wake did.
struct Sent {
  std::string to;        // "192.168.1.255:9"
  std::string interface; // the one it left by; "" when unknown
  int count = 1;         // copies (-c)
};
struct WakeResult {
  std::vector<Sent> sent;
  std::vector<std::string> failures; // "192.168.1.255:9: Network is unreachable"
  std::optional<bool> up;            // with a wait: whether it answered
  std::chrono::milliseconds after{0};
};

// What a request comes to: a reply, or a wake; and the log's line for it
// (empty for what is no decision: the page, the list, health).
struct Outcome {
  std::optional<Reply> reply;
  std::optional<WakeOrder> wake;
  std::string log;
};

// Everything a request is answered from; replaced whole when the files
// are read again.
struct Setup {
  std::vector<std::shared_ptr<const Machine>> machines;
  std::optional<Tokens> tokens;   // none: no token needed (loopback only)
  std::vector<std::string> hosts; // what the Host header may say
  Rate client_rate = kDefaultClientRate;
  Rate machine_rate = kDefaultMachineRate;
};

class Api {
public:
  Api(std::shared_ptr<const Setup> setup, std::vector<PageFile> page,
      std::function<MachineState(const std::string &)> state_of)
      : setup_(std::move(setup)), page_(std::move(page)), state_of_(std::move(state_of)),
        per_client_(setup_->client_rate), per_machine_(setup_->machine_rate) {}

  Outcome handle(const HttpRequest &request, Clock::time_point now);
  // The files read again: what comes after uses them; the limits go on.
  void replace(std::shared_ptr<const Setup> setup) { setup_ = std::move(setup); }
  [[nodiscard]] const Setup &setup() const { return *setup_; }

private:
  [[nodiscard]] std::optional<Reply> refuse_host(const HttpRequest &request) const;
  [[nodiscard]] Reply page_file(std::string_view path, bool get) const;
  // With tokens: the request's client, or the refusal.
  std::optional<Outcome> authenticate(const HttpRequest &request, const Client *&client) const;
  Outcome machines(const Client *client) const;
  Outcome wake(const HttpRequest &request, const Client *client, std::string_view name,
               std::string_view query, Clock::time_point now);

  std::shared_ptr<const Setup> setup_;
  std::vector<PageFile> page_;
  std::function<MachineState(const std::string &)> state_of_;
  RateByKey per_client_;
  RateByKey per_machine_;
};

// The reply to a wake carried out, and the log's line for it.
std::pair<Reply, std::string> woken(const WakeOrder &order, const WakeResult &result);

// A JSON reply {"error": MESSAGE} with `status`.
Reply error_reply(unsigned status, std::string_view message);

// The refusals the log counts apart (refusals.h): by status.
enum class Refused : std::uint8_t {
  bad_request,
  unauthorized,
  forbidden,
  not_found,
  not_allowed,
  wrong_host,
  too_many,
  other
};
constexpr std::size_t kRefusedKinds = 8;
Refused refused_kind(unsigned status);
// "401": the kind as the log's lines of counts name it.
std::string_view refusal_name(Refused kind);

} // namespace wol::serve

#endif
