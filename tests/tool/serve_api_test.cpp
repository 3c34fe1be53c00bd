// wol-serve's answers, without a network: the Host check, the routes and
// their methods, tokens and what each client may wake, the header that a
// wake without tokens needs, the limits on wakes, and every reply's body.
// A token never appears in a reply or the log.
#include "api.h"
#include "machines.h"
#include "tokens.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using wol::serve::Outcome;

// Exercises wol-serve's Api with no network: each test builds a Setup of three machines,
// optionally two token clients, and the host names it answers for, then passes HttpRequests made
// by ask through Api::handle at a clock time the test picks. An Outcome holds either a finished
// reply (status, type, headers, body) or a wake still to be carried out, and a log line in both
// cases. Wakes are turned into their reply and log separately, by woken with a WakeResult. The two
// tokens differ only in their repeated character.
const std::string kPhoneToken = "wol_" + std::string(64, 'a');
const std::string kHomeToken = "wol_" + std::string(64, 'b');

// Parses one machine line, then overwrites its MAC with aa:bb:cc:dd:ee:ff. That is why every
// machine lists that MAC, nas included, even though its line names aa:bb:cc:dd:ee:01.
std::shared_ptr<const wol::wake::Machine> machine(const char *line) {
  std::string error;
  std::optional<wol::wake::Machine> read = wol::wake::machine_line({1, line, ""}, error);
  EXPECT_TRUE(read) << error;
  read->mac = "aa:bb:cc:dd:ee:ff";
  return std::make_shared<const wol::wake::Machine>(*read);
}

// Only the SHA-256 digest of the token is kept. An empty machine list sets all, which is how home
// sees all three machines while phone sees only desktop and nas.
wol::serve::Client client(const char *name, const std::string &token,
                          std::vector<std::string> machines) {
  wol::serve::Client each;
  each.name = name;
  each.digest = *wol::serve::sha256(token);
  each.all = machines.empty();
  each.machines = std::move(machines);
  return each;
}

// Without tokens, the Api falls back to the X-Requested-With rule and refuses proxied requests.
// With them, the token decides. Only desktop has an --up probe, so only it may be waited for.
std::shared_ptr<wol::serve::Setup> setup(bool tokens) {
  auto made = std::make_shared<wol::serve::Setup>();
  made->machines = {machine("desktop aa:bb:cc:dd:ee:ff --up 192.0.2.20"),
                    machine("nas aa:bb:cc:dd:ee:01"), machine("office aa:bb:cc:dd:ee:02")};
  if (tokens) {
    made->tokens.emplace(std::vector<wol::serve::Client>{
        client("phone", kPhoneToken, {"desktop", "nas"}), client("home", kHomeToken, {})});
  }
  // A host given with a port must match that port. wol.example has no port, so any port is
  // accepted for it.
  made->hosts = {"127.0.0.1:9009", "localhost:9009", "wol.example"};
  return made;
}

// Short marker bodies, so the page route can be compared with what is served.
const std::vector<wol::serve::PageFile> kPage = {
    {"/", "text/html; charset=utf-8", "<!DOCTYPE html>"},
    {"/app.js", "text/javascript; charset=utf-8", "\"use strict\";"}};

// Only desktop reports a state. Every other machine gets the default, so its entry in the machine
// list carries no status or checked field.
wol::serve::MachineState state_of(const std::string &name) {
  if (name == "desktop") {
    return {wol::serve::Up::up, std::chrono::system_clock::time_point(1765600000s)};
  }
  return {};
}

// Field order matters, since the tests brace-initialise as {method, target, authorization}. The
// default Host passes the host check.
struct Call {
  const char *method = "GET";
  const char *target = "/";
  std::optional<std::string> authorization{};
  std::optional<std::string> host = std::string("127.0.0.1:9009");
  std::optional<std::string> requested_with{};
  bool forwarded = false;
};

Outcome ask(wol::serve::Api &api, const Call &call,
            wol::Clock::time_point now = wol::Clock::time_point(1000s)) {
  wol::serve::HttpRequest request{call.method,        call.target,         call.host,
                                  call.authorization, call.requested_with, "192.0.2.7",
                                  call.forwarded};
  return api.handle(request, now);
}

// Throws if the body is not JSON, which fails the test.
nlohmann::json body_of(const Outcome &outcome) {
  return nlohmann::json::parse(outcome.reply->body);
}

// Returns an empty string when the header is absent, so cases expecting no Allow or
// WWW-Authenticate header compare with "".
std::string header_of(const Outcome &outcome, const std::string &name) {
  for (const auto &[each, value] : outcome.reply->headers) {
    if (each == name) {
      return value;
    }
  }
  return {};
}

// Host names are matched without regard to case. An unknown host or port gets 421, while a missing
// or empty Host gets 400. Even these errors carry a JSON object body.
TEST(ServeApi, AnswersOnlyForItsOwnHostNames) {
  wol::serve::Api api(setup(true), kPage, state_of);
  const std::vector<std::pair<std::optional<std::string>, unsigned>> cases = {
      {"127.0.0.1:9009", 200u},   {"LOCALHOST:9009", 200u},
      {"wol.example", 200u},      {"wol.example:443", 200u},
      {"Wol.Example:8443", 200u}, {"127.0.0.1:9010", 421u},
      {"localhost", 421u},        {"evil.example:9009", 421u},
      {"127.0.0.1", 421u},        {"", 400u},
      {std::nullopt, 400u}};
  for (const auto &[host, status] : cases) {
    Call call{"GET", "/api/health"};
    call.host = host;
    const Outcome outcome = ask(api, call);
    ASSERT_TRUE(outcome.reply);
    EXPECT_EQ(outcome.reply->status, status) << host.value_or("(none)");
    EXPECT_TRUE(body_of(outcome).is_object());
  }
}

TEST(ServeApi, RoutesEachPathAndMethod) {
  wol::serve::Api api(setup(true), kPage, state_of);
  const std::string phone = "Bearer " + kPhoneToken;
  struct Case {
    Call call;
    unsigned status;
    const char *allow; // the Allow header of a 405
  };
  // The query string is ignored when routing (/app.js?v=2). A machine path without /wake and an
  // empty machine name are both 404. A target without a leading slash, or "*", is 400. Each 405
  // carries an Allow header.
  const Case cases[] = {
      {{"GET", "/"}, 200, ""},
      {{"HEAD", "/app.js?v=2"}, 200, ""},
      {{"POST", "/"}, 405, "GET, HEAD"},
      {{"GET", "/index.html"}, 404, ""},
      {{"GET", "/api/health"}, 200, ""},
      {{"POST", "/api/health"}, 405, "GET, HEAD"},
      {{"GET", "/api/nothing"}, 404, ""},
      {{"GET", "/api/machines/desktop"}, 404, ""},
      {{"GET", "/api/machines", phone}, 200, ""},
      {{"DELETE", "/api/machines", phone}, 405, "GET, HEAD"},
      {{"GET", "/api/machines/desktop/wake", phone}, 405, "POST"},
      {{"POST", "/api/machines//wake", phone}, 404, ""},
      {{"GET", "api/machines"}, 400, ""},
      {{"GET", "*"}, 400, ""},
  };
  for (const Case &each : cases) {
    const Outcome outcome = ask(api, each.call);
    ASSERT_TRUE(outcome.reply) << each.call.target;
    EXPECT_EQ(outcome.reply->status, each.status) << each.call.method << " " << each.call.target;
    EXPECT_EQ(header_of(outcome, "Allow"), each.allow) << each.call.target;
    if (outcome.reply->type == "application/json") {
      EXPECT_TRUE(body_of(outcome).is_object()) << outcome.reply->body;
    }
  }
  const Outcome page = ask(api, {"GET", "/"});
  EXPECT_EQ(page.reply->type, "text/html; charset=utf-8");
  EXPECT_EQ(page.reply->body, "<!DOCTYPE html>");
}

TEST(ServeApi, TheApiNeedsAKnownTokenAndShowsOnlyItsMachines) {
  wol::serve::Api api(setup(true), kPage, state_of);
  struct Case {
    std::optional<std::string> authorization;
    unsigned status;
    const char *challenge;
  };
  // The scheme is matched without case, and extra spaces are tolerated. A missing or non-Bearer
  // credential gets the plain challenge. A Bearer token that matches no digest, too long or too
  // short, adds error="invalid_token".
  const Case cases[] = {
      {std::nullopt, 401, R"(Bearer realm="wol-serve")"},
      {"Bearer", 401, R"(Bearer realm="wol-serve")"},
      {"Basic " + kPhoneToken, 401, R"(Bearer realm="wol-serve")"},
      {"Bearer " + kPhoneToken + "0", 401, R"(Bearer realm="wol-serve", error="invalid_token")"},
      {"Bearer " + kPhoneToken.substr(0, 60), 401,
       R"(Bearer realm="wol-serve", error="invalid_token")"},
      {"Bearer " + kPhoneToken, 200, ""},
      {"bearer  " + kPhoneToken + " ", 200, ""},
  };
  for (const Case &each : cases) {
    const Outcome outcome = ask(api, {"GET", "/api/machines", each.authorization});
    EXPECT_EQ(outcome.reply->status, each.status) << each.authorization.value_or("(none)");
    EXPECT_EQ(header_of(outcome, "WWW-Authenticate"), each.challenge);
    // A 20-character slice after the "wol_" prefix must appear in neither the body nor the log,
    // whatever the outcome.
    EXPECT_EQ(outcome.reply->body.find(kPhoneToken.substr(4, 20)), std::string::npos);
    EXPECT_EQ(outcome.log.find(kPhoneToken.substr(4, 20)), std::string::npos);
  }
  const nlohmann::json phone = body_of(ask(api, {"GET", "/api/machines", "Bearer " + kPhoneToken}));
  EXPECT_EQ(phone, nlohmann::json::parse(R"({"machines": [
      {"name": "desktop", "mac": "aa:bb:cc:dd:ee:ff", "status": "up",
       "checked": "2025-12-13T04:26:40.000Z"},
      {"name": "nas", "mac": "aa:bb:cc:dd:ee:ff"}]})"));
  const nlohmann::json home = body_of(ask(api, {"GET", "/api/machines", "Bearer " + kHomeToken}));
  EXPECT_EQ(home["machines"].size(), 3U);
}

TEST(ServeApi, AWakeIsRefusedAlikeForAMachineNotItsOwnAndForNone) {
  wol::serve::Api api(setup(true), kPage, state_of);
  const std::string phone = "Bearer " + kPhoneToken;
  const Outcome office = ask(api, {"POST", "/api/machines/office/wake", phone});
  const Outcome none = ask(api, {"POST", "/api/machines/printer/wake", phone});
  const Outcome odd = ask(api, {"POST", "/api/machines/..%2fx/wake", phone});
  // Someone else's machine, an unknown name and an encoded path all get the same 403 body. The
  // reply therefore does not distinguish a machine that exists from one that does not.
  for (const Outcome *each : {&office, &none, &odd}) {
    ASSERT_TRUE(each->reply);
    EXPECT_EQ(each->reply->status, 403U);
    EXPECT_EQ(each->reply->body, office.reply->body);
  }
  EXPECT_EQ(office.log, "phone (192.0.2.7) office: refused (403): not its machine");

  const Outcome woken = ask(api, {"POST", "/api/machines/nas/wake", phone});
  ASSERT_TRUE(woken.wake);
  EXPECT_EQ(woken.wake->machine->name, "nas");
  EXPECT_EQ(woken.wake->client, "phone");
  // No ?wait in the target means no wait_seconds.
  EXPECT_FALSE(woken.wake->wait_seconds);
}

TEST(ServeApi, AWaitIsAtMostAMinuteAndOnlyForAMachineWithAProbe) {
  wol::serve::Api api(setup(true), kPage, state_of);
  const std::string home = "Bearer " + kHomeToken;
  // A status of 0 marks a case expected to become a wake. wait must be a whole number from 0 to
  // 60, and no other query key is accepted. nas has no probe, so even a valid wait is refused for
  // it.
  const std::vector<std::pair<const char *, unsigned>> cases = {
      {"/api/machines/desktop/wake?wait=0", 0},     {"/api/machines/desktop/wake?wait=60", 0},
      {"/api/machines/desktop/wake?wait=61", 400},  {"/api/machines/desktop/wake?wait=-1", 400},
      {"/api/machines/desktop/wake?wait=", 400},    {"/api/machines/desktop/wake?wait=1s", 400},
      {"/api/machines/desktop/wake?when=now", 400}, {"/api/machines/nas/wake?wait=5", 400},
  };
  for (const auto &[target, status] : cases) {
    const Outcome outcome = ask(api, {"POST", target, home});
    if (status == 0) {
      ASSERT_TRUE(outcome.wake) << target;
    } else {
      ASSERT_TRUE(outcome.reply) << target;
      EXPECT_EQ(outcome.reply->status, status) << target;
    }
  }
  EXPECT_EQ(ask(api, {"POST", "/api/machines/desktop/wake?wait=60", home}).wake->wait_seconds, 60);
}

TEST(ServeApi, WithoutTokensAWakeNeedsTheHeaderNoFormCanSend) {
  wol::serve::Api api(setup(false), kPage, state_of);
  const Outcome bare = ask(api, {"POST", "/api/machines/office/wake"});
  ASSERT_TRUE(bare.reply);
  EXPECT_EQ(bare.reply->status, 403U);
  // Without tokens, the header must be exactly wol-serve: XMLHttpRequest is refused too. The woken
  // request carries an empty client name.
  EXPECT_EQ(body_of(bare)["error"], "a wake needs the header X-Requested-With: wol-serve");
  Call other{"POST", "/api/machines/office/wake"};
  other.requested_with = "XMLHttpRequest";
  EXPECT_EQ(ask(api, other).reply->status, 403U);
  Call page{"POST", "/api/machines/office/wake"};
  page.requested_with = "wol-serve";
  const Outcome woken = ask(api, page);
  ASSERT_TRUE(woken.wake);
  EXPECT_EQ(woken.wake->client, "");
  EXPECT_EQ(body_of(ask(api, {"GET", "/api/machines"}))["machines"].size(), 3U);
  // What a reverse proxy passes on comes from elsewhere: without tokens,
  // neither the list nor a wake; with them, the token decides.
  for (Call call : {page, Call{"GET", "/api/machines"}}) {
    call.forwarded = true;
    const Outcome proxied = ask(api, call);
    ASSERT_TRUE(proxied.reply) << call.target;
    EXPECT_EQ(proxied.reply->status, 403U);
    EXPECT_EQ(body_of(proxied)["error"],
              "a request passed on by a proxy needs a token: wol-serve --tokens FILE");
    EXPECT_EQ(proxied.log, "- (192.0.2.7): refused (403): through a proxy");
  }
  wol::serve::Api with_tokens(setup(true), kPage, state_of);
  Call proxied{"GET", "/api/machines", "Bearer " + kPhoneToken};
  proxied.forwarded = true;
  EXPECT_EQ(ask(with_tokens, proxied).reply->status, 200U);
}

// Trace: desktop is woken at 1000 s and 1010 s, so at 1020 s it has 2 of 2 wakes. Retry-After is
// 40 because the 1000 s wake leaves the window at 1060 s.
TEST(ServeApi, WakesAreLimitedPerMachineAndPerClient) {
  auto limited = setup(true);
  limited->machine_rate = {2, 60};
  limited->client_rate = {3, 60};
  wol::serve::Api api(limited, kPage, state_of);
  const std::string phone = "Bearer " + kPhoneToken;
  const std::string home = "Bearer " + kHomeToken;
  wol::Clock::time_point now(1000s);
  const auto wake = [&](const char *name, const std::string &token) {
    return ask(api, {"POST", ("/api/machines/" + std::string(name) + "/wake").c_str(), token}, now);
  };
  EXPECT_TRUE(wake("desktop", phone).wake);
  now += 10s;
  EXPECT_TRUE(wake("desktop", home).wake);
  now += 10s;
  const Outcome third = wake("desktop", phone);
  ASSERT_TRUE(third.reply);
  EXPECT_EQ(third.reply->status, 429U);
  EXPECT_EQ(header_of(third, "Retry-After"), "40");
  EXPECT_EQ(body_of(third)["error"], "too many wakes of desktop: at most 2 per 60 s");
  // A refusal counts for neither: phone's two others still go.
  EXPECT_TRUE(wake("nas", phone).wake);
  EXPECT_TRUE(wake("nas", phone).wake);
  const Outcome fourth = wake("office", home);
  EXPECT_TRUE(fourth.wake);
  const Outcome over = wake("nas", phone);
  EXPECT_EQ(over.reply->status, 429U);
  EXPECT_EQ(body_of(over)["error"], "too many wakes of nas: at most 2 per 60 s");
  // At 1061 s the wakes made at 1000 s have left both windows. Desktop and phone each have room
  // again.
  now += 41s; // desktop's first wake has left its window
  EXPECT_TRUE(wake("desktop", phone).wake);

  auto one_each = setup(true);
  one_each->client_rate = {1, 60};
  wol::serve::Api strict(one_each, kPage, state_of);
  EXPECT_TRUE(ask(strict, {"POST", "/api/machines/desktop/wake", phone}).wake);
  const Outcome client_over = ask(strict, {"POST", "/api/machines/nas/wake", phone});
  EXPECT_EQ(body_of(client_over)["error"], "too many wakes by this client: at most 1 per 60 s");
  // The only wake was made at the same instant, so the whole 60 s window remains.
  EXPECT_EQ(header_of(client_over, "Retry-After"), "60");
}

TEST(ServeApi, TheReplyToAWakeSaysWhatWentWhere) {
  wol::serve::Api api(setup(true), kPage, state_of);
  const Outcome asked =
      ask(api, {"POST", "/api/machines/desktop/wake?wait=30", "Bearer " + kPhoneToken});
  ASSERT_TRUE(asked.wake);
  wol::serve::WakeResult result;
  // Each entry gives a destination, an interface and a count. 23400 ms appears as 23.4 in the JSON
  // body and as 23 s in the log.
  result.sent = {{"192.0.2.255:9", "eth0", 3}, {"[ff02::1%eth0]:9", "eth0", 3}};
  result.failures = {"198.51.100.255:9: Network is unreachable"};
  result.up = true;
  result.after = 23400ms;
  const auto [reply, log] = wol::serve::woken(*asked.wake, result);
  EXPECT_EQ(reply.status, 200U);
  EXPECT_EQ(nlohmann::json::parse(reply.body), nlohmann::json::parse(R"({
      "machine": "desktop", "mac": "aa:bb:cc:dd:ee:ff",
      "sent": [{"to": "192.0.2.255:9", "interface": "eth0", "count": 3},
               {"to": "[ff02::1%eth0]:9", "interface": "eth0", "count": 3}],
      "failures": ["198.51.100.255:9: Network is unreachable"],
      "up": true, "seconds": 23.4})"));
  EXPECT_EQ(log, "phone (192.0.2.7) desktop: sent to 192.0.2.255:9 via eth0, [ff02::1%eth0]:9 "
                 "via eth0; up after 23 s");

  result.up = false;
  result.after = 30000ms;
  const std::string late = wol::serve::woken(*asked.wake, result).second;
  EXPECT_EQ(late.substr(late.rfind(';')), "; not up after 30 s");

  // Nothing was sent and one failure is recorded, so the reply is 502 with that failure as its
  // error.
  wol::serve::WakeResult failed;
  failed.failures = {"192.0.2.255:9: Network is unreachable"};
  const auto [refused, refused_log] = wol::serve::woken(*asked.wake, failed);
  EXPECT_EQ(refused.status, 502U);
  EXPECT_EQ(nlohmann::json::parse(refused.body)["error"], "192.0.2.255:9: Network is unreachable");
  EXPECT_EQ(refused_log,
            "phone (192.0.2.7) desktop: failed: 192.0.2.255:9: Network is unreachable");
}

} // namespace
