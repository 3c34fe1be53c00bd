// --up's timing on a clock of the test's own: when each copy goes, when the
// wait ends and what it says, for a host that answers at a given time or
// never; when the probe asks, gives up an unanswered question and what it
// says of the last one, over questions of the test's own; and the ICMP echo
// requests the probe sends and the replies it takes. No network, no real
// time.
#include "probe.h"
#include "up.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using wol::Clock;
using wol::wake::Answer;
using wol::wake::milliseconds;
using wol::wake::UpOutcome;
using wol::wake::UpTiming;

// A host on the test's clock: it answers from `up_at` on (never when
// negative); until then each wait takes all its time and ends with `reason`.
class Host final : public wol::wake::Question {
public:
  Host(Clock::time_point &now, long long up_at, std::string reason)
      : now_(now), up_at_(now + milliseconds(up_at)), never_(up_at < 0),
        reason_(std::move(reason)) {}

  Answer wait(milliseconds time) override {
    EXPECT_GE(time.count(), 0);
    if (!never_ && now_ + time >= up_at_) {
      now_ = std::max(now_, up_at_);
      return {true, {}, {}};
    }
    now_ += time;
    return {false, reason_, {}};
  }

private:
  Clock::time_point &now_;
  Clock::time_point up_at_;
  bool never_;
  std::string reason_;
};

struct UpCase {
  const char *name;
  UpTiming timing;
  long long up_at;      // ms after the first copy; negative: never
  int failing_copy;     // the copy (from 0) that does not go; -1: none
  std::string reason;   // each unanswered question's
  std::string expected; // "copies at 0,1000 / up after 1500", "... / timed out after 3000: why"
};

std::string run(const UpCase &c) {
  Clock::time_point now{};
  const Clock::time_point start = now;
  Host host(now, c.up_at, c.reason);
  std::string copies;
  int copy = 0;
  const wol::wake::UpResult result = wol::wake::wait_until_up(
      c.timing, host,
      [&] {
        copies += (copies.empty() ? "" : ",") +
                  std::to_string(std::chrono::duration_cast<milliseconds>(now - start).count());
        return copy++ != c.failing_copy;
      },
      [&now] { return now; });
  std::string out = "copies at " + copies + " / ";
  switch (result.outcome) {
  case UpOutcome::up:
    return out + "up after " + std::to_string(result.after.count());
  case UpOutcome::not_sent:
    return out + "not sent";
  case UpOutcome::other_machine:
    return out + "another machine after " + std::to_string(result.after.count()) + ": " +
           result.reason;
  case UpOutcome::timed_out:
    break;
  }
  return out + "timed out after " + std::to_string(result.after.count()) + ": " + result.reason;
}

constexpr milliseconds ms(long long n) { return milliseconds(n); }

const UpCase kUpCases[] = {
    {"up_at_once", {ms(120000), ms(10000), 1, ms(0)}, 0, -1, "", "copies at 0 / up after 0"},
    {"up_after_a_while",
     {ms(120000), ms(10000), 1, ms(0)},
     2500,
     -1,
     "",
     "copies at 0 / up after 2500"},
    {"resent_until_up",
     {ms(120000), ms(10000), 1, ms(0)},
     25000,
     -1,
     "",
     "copies at 0,10000,20000 / up after 25000"},
    {"never_up", {ms(5000), ms(0), 1, ms(0)}, -1, -1, "", "copies at 0 / timed out after 5000: "},
    // Each resend sends at once, whatever -w says; the wait ends at the
    // timeout.
    {"wait_longer_than_the_timeout",
     {ms(3000), ms(1000), 1, ms(10000)},
     -1,
     -1,
     "",
     "copies at 0,1000,2000 / timed out after 3000: "},
    // Copies due after the timeout are not waited for...
    {"copies_past_the_timeout",
     {ms(2000), ms(0), 3, ms(1500)},
     -1,
     -1,
     "",
     "copies at 0,1500 / timed out after 2000: "},
    // ... a resend starts its copies afresh ...
    {"copies_and_resends",
     {ms(3000), ms(1000), 2, ms(1500)},
     -1,
     -1,
     "",
     "copies at 0,1000,2000 / timed out after 3000: "},
    {"copies_with_no_wait",
     {ms(2000), ms(1000), 3, ms(0)},
     -1,
     -1,
     "",
     "copies at 0,0,0,1000,1000,1000 / timed out after 2000: "},
    // ... and the host is asked between them.
    {"up_between_copies",
     {ms(10000), ms(0), 3, ms(1000)},
     1500,
     -1,
     "",
     "copies at 0,1000 / up after 1500"},
    {"resend_longer_than_the_timeout",
     {ms(2000), ms(10000), 1, ms(0)},
     -1,
     -1,
     "",
     "copies at 0 / timed out after 2000: "},
    {"last_question_failed",
     {ms(3000), ms(0), 1, ms(0)},
     -1,
     -1,
     "Network is unreachable",
     "copies at 0 / timed out after 3000: Network is unreachable"},
    {"first_copy_not_sent", {ms(3000), ms(1000), 2, ms(100)}, -1, 0, "", "copies at 0 / not sent"},
    {"later_copy_not_sent",
     {ms(3000), ms(1000), 1, ms(0)},
     2500,
     1,
     "",
     "copies at 0,1000,2000 / up after 2500"},
};

void PrintTo(const UpCase &c, std::ostream *out) { *out << c.name; }

class Up : public testing::TestWithParam<UpCase> {};

TEST_P(Up, SendsAndWaitsOnItsTiming) { EXPECT_EQ(run(GetParam()), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Table, Up, testing::ValuesIn(kUpCases),
                         [](const testing::TestParamInfo<UpCase> &info) {
                           return info.param.name;
                         });

// A host whose address another machine answers at, from `at` ms on: the
// wait ends there and then, whatever the timeout and the resends.
class Impostor final : public wol::wake::Question {
public:
  Impostor(Clock::time_point &now, long long at) : now_(now), at_(now + milliseconds(at)) {}
  Answer wait(milliseconds time) override {
    if (now_ + time >= at_) {
      now_ = std::max(now_, at_);
      return {false, {}, "192.0.2.20 answers as another"};
    }
    now_ += time;
    return {false, "no answer", {}};
  }

private:
  Clock::time_point &now_;
  Clock::time_point at_;
};

TEST(UpOtherMachine, EndsTheWaitWhenAnotherMachineAnswers) {
  Clock::time_point now{};
  Impostor host(now, 12500);
  int copies = 0;
  const wol::wake::UpResult result = wol::wake::wait_until_up(
      {ms(120000), ms(10000), 1, ms(0)}, host, [&copies] { return ++copies > 0; },
      [&now] { return now; });
  EXPECT_EQ(result.outcome, UpOutcome::other_machine);
  EXPECT_EQ(result.after.count(), 12500);
  EXPECT_EQ(result.reason, "192.0.2.20 answers as another");
  EXPECT_EQ(copies, 2); // at 0 and 10000, none after
}

// --up's answer from a host on a link of this machine's counts only when
// the neighbour tables then hold the woken MAC for its address. One
// fixture: eth0 192.0.2.1/24 with fe80::1 (index 2), eth1 with fe80::2
// (index 3); the woken machine is 02:00:00:00:00:0a.
wol::Endpoint at(const char *text, std::uint32_t scope = 0) {
  wol::Endpoint address = *wol::parse_address(text);
  address.scope = scope;
  return address;
}

wol::Interfaces two_links() {
  wol::Interface eth0;
  eth0.name = "eth0";
  eth0.index = 2;
  eth0.up = true;
  eth0.addresses = {at("192.0.2.1"), at("fe80::1", 2)};
  eth0.prefixes = {24, 64};
  wol::Interface eth1 = eth0;
  eth1.name = "eth1";
  eth1.index = 3;
  eth1.addresses = {at("fe80::2", 3)};
  eth1.prefixes = {64};
  wol::Interfaces interfaces;
  interfaces.list = {eth0, eth1};
  return interfaces;
}

struct RightCase {
  const char *name;
  const char *host;
  std::uint32_t scope;
  bool answered;                     // the probe heard an answer
  std::vector<wol::Neighbour> table; // the neighbour tables then
  std::string expected;              // "up", "down", or the other machine's text
};

wol::Neighbour entry(const char *address, std::uint32_t scope, unsigned char last, unsigned index,
                     wol::NeighbourState state = wol::NeighbourState::reachable) {
  wol::Neighbour one;
  one.address = at(address, scope);
  one.mac = wol::MacBytes{0x02, 0, 0, 0, 0, last};
  one.interface_index = index;
  one.state = state;
  return one;
}

const char kOther[] = "192.0.2.20 answers as 02:00:00:00:00:0b, not 02:00:00:00:00:0a: another "
                      "machine has that address";

const RightCase kRightCases[] = {
    {"the_woken_mac", "192.0.2.20", 0, true, {entry("192.0.2.20", 0, 0x0a, 2)}, "up"},
    {"another_mac", "192.0.2.20", 0, true, {entry("192.0.2.20", 0, 0x0b, 2)}, kOther},
    {"another_mac_stale",
     "192.0.2.20",
     0,
     true,
     {entry("192.0.2.20", 0, 0x0b, 2, wol::NeighbourState::stale)},
     kOther},
    // Entries that prove nothing, or none: the tables cannot tell.
    {"another_mac_failed",
     "192.0.2.20",
     0,
     true,
     {entry("192.0.2.20", 0, 0x0b, 2, wol::NeighbourState::failed)},
     "up"},
    {"no_entry", "192.0.2.20", 0, true, {entry("192.0.2.21", 0, 0x0b, 2)}, "up"},
    // Behind a router, or this machine itself: no table says who answers.
    {"behind_a_router", "198.51.100.20", 0, true, {entry("198.51.100.20", 0, 0x0b, 2)}, "up"},
    {"its_own_address", "192.0.2.1", 0, true, {entry("192.0.2.1", 0, 0x0b, 2)}, "up"},
    {"no_answer", "192.0.2.20", 0, false, {entry("192.0.2.20", 0, 0x0b, 2)}, "down"},
    // A link-local address is one machine's on its own link only.
    {"link_local_other_link",
     "fe80::20",
     2,
     true,
     {entry("fe80::20", 3, 0x0b, 3), entry("fe80::20", 2, 0x0a, 2)},
     "up"},
    {"link_local_same_link",
     "fe80::20",
     3,
     true,
     {entry("fe80::20", 3, 0x0b, 3)},
     "fe80::20 answers as 02:00:00:00:00:0b, not 02:00:00:00:00:0a: another machine has that "
     "address"},
};

void PrintTo(const RightCase &c, std::ostream *out) { *out << c.name; }

class Answered final : public wol::wake::Question {
public:
  explicit Answered(bool up) : up_(up) {}
  Answer wait(milliseconds /*time*/) override { return {up_, up_ ? "" : "no answer", {}}; }

private:
  bool up_;
};

class RightMachine : public testing::TestWithParam<RightCase> {};

TEST_P(RightMachine, CountsAnAnswerOnlyFromTheWokenMac) {
  const RightCase &c = GetParam();
  Answered probe(c.answered);
  wol::Neighbours table;
  table.list = c.table;
  wol::wake::RightMachine right(probe, two_links(), at(c.host, c.scope), c.host,
                                wol::MacBytes{0x02, 0, 0, 0, 0, 0x0a}, [&table] { return table; });
  const Answer answer = right.wait(ms(1000));
  EXPECT_EQ(answer.up                      ? "up"
            : answer.other_machine.empty() ? "down"
                                           : answer.other_machine,
            c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, RightMachine, testing::ValuesIn(kRightCases),
                         [](const testing::TestParamInfo<RightCase> &info) {
                           return info.param.name;
                         });

// What one question comes to: not asked (ask() fails with `reason`), or
// heard of `after` ms after it was asked (never when negative): answered,
// or failed with `reason` (a connection refused).
struct Fate {
  bool asked = true;
  long long after = -1;
  const char *reason = "";
};
constexpr Fate unanswered() { return {}; }
constexpr Fate not_asked(const char *reason) { return {false, -1, reason}; }
constexpr Fate answered(long long after) { return {true, after, ""}; }
constexpr Fate refused(long long after, const char *reason) { return {true, after, reason}; }

// Questions on the test's clock, each one's fate in turn (unanswered past
// the last), and what happened to them: "asked 0; dropped 1000; ...".
class Questions final : public wol::wake::Asking {
public:
  explicit Questions(std::vector<Fate> fates) : fates_(std::move(fates)) {}

  std::string log;
  long long at = 0;

private:
  std::optional<std::string> ask() override {
    const Fate fate = asked_ < fates_.size() ? fates_[asked_] : unanswered();
    ++asked_;
    asked_at_ = at;
    if (!fate.asked) {
      note("could not ask");
      return fate.reason;
    }
    note("asked");
    current_ = fate;
    return std::nullopt;
  }
  Heard listen(int ms, std::string &failure) override {
    EXPECT_GE(ms, 0);
    const long long heard = asked_at_ + current_.after;
    if (current_.after >= 0 && heard <= at + ms) {
      at = std::max(at, heard);
      if (*current_.reason == '\0') {
        return Heard::answer;
      }
      failure = current_.reason;
      return Heard::failure;
    }
    at += ms;
    return Heard::nothing;
  }
  void drop() override { note("dropped"); }
  Clock::time_point now() override {
    if (++calls_ == kMostCalls) { // a wait that never ends: ended here, and failed
      ADD_FAILURE() << "the wait does not end: " << log;
      at += 3600000;
    }
    return Clock::time_point(milliseconds(at));
  }
  void sleep(int ms) override {
    EXPECT_GE(ms, 0);
    at += ms;
  }
  void note(const char *what) {
    log += (log.empty() ? "" : "; ") + std::string(what) + " " + std::to_string(at);
  }

  static constexpr int kMostCalls = 10000;
  std::vector<Fate> fates_;
  std::size_t asked_ = 0;
  long long asked_at_ = 0;
  Fate current_;
  int calls_ = 0;
};

struct Asked {
  const char *name;
  std::vector<Fate> fates;
  std::vector<long long> waits; // ms, one after the other
  std::string expected; // the log, each wait's end in it: "up at 1500", "not up at 3000 (why)"
};

std::string run(const Asked &c) {
  Questions questions(c.fates);
  for (const long long wait : c.waits) {
    const Answer answer = questions.wait(milliseconds(wait));
    questions.log += "; " + std::string(answer.up ? "up" : "not up") + " at " +
                     std::to_string(questions.at) +
                     (answer.reason.empty() ? "" : " (" + answer.reason + ")");
  }
  return questions.log;
}

const Asked kAsked[] = {
    // Asked once a second, the unanswered question dropped first, and
    // "no answer" said of it.
    {"unanswered_each_second",
     {},
     {3000},
     "asked 0; dropped 1000; asked 1000; dropped 2000; asked 2000; not up at 3000 (no answer)"},
    {"answered_after_one_unanswered",
     {unanswered(), answered(500)},
     {3000},
     "asked 0; dropped 1000; asked 1000; up at 1500"},
    {"answered_at_once", {answered(0)}, {3000}, "asked 0; up at 0"},
    // A question that could not be put, or failed, is not dropped again;
    // the next one, unanswered, says "no answer" in its place...
    {"not_asked_then_unanswered",
     {not_asked("Network is unreachable")},
     {3000},
     "could not ask 0; asked 1000; dropped 2000; asked 2000; not up at 3000 (no answer)"},
    {"refused_then_unanswered",
     {refused(10, "Connection refused")},
     {3000},
     "asked 0; dropped 10; asked 1000; dropped 2000; asked 2000; not up at 3000 (no answer)"},
    // ... and the other way round.
    {"unanswered_then_refused",
     {unanswered(), refused(300, "Connection refused")},
     {2000},
     "asked 0; dropped 1000; asked 1000; dropped 1300; not up at 2000 (Connection refused)"},
    {"unanswered_then_not_asked",
     {unanswered(), not_asked("Network is unreachable")},
     {2000},
     "asked 0; dropped 1000; could not ask 1000; not up at 2000 (Network is unreachable)"},
    // A question outlives a wait: the next one goes on waiting for it,
    // asking again a second after it was asked, not at once.
    {"asked_on_across_waits",
     {},
     {400, 1100, 1500},
     "asked 0; not up at 400; dropped 1000; asked 1000; not up at 1500 (no answer); dropped 2000; "
     "asked 2000; not up at 3000 (no answer)"},
};

void PrintTo(const Asked &c, std::ostream *out) { *out << c.name; }

class ProbeTiming : public testing::TestWithParam<Asked> {};

TEST_P(ProbeTiming, AsksEachSecondAndSaysWhyNoAnswer) {
  EXPECT_EQ(run(GetParam()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ProbeTiming, testing::ValuesIn(kAsked),
                         [](const testing::TestParamInfo<Asked> &info) { return info.param.name; });

// Echo requests as the probe sends them, their checksums computed apart
// (RFC 1071), over identifiers and sequence numbers whose sums carry.
TEST(Probe, EchoRequestsCarryTheirChecksum) {
  struct Request {
    std::uint16_t identifier, sequence, checksum;
  };
  for (const Request &r : {Request{0x0000, 0x0001, 0x319b}, Request{0x1234, 0x0001, 0x1f67},
                           Request{0x1234, 0x0002, 0x1f66}, Request{0xffff, 0xffff, 0x319c},
                           Request{0x0001, 0x00ff, 0x309c}, Request{0xbeef, 0x0100, 0x71ac},
                           Request{0x7a69, 0x8000, 0x3732}}) {
    const auto request = wol::wake::echo_request(false, r.identifier, r.sequence);
    EXPECT_EQ(request[0], 8);
    EXPECT_EQ(request[2] << 8U | request[3], r.checksum) << r.identifier << " " << r.sequence;
    EXPECT_EQ(request[4] << 8U | request[5], r.identifier);
    EXPECT_EQ(request[6] << 8U | request[7], r.sequence);
  }
  const auto ipv6 = wol::wake::echo_request(true, 0x1234, 1);
  EXPECT_EQ(ipv6[0], 128);
  EXPECT_EQ(ipv6[2] << 8U | ipv6[3], 0) << "the kernel sums ICMPv6";
}

TEST(Probe, ChecksumOfOddLengthsAndCarries) {
  struct Sum {
    std::vector<unsigned char> bytes;
    std::uint16_t expected;
  };
  for (const Sum &s : {Sum{{0x01}, 0xfeff}, Sum{{0xff, 0xff, 0x01}, 0xfeff},
                       Sum{{0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7}, 0x220d},
                       Sum{{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, 0x00ff}}) {
    EXPECT_EQ(wol::wake::internet_checksum(s.bytes.data(), s.bytes.size()), s.expected);
  }
}

// What a probe's ICMP socket may read: only an echo reply to one of its own
// requests counts. A raw socket also reads the host's (or its own)
// requests and the replies to other programs.
TEST(Probe, TakesOnlyRepliesToItsOwnRequests) {
  const auto reply = [](std::uint8_t type, std::uint16_t identifier, std::uint16_t sequence,
                        std::size_t ip_header) {
    std::vector<unsigned char> bytes(ip_header, 0);
    if (ip_header > 0) {
      bytes[0] = static_cast<unsigned char>(0x40 | (ip_header / 4));
    }
    const auto request = wol::wake::echo_request(false, identifier, sequence);
    bytes.insert(bytes.end(), request.begin(), request.end());
    bytes[ip_header] = type;
    return bytes;
  };
  struct Read {
    const char *what;
    std::vector<unsigned char> bytes;
    bool ipv6, raw;
    std::uint16_t first, last;
    bool taken;
  };
  const std::vector<Read> reads = {
      {"a reply", reply(0, 7, 3, 0), false, false, 1, 3, true},
      {"a reply after a raw socket's IP header", reply(0, 7, 3, 20), false, true, 1, 3, true},
      {"a reply after a longer IP header", reply(0, 7, 3, 24), false, true, 1, 3, true},
      {"our own request, seen by a raw socket", reply(8, 7, 3, 20), false, true, 1, 3, false},
      {"a reply to another program", reply(0, 8, 3, 20), false, true, 1, 3, false},
      {"a datagram socket's reply, its identifier the kernel's", reply(0, 8, 3, 0), false, false, 1,
       3, true},
      {"a reply to an earlier request", reply(0, 7, 1, 0), false, false, 1, 3, true},
      {"a reply to no request of ours", reply(0, 7, 4, 0), false, false, 1, 3, false},
      {"a reply before the first", reply(0, 7, 0, 0), false, false, 1, 3, false},
      {"sequence numbers that wrapped", reply(0, 7, 2, 0), false, false, 65534, 3, true},
      {"an ICMPv6 reply", reply(129, 7, 3, 0), true, false, 1, 3, true},
      {"an ICMPv6 request", reply(128, 7, 3, 0), true, true, 1, 3, false},
      {"an ICMPv4 reply type on ICMPv6", reply(0, 7, 3, 0), true, false, 1, 3, false},
      {"too short", {0, 0, 0, 0, 0, 7, 0}, false, false, 1, 3, false},
  };
  for (const Read &r : reads) {
    EXPECT_EQ(
        wol::wake::is_echo_reply(r.bytes.data(), r.bytes.size(), r.ipv6, r.raw, 7, r.first, r.last),
        r.taken)
        << r.what;
  }
}

} // namespace
