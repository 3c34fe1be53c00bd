/*
 * Turns one HTTP request into an Outcome. handle checks the Host header first, then the target's
 * form, then routes to health, the page files, the machine list or a wake. Only the list and wakes
 * go through authenticate, and only a wake touches the rate limiters. A wake that passes every
 * check comes back as a WakeOrder rather than a reply; the server carries it out and builds the
 * answer with woken from the WakeResult. setup_ is read afresh on each request, so a replaced
 * Setup applies from the next request on, while per_client_ and per_machine_ keep their counts.
 */
#include "api.h"

#include "text.h"
#include "time_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>

namespace wol::serve {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kMachinesPath = "/api/machines";
constexpr std::string_view kWakeTail = "/wake";
constexpr std::string_view kRealm = R"(Bearer realm="wol-serve")";

// JSON as the replies carry it: UTF-8, whatever a text held (a byte that
// is not UTF-8 becomes U+FFFD rather than an exception).
std::string json_text(const Json &json) {
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Reply json_reply(unsigned status, const Json &json) {
  Reply reply;
  reply.status = status;
  reply.body = json_text(json);
  return reply;
}

Reply method_not_allowed(std::string_view allowed) {
  Reply reply =
      error_reply(405, "this method is not allowed here; allowed: " + std::string(allowed));
  // The Allow header lists the same methods the message names, as HTTP asks of a 405.
  reply.headers.emplace_back("Allow", std::string(allowed));
  return reply;
}

// Compares ASCII letters without regard to case. The unsigned char cast keeps tolower defined for
// bytes above 127, and the size test comes first so std::equal never reads past the end of b.
bool same_text(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// A Host value's name and port ("" when it has none); an IPv6 address in
// brackets keeps them.
std::pair<std::string_view, std::string_view> host_and_port(std::string_view host) {
  // Splits at the last colon, so "example.org:8080" gives ("example.org", "8080") and "[::1]:8080"
  // gives ("[::1]", "8080"). When the last ']' comes after the last colon, as in "[::1]", the
  // colons belong to the address and there is no port.
  const std::size_t colon = host.rfind(':');
  const std::size_t bracket = host.rfind(']');
  if (colon == std::string_view::npos || (bracket != std::string_view::npos && bracket > colon)) {
    return {host, {}};
  }
  return {host.substr(0, colon), host.substr(colon + 1)};
}

// Whether the Host header `host` is one of `allowed`: an entry with a port
// matches that name and port only, one without any port.
bool host_allowed(std::string_view host, const std::vector<std::string> &allowed) {
  const std::pair<std::string_view, std::string_view> asked = host_and_port(host);
  return std::any_of(allowed.begin(), allowed.end(), [&asked](const std::string &each) {
    const auto [name, port] = host_and_port(each);
    // An entry "nas" matches both "NAS:8080" and "nas". An entry "nas:8080" matches only
    // "nas:8080"; a bare "nas" fails it because the asked port "" is not "8080".
    return same_text(asked.first, name) && (port.empty() || asked.second == port);
  });
}

// The machine's name of the path /api/machines/NAME/wake, or nothing for
// another path.
std::optional<std::string_view> wake_target(std::string_view path) {
  const std::string prefix = std::string(kMachinesPath) + "/";
  // The <= test demands at least one character between prefix and tail, so "/api/machines//wake"
  // is no wake. The name is everything in between, slashes included.
  if (path.size() <= prefix.size() + kWakeTail.size() || path.substr(0, prefix.size()) != prefix ||
      path.substr(path.size() - kWakeTail.size()) != kWakeTail) {
    return std::nullopt;
  }
  // "/api/machines/desktop/wake" gives "desktop".
  return path.substr(prefix.size(), path.size() - prefix.size() - kWakeTail.size());
}

// The token of "Bearer TOKEN" (the scheme in any case), or nothing.
std::optional<std::string_view> bearer_token(std::string_view header) {
  constexpr std::string_view kScheme = "bearer ";
  // <= means "Bearer " with nothing after it is no token. The scheme matches in any case ("BEARER
  // x"). After the spaces are trimmed, a value made only of spaces still yields nothing.
  if (header.size() <= kScheme.size() || !same_text(header.substr(0, kScheme.size()), kScheme)) {
    return std::nullopt;
  }
  header.remove_prefix(kScheme.size());
  while (!header.empty() && header.front() == ' ') {
    header.remove_prefix(1);
  }
  while (!header.empty() && header.back() == ' ') {
    header.remove_suffix(1);
  }
  if (header.empty()) {
    return std::nullopt;
  }
  return header;
}

const char *status_text(Up up) {
  switch (up) {
  case Up::up:
    return "up";
  case Up::down:
    return "down";
  case Up::unknown:
    break;
  }
  return "unknown";
}

// "phone (192.0.2.7)", or "- (192.0.2.7)" for a client without a name.
std::string who(std::string_view name, const std::string &remote) {
  return (name.empty() ? std::string("-") : std::string(name)) + " (" + remote + ")";
}

} // namespace

Refused refused_kind(unsigned status) {
  // Holds the statuses in the enum's order, one fewer than kRefusedKinds because other has no
  // status. Index i is enum value i, so 421 at index 5 gives wrong_host; a status not listed, such
  // as 500, gives other.
  constexpr std::array<unsigned, kRefusedKinds - 1> kStatus = {400, 401, 403, 404, 405, 421, 429};
  for (std::size_t i = 0; i < kStatus.size(); ++i) {
    if (kStatus.at(i) == status) {
      return static_cast<Refused>(i);
    }
  }
  return Refused::other;
}

std::string_view refusal_name(Refused kind) {
  constexpr std::array<std::string_view, kRefusedKinds> kNames = {"400", "401", "403", "404",
                                                                  "405", "421", "429", "other"};
  // Indexed by the enum's value, so the names must stay in the enum's order.
  return kNames.at(static_cast<std::size_t>(kind));
}

Reply error_reply(unsigned status, std::string_view message) {
  return json_reply(status, Json{{"error", std::string(message)}});
}

std::optional<Reply> Api::refuse_host(const HttpRequest &request) const {
  // A Host header that is present but empty gets the same 400 as a missing one; one naming a host
  // not allowed gets 421.
  if (!request.host || request.host->empty()) {
    return error_reply(400, "the request has no Host header");
  }
  if (!host_allowed(*request.host, setup_->hosts)) {
    return error_reply(421, "this server does not answer for that Host; wol-serve --host NAME "
                            "names the others it answers for");
  }
  return std::nullopt;
}

Outcome Api::handle(const HttpRequest &request, Clock::time_point now) {
  // Host is checked before anything else, so a wrong Host gets 421 even for /api/health and the
  // page.
  if (std::optional<Reply> refused = refuse_host(request)) {
    return {std::move(refused), std::nullopt, {}};
  }
  const std::string_view target = request.target;
  if (target.empty() || target.front() != '/') {
    return {error_reply(400, "the request's target is not a path"), std::nullopt, {}};
  }
  // The query is split off before routing. Only wake receives it; every other route ignores it.
  const std::size_t question = target.find('?');
  const std::string_view path = target.substr(0, question);
  const std::string_view query =
      question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
  // HEAD is accepted wherever GET is, and gets the same Reply.
  const bool get = request.method == "GET" || request.method == "HEAD";
  if (path == "/api/health") {
    return {get ? json_reply(200, Json{{"status", "ok"}}) : method_not_allowed("GET, HEAD"),
            std::nullopt,
            {}};
  }
  const std::optional<std::string_view> wake_name = wake_target(path);
  // A path that is neither the list nor a wake gets a JSON 404 under "/api/"; any other path,
  // "/api" included, is looked up among the page files.
  if (!wake_name && path != kMachinesPath) {
    return {path.substr(0, 5) == "/api/" ? error_reply(404, "there is no such endpoint")
                                         : page_file(path, get),
            std::nullopt,
            {}};
  }
  // The method is checked before authentication, so a wrong method gets 405 even without a token.
  if (wake_name ? request.method != "POST" : !get) {
    return {method_not_allowed(wake_name ? "POST" : "GET, HEAD"), std::nullopt, {}};
  }
  const Client *client = nullptr;
  // Without tokens, client stays null, and machines and wake then treat every machine as allowed.
  if (std::optional<Outcome> refused = authenticate(request, client)) {
    return std::move(*refused);
  }
  return wake_name ? wake(request, client, *wake_name, query, now) : machines(client);
}

Reply Api::page_file(std::string_view path, bool get) const {
  const auto file = std::find_if(page_.begin(), page_.end(),
                                 [&](const PageFile &each) { return each.path == path; });
  // An unknown path gets 404 before its method is looked at, so a POST to one is 404, not 405.
  if (file == page_.end()) {
    return error_reply(404, "there is nothing here");
  }
  if (!get) {
    return method_not_allowed("GET, HEAD");
  }
  Reply reply;
  reply.type = std::string(file->type);
  reply.body = std::string(file->body);
  return reply;
}

std::optional<Outcome> Api::authenticate(const HttpRequest &request, const Client *&client) const {
  const std::optional<Tokens> &tokens = setup_->tokens;
  // This check comes before the no-tokens return below; otherwise a proxied request without tokens
  // would pass.
  if (!tokens && request.forwarded) {
    // Served on loopback without tokens, it trusts this machine's programs;
    // a proxy's clients are not among them.
    return Outcome{error_reply(403, "a request passed on by a proxy needs a token: "
                                    "wol-serve --tokens FILE"),
                   std::nullopt, who({}, request.remote) + ": refused (403): through a proxy"};
  }
  if (!tokens) {
    return std::nullopt;
  }
  const std::optional<std::string_view> token =
      request.authorization ? bearer_token(*request.authorization) : std::nullopt;
  // A header with another scheme counts as no token. A token given but not known makes the 401 add
  // error="invalid_token" to WWW-Authenticate.
  client = token ? tokens->client_of(*token) : nullptr;
  if (client != nullptr) {
    return std::nullopt;
  }
  Reply reply = error_reply(401, token ? "the token is not one of this server's"
                                       : "a token is needed: Authorization: Bearer TOKEN");
  reply.headers.emplace_back("WWW-Authenticate",
                             token ? std::string(kRealm) + R"(, error="invalid_token")"
                                   : std::string(kRealm));
  return Outcome{std::move(reply), std::nullopt,
                 who({}, request.remote) +
                     ": refused (401): " + (token ? "a token not known" : "no token")};
}

Outcome Api::machines(const Client *client) const {
  Json list = Json::array();
  for (const std::shared_ptr<const Machine> &machine : setup_->machines) {
    // With tokens, the list leaves out machines the client may not wake. status and checked appear
    // only for machines with an --up host, and checked is null until a probe has run.
    if (client != nullptr && !may_wake(*client, machine->name)) {
      continue;
    }
    Json each{{"name", machine->name}, {"mac", machine->mac}};
    if (machine->settings.up_host) {
      const MachineState state = state_of_(machine->name);
      each["status"] = status_text(state.up);
      each["checked"] = state.checked ? Json(utc_time_text(*state.checked)) : Json(nullptr);
    }
    list.push_back(std::move(each));
  }
  return {json_reply(200, Json{{"machines", std::move(list)}}), std::nullopt, {}};
}

Outcome Api::wake(const HttpRequest &request, const Client *client, std::string_view name,
                  std::string_view query, Clock::time_point now) {
  const std::string whom =
      who(client != nullptr ? std::string_view(client->name) : std::string_view(), request.remote);
  const auto found =
      std::find_if(setup_->machines.begin(), setup_->machines.end(),
                   [&](const std::shared_ptr<const Machine> &each) { return each->name == name; });
  // The checks run in this order: existence and permission, then X-Requested-With (without
  // tokens), then the query, then the limits. A request refused earlier never reaches the
  // limiters.
  if (found == setup_->machines.end() || (client != nullptr && !may_wake(*client, name))) {
    // The same for a machine that does not exist: names cannot be probed.
    return {
        error_reply(403, "this client may not wake that machine, or there is none of that name"),
        std::nullopt, whom + " " + shown(name) + ": refused (403): not its machine"};
  }
  const Machine &machine = **found;
  if (!setup_->tokens &&
      (!request.requested_with || !same_text(*request.requested_with, "wol-serve"))) {
    return {error_reply(403, "a wake needs the header X-Requested-With: wol-serve"), std::nullopt,
            whom + " " + machine.name + ": refused (403): no X-Requested-With"};
  }
  std::optional<int> wait;
  if (!query.empty()) {
    constexpr std::string_view kWait = "wait=";
    std::optional<long long> seconds;
    // A query that does not start with "wait=" leaves seconds empty and so gets 400, as does any
    // value above kMostWaitSeconds.
    if (query.substr(0, kWait.size()) == kWait) {
      seconds = decimal(query.substr(kWait.size()));
    }
    if (!seconds || *seconds > kMostWaitSeconds) {
      return {error_reply(400, "the one parameter a wake takes is wait=SECONDS, from 0 to " +
                                   std::to_string(kMostWaitSeconds)),
              std::nullopt,
              {}};
    }
    wait = static_cast<int>(*seconds);
    // The value is checked before the machine's --up, so a bad wait is the same 400 for any
    // machine.
    if (!machine.settings.up_host) {
      return {error_reply(400, machine.name + " has no --up on its line: nothing to wait for"),
              std::nullopt,
              {}};
    }
  }
  const std::string client_key = client != nullptr ? client->name : std::string();
  // Both limiters are checked before either records, so a refused wake counts against neither.
  // Retry-After is the longer of the two waits: client 5 s and machine 40 s gives 40. The message
  // names the machine's limit whenever that one is hit. Without tokens, every client shares the
  // key "".
  const std::optional<std::chrono::seconds> client_wait = per_client_.check(client_key, now);
  const std::optional<std::chrono::seconds> machine_wait = per_machine_.check(machine.name, now);
  if (client_wait || machine_wait) {
    const std::chrono::seconds retry = std::max(client_wait.value_or(std::chrono::seconds(0)),
                                                machine_wait.value_or(std::chrono::seconds(0)));
    const std::string why =
        machine_wait
            ? "too many wakes of " + machine.name + ": at most " + rate_text(per_machine_.rate())
            : "too many wakes by this client: at most " + rate_text(per_client_.rate());
    Reply reply = error_reply(429, why);
    reply.headers.emplace_back("Retry-After", std::to_string(retry.count()));
    return {std::move(reply), std::nullopt, whom + " " + machine.name + ": refused (429): " + why};
  }
  per_client_.record(client_key, now);
  per_machine_.record(machine.name, now);
  // No reply here: the order holds the machine's shared_ptr, which keeps the machine alive if the
  // setup is replaced meanwhile. The log is left for woken.
  return {std::nullopt, WakeOrder{*found, client_key, wait, request.remote}, {}};
}

std::pair<Reply, std::string> woken(const WakeOrder &order, const WakeResult &result) {
  const Machine &machine = *order.machine;
  const std::string whom = who(order.client, order.remote) + " " + machine.name;
  Json sent = Json::array();
  std::string said;
  // Each target fills both its JSON entry and the log's " to A via eth0, B" text.
  for (const Sent &each : result.sent) {
    Json one{{"to", each.to}, {"count", each.count}};
    if (!each.interface.empty()) {
      one["interface"] = each.interface;
    }
    sent.push_back(std::move(one));
    said += (said.empty() ? " to " : ", ") + each.to +
            (each.interface.empty() ? std::string() : " via " + each.interface);
  }
  // If nothing was sent, the reply is 502 with the first failure as its error, or "nothing was
  // sent" when there are no failures either. A partial success is a 200 that lists its failures.
  if (result.sent.empty()) {
    const std::string first =
        result.failures.empty() ? std::string("nothing was sent") : result.failures.front();
    Reply reply = json_reply(502, Json{{"error", first}, {"failures", result.failures}});
    return {std::move(reply), whom + ": failed: " + first};
  }
  Json reply{{"machine", machine.name}, {"mac", machine.mac}, {"sent", std::move(sent)}};
  if (!result.failures.empty()) {
    reply["failures"] = result.failures;
  }
  std::string log = whom + ": sent" + said;
  // up and seconds appear only when a wait was asked, and a missing result.up counts as not up.
  // The JSON's seconds keeps the fraction (12345 ms gives 12.345), while the log rounds down to 12
  // s. A machine that stays down is logged with the wait asked for, not the time spent.
  if (order.wait_seconds) {
    const bool up = result.up.value_or(false);
    const double seconds = static_cast<double>(result.after.count()) / 1000.0;
    reply["up"] = up;
    reply["seconds"] = seconds;
    log += up ? "; up after " + std::to_string(result.after.count() / 1000) + " s"
              : "; not up after " + std::to_string(*order.wait_seconds) + " s";
  }
  return {json_reply(200, reply), log};
}

} // namespace wol::serve
