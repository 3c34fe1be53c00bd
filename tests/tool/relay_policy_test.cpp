// wol-relay's decision about each request, without a network: a table of
// requests with the refusal (or forward) each gets, the order in which the
// checks are made, the rate limits and the hold over time on a clock of the
// test's own, what they remember, the allow-list as files give it, and how
// refusals reach the log.
#include "allow_list.h"
#include "messages.h"
#include "policy.h"
#include "refusals.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using wol::Clock;
using wol::relay::Facts;
using wol::relay::Policy;
using wol::relay::Rules;
using Bytes = std::vector<unsigned char>;
using std::chrono::milliseconds;
using std::chrono::seconds;

const char kAllowed[] = "00:11:22:33:44:55";
const char kOther[] = "66:77:88:99:aa:bb";
const std::vector<unsigned char> kFourBytes{1, 2, 3, 4}; // a SecureOn password
const std::vector<unsigned char> kThreeBytes{1, 2, 3};   // no password

Bytes packet(const char *mac, const Bytes &after = {}) {
  const wol::MacBytes bytes = *wol::mac_bytes(mac);
  Bytes out(6, 0xFF);
  for (int copy = 0; copy < 16; ++copy) {
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  out.insert(out.end(), after.begin(), after.end());
  return out;
}

wol::Arrival request(const Bytes &bytes, const char *source = "192.0.2.10") {
  wol::Arrival a;
  a.bytes = bytes;
  a.source = *wol::parse_address(source);
  a.source_port = 40000;
  a.destination = *wol::parse_address("198.51.100.10");
  a.destination_port = 9;
  return a;
}

Rules rules() {
  Rules r;
  wol::relay::AllowList allow;
  allow.add(*wol::mac_bytes(kAllowed), "office-pc");
  allow.add(*wol::mac_bytes("0a:0b:0c:0d:0e:0f"), "");
  r.allow = allow;
  r.allow_file = "allow.txt";
  r.from = {*wol::relay::parse_cidr("192.0.2.0/24")};
  r.per_mac = {1, 1};
  r.global = {10, 1};
  r.forward_to = *wol::parse_address("192.0.2.99");
  return r;
}

// "forward" or "NAME: REASON", and the allow-list's name in brackets.
std::string judged(Policy &policy, const wol::Arrival &a, const Facts &facts = {},
                   Clock::time_point now = Clock::time_point{}) {
  const wol::relay::Ruling ruling = policy.judge(a, facts, now);
  std::string out(wol::relay::refusal_name(ruling.refusal));
  if (!ruling.reason.empty()) {
    out += ": " + ruling.reason;
  }
  return ruling.name.empty() ? out : out + " [" + ruling.name + "]";
}

struct PolicyCase {
  const char *name;
  std::function<wol::Arrival()> request;
  Facts facts;
  std::string expected;
};

const Facts kNone{};
const Facts kOwn{true, true, true};
const Facts kBroadcast{false, false, false};
const Facts kFromHere{false, true, true};

const PolicyCase kPolicyCases[] = {
    {"an_allowed_packet", [] { return request(packet(kAllowed)); }, kNone, "forward [office-pc]"},
    {"an_allowed_packet_with_a_password",
     [] { return request(packet("0a-0b-0c-0d-0e-0f", kFourBytes)); }, kNone, "forward"},
    // Refused before the bytes are read: the log names no MAC.
    {"sent_by_this_relay", [] { return request(packet(kAllowed), "127.0.0.1"); }, kOwn,
     "own: sent by this relay"},
    {"sent_to_a_broadcast",
     [] {
       wol::Arrival a = request(packet(kAllowed));
       a.destination = *wol::parse_address("198.51.100.255");
       return a;
     },
     kBroadcast, "broadcast: sent to 198.51.100.255, not to this relay"},
    {"a_sender_outside_from", [] { return request(packet(kAllowed), "198.51.100.1"); }, kNone,
     "sender: not from a network of --from"},
    {"an_ipv6_sender_outside_from", [] { return request(packet(kAllowed), "2001:db8::1"); }, kNone,
     "sender: not from a network of --from"},
    {"no_magic_packet", [] { return request(Bytes(120, 0x41)); }, kNone,
     "not-magic: no-sync, no run of six 0xFF bytes in 120 bytes"},
    {"a_damaged_packet",
     [] {
       Bytes bytes = packet(kAllowed);
       bytes[6 + 6 * 7] ^= 0x01;
       return request(bytes);
     },
     kNone, "not-magic: copy-differs, copy 8 of the MAC differs from the first [office-pc]"},
    {"extra_bytes_are_no_password", [] { return request(packet(kAllowed, kThreeBytes)); }, kNone,
     "not-magic: extra-bytes, a magic packet, then 3 bytes that are no SecureOn password (4 or "
     "6 bytes) [office-pc]"},
    {"a_mac_not_allowed", [] { return request(packet(kOther)); }, kNone,
     "not-allowed: not in allow.txt"},
    {"back_where_it_came_from", [] { return request(packet(kAllowed), "192.0.2.99"); }, kNone,
     "loop: -i would send it back where it came from [office-pc]"},
    // This machine's own datagrams are `own`'s to judge, by their port.
    {"from_this_machine_to_its_own_address", [] { return request(packet(kAllowed), "192.0.2.99"); },
     kFromHere, "forward [office-pc]"},
    // The first check that fails is the one reported.
    {"own_before_everything", [] { return request(Bytes(5, 0), "203.0.113.1"); }, kOwn,
     "own: sent by this relay"},
    {"broadcast_before_sender", [] { return request(packet(kOther), "203.0.113.1"); }, kBroadcast,
     "broadcast: sent to 198.51.100.10, not to this relay"},
    {"sender_before_content", [] { return request(Bytes(5, 0), "203.0.113.1"); }, kNone,
     "sender: not from a network of --from"},
    {"content_before_allow_list", [] { return request(packet(kOther, {1})); }, kNone,
     "not-magic: extra-bytes, a magic packet, then 1 byte that is no SecureOn password (4 or 6 "
     "bytes)"},
};

void PrintTo(const PolicyCase &c, std::ostream *out) { *out << c.name; }

class RelayPolicy : public testing::TestWithParam<PolicyCase> {};

TEST_P(RelayPolicy, RefusesForTheFirstReasonOrForwards) {
  Policy policy(rules());
  EXPECT_EQ(judged(policy, GetParam().request(), GetParam().facts), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, RelayPolicy, testing::ValuesIn(kPolicyCases),
                         [](const testing::TestParamInfo<PolicyCase> &info) {
                           return info.param.name;
                         });

TEST(RelayPolicyRules, AnyMacAndAnySenderWithoutAllowListOrFrom) {
  Rules open;
  Policy policy(open);
  EXPECT_EQ(judged(policy, request(packet(kOther), "203.0.113.1")), "forward");
}

// A link-local -i address is one machine only on its own link.
TEST(RelayPolicyRules, LoopIsJudgedOnTheLinkTheRequestCameFrom) {
  Rules r;
  wol::Endpoint back = *wol::parse_address("fe80::1");
  back.scope = 2;
  r.forward_to = back;
  Policy policy(r);
  wol::Arrival from_link_3 = request(packet(kAllowed), "fe80::1");
  from_link_3.source.scope = 3;
  wol::Arrival from_link_2 = request(packet(kOther), "fe80::1");
  from_link_2.source.scope = 2;
  EXPECT_EQ(judged(policy, from_link_3), "forward");
  EXPECT_EQ(judged(policy, from_link_2), "loop: -i would send it back where it came from");
}

// --rate 3/10: at most three forwards of one MAC in any ten seconds; the
// same request again within the hold is a duplicate, whatever the rate.
TEST(RelayRateLimits, PerMacInASlidingWindow) {
  Rules r = rules();
  r.per_mac = {3, 10};
  Policy policy(r);
  const Clock::time_point t0{};
  const auto at = [&](milliseconds when, const char *mac = kAllowed) {
    return judged(policy, request(packet(mac)), {}, t0 + when);
  };
  const std::string limited =
      "rate-mac: this MAC was forwarded 3 times in the last 10 s (--rate 3/10) [office-pc]";
  const std::string duplicate =
      "duplicate: the same request was forwarded within the last 2 s [office-pc]";
  EXPECT_EQ(at(milliseconds(0)), "forward [office-pc]");
  EXPECT_EQ(at(milliseconds(1999)), duplicate);
  EXPECT_EQ(at(milliseconds(2000)), "forward [office-pc]"); // the hold is over
  EXPECT_EQ(at(milliseconds(4000)), "forward [office-pc]");
  EXPECT_EQ(at(milliseconds(6000)), limited);
  EXPECT_EQ(at(milliseconds(6000), "0a:0b:0c:0d:0e:0f"), "forward"); // another MAC
  EXPECT_EQ(at(milliseconds(9999)), limited);
  EXPECT_EQ(at(milliseconds(10000)), "forward [office-pc]"); // the first left the window
  EXPECT_EQ(at(milliseconds(11000)), duplicate);
  EXPECT_EQ(at(milliseconds(12000)), "forward [office-pc]"); // the second left, the hold over
  EXPECT_EQ(at(milliseconds(14000)), "forward [office-pc]");
  EXPECT_EQ(at(milliseconds(16000)), limited);
}

// The hold tells requests apart by MAC and password, and counts only forwards.
TEST(RelayRateLimits, HoldsTheSameRequestOnly) {
  Rules r = rules();
  r.per_mac = {50, 1};
  r.global = {100, 1};
  Policy policy(r);
  const Clock::time_point t0{};
  const auto at = [&](milliseconds when, const Bytes &password) {
    return judged(policy, request(packet("0a:0b:0c:0d:0e:0f", password)), {}, t0 + when);
  };
  EXPECT_EQ(at(milliseconds(0), {}), "forward");
  EXPECT_EQ(at(milliseconds(10), {}),
            "duplicate: the same request was forwarded within the last 2 s");
  EXPECT_EQ(at(milliseconds(20), kFourBytes), "forward"); // with a password: another request
  EXPECT_EQ(at(milliseconds(1990), kFourBytes),
            "duplicate: the same request was forwarded within the last 2 s");
  EXPECT_EQ(at(milliseconds(2000), {}), "forward");
  EXPECT_EQ(at(milliseconds(2020), kFourBytes), "forward");
}

// Two relays that forward to one another, each by an address of the
// other's that its loop check cannot know (a second address, IPv6,
// 127.0.0.1), with rates that would allow fifty a second: the request is
// forwarded twice in all, once by each.
TEST(RelayRateLimits, TwoRelaysSendingToEachOtherForwardARequestTwice) {
  Rules a = rules();
  a.from.clear();
  a.per_mac = {50, 1};
  a.global = {100, 1};
  a.forward_to = *wol::parse_address("2001:db8::2"); // B's second address
  Rules b = a;
  b.forward_to = *wol::parse_address("127.0.0.1"); // A, on the same machine
  Policy relay_a(a);
  Policy relay_b(b);
  Clock::time_point now{};
  int forwards = 0;
  // The request bounces until one relay refuses it; each hop a millisecond.
  std::string at_a = judged(relay_a, request(packet(kAllowed), "192.0.2.10"), {}, now);
  for (int hop = 0; hop < 200 && at_a.rfind("forward", 0) == 0; ++hop) {
    ++forwards;
    now += milliseconds(1);
    const std::string at_b = judged(relay_b, request(packet(kAllowed), "2001:db8::1"), {}, now);
    if (at_b.rfind("forward", 0) != 0) {
      at_a = at_b;
      break;
    }
    ++forwards;
    now += milliseconds(1);
    at_a = judged(relay_a, request(packet(kAllowed), "127.0.0.1"), kFromHere, now);
  }
  EXPECT_EQ(forwards, 2);
  EXPECT_EQ(at_a, "duplicate: the same request was forwarded within the last 2 s [office-pc]");
}

// --global-rate 2/60 over many MACs; refusals count against nothing.
TEST(RelayRateLimits, GlobalOverEveryMac) {
  Rules r;
  r.per_mac = {1, 1};
  r.global = {2, 60};
  Policy policy(r);
  const Clock::time_point t0{};
  EXPECT_EQ(judged(policy, request(packet("02:00:00:00:00:01")), {}, t0), "forward");
  EXPECT_EQ(judged(policy, request(packet("02:00:00:00:00:01")), {}, t0),
            "duplicate: the same request was forwarded within the last 2 s");
  EXPECT_EQ(judged(policy, request(packet("02:00:00:00:00:02")), {}, t0), "forward");
  const std::string limited =
      "rate-global: the relay forwarded 2 times in the last 60 s (--global-rate 2/60)";
  EXPECT_EQ(judged(policy, request(packet("02:00:00:00:00:03")), {}, t0 + seconds(59)), limited);
  EXPECT_EQ(judged(policy, request(packet("02:00:00:00:00:03")), {}, t0 + seconds(60)), "forward");
}

// A burst of a thousand requests for one MAC, and for a thousand MACs.
TEST(RelayRateLimits, ABurstBecomesNoMoreForwardsThanTheLimits) {
  Rules r;
  Policy policy(r);
  int forwarded_one = 0;
  int forwarded_many = 0;
  const Clock::time_point t0{};
  for (int i = 0; i < 1000; ++i) {
    forwarded_one += judged(policy, request(packet(kAllowed)), {}, t0) == "forward" ? 1 : 0;
  }
  for (int i = 0; i < 1000; ++i) {
    char mac[18];
    (void)std::snprintf(mac, sizeof mac, "02:00:00:00:%02x:%02x", i >> 8, i & 0xFF);
    forwarded_many += judged(policy, request(packet(mac)), {}, t0 + seconds(5)) == "forward";
  }
  EXPECT_EQ(forwarded_one, 1);
  EXPECT_EQ(forwarded_many, 10);
}

wol::relay::Asked asked(unsigned i) {
  return {{2, 0, static_cast<unsigned char>(i >> 16U), static_cast<unsigned char>(i >> 8U),
           static_cast<unsigned char>(i & 0xFFU), 0},
          {}};
}

// A relay that runs for months keeps no more than its windows need: each
// MAC is forgotten as its last forward leaves the window, however long.
TEST(RelayRateLimits, ForgetsMacsWhoseForwardsLeftTheWindow) {
  for (const int window : {1, 86400}) {
    wol::relay::RateLimits limits({1, window}, {100000, 1});
    const Clock::time_point t0{};
    for (unsigned i = 0; i < 500; ++i) {
      const Clock::time_point at = t0 + milliseconds(i < 250 ? 0 : 500); // two bursts
      ASSERT_EQ(limits.check(asked(i), at), wol::relay::Limited::no);
      limits.record(asked(i), at);
    }
    (void)limits.check(asked(100000), t0 + seconds(window) - milliseconds(1));
    EXPECT_EQ(limits.remembered(), 500U) << window;
    (void)limits.check(asked(100000), t0 + seconds(window));
    EXPECT_EQ(limits.remembered(), 250U) << window; // the second burst's
    (void)limits.check(asked(100000), t0 + seconds(window) + milliseconds(500));
    EXPECT_EQ(limits.remembered(), 0U) << window;
  }
}

// What the limits remember is bounded: past kMostRemembered forwards within
// the window, the next waits (refused) until the oldest leave it.
TEST(RelayRateLimits, RemembersABoundedNumberOfForwards) {
  wol::relay::RateLimits limits({1, 86400}, {100000, 1});
  Clock::time_point now{};
  for (unsigned i = 0; i < wol::relay::kMostRemembered; ++i) {
    if (i % 50000 == 0) {
      now += seconds(1); // within --global-rate
    }
    ASSERT_EQ(limits.check(asked(i), now), wol::relay::Limited::no) << i;
    limits.record(asked(i), now);
  }
  now += seconds(1);
  EXPECT_EQ(limits.check(asked(wol::relay::kMostRemembered), now), wol::relay::Limited::full);
  EXPECT_EQ(limits.remembered(), wol::relay::kMostRemembered);
  now += seconds(86400);
  EXPECT_EQ(limits.check(asked(wol::relay::kMostRemembered), now), wol::relay::Limited::no);
  EXPECT_EQ(limits.remembered(), 0U);
}

TEST(RelayRate, ReadsNOrNPerSeconds) {
  const auto read = [](const char *text) {
    const std::optional<wol::Rate> rate = wol::parse_rate(text);
    return rate ? std::to_string(rate->count) + "/" + std::to_string(rate->seconds) : "-";
  };
  EXPECT_EQ(read("1"), "1/1");
  EXPECT_EQ(read("3/10"), "3/10");
  EXPECT_EQ(read("100000/86400"), "100000/86400");
  for (const char *bad : {"", "0", "-1", "1/0", "1/", "/5", "100001", "1/86401", "1.5", "2/3/4"}) {
    EXPECT_EQ(read(bad), "-") << bad;
  }
}

// The allow-list read from files: what a line may hold, and what keeps the
// relay from starting.
class RelayAllowList : public testing::Test {
protected:
  std::string file(const std::string &text) {
    std::ofstream(path_, std::ios::binary) << text;
    return path_.string();
  }
  void TearDown() override { std::filesystem::remove(path_); }
  std::filesystem::path path_ =
      std::filesystem::temp_directory_path() /
      ("relay-allow-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".txt");
};

TEST_F(RelayAllowList, ReadsEthersLinesMacsAloneAndComments) {
  const wol::relay::AllowListRead read =
      wol::relay::read_allow_list(file("# office\r\n00-11-22-33-44-55 office-pc # desk\r\n\r\n"
                                       "8:0:20:1:14:5c\n  aabb.ccdd.eeff\tnas\n"));
  ASSERT_TRUE(read.list) << read.error;
  EXPECT_EQ(read.list->size(), 3U);
  EXPECT_EQ(read.list->name_of(*wol::mac_bytes(kAllowed)), "office-pc");
  EXPECT_TRUE(read.list->lists(*wol::mac_bytes("08:00:20:01:14:5c")));
  EXPECT_EQ(read.list->name_of(*wol::mac_bytes("08:00:20:01:14:5c")), "");
  EXPECT_EQ(read.list->name_of(*wol::mac_bytes("aa:bb:cc:dd:ee:ff")), "nas");
  EXPECT_FALSE(read.list->lists(*wol::mac_bytes("aa:bb:cc:dd:ee:fe")));
}

// A MAC listed twice keeps its first name, as ethers look-ups do.
TEST_F(RelayAllowList, KeepsTheFirstNameOfAMac) {
  const wol::relay::AllowListRead read =
      wol::relay::read_allow_list(file("00:11:22:33:44:55\n00:11:22:33:44:55 b\n"
                                       "00:11:22:33:44:55 c\n"));
  ASSERT_TRUE(read.list) << read.error;
  EXPECT_EQ(read.list->size(), 1U);
  EXPECT_EQ(read.list->name_of(*wol::mac_bytes(kAllowed)), "b");
}

#ifndef _WIN32
// A FIFO would stop the relay until someone wrote to it (at SIGHUP, for
// good): only a regular file is read, and at once.
TEST_F(RelayAllowList, RefusesAFifoWithoutWaiting) {
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  EXPECT_EQ(wol::relay::read_allow_list(path_.string()).error,
            path_.string() + ": cannot be read: not a regular file");
}
#endif

// A name alone is looked up as the other programs look names up: in the
// ethers file, then in the known-machines file that learning fills.
TEST_F(RelayAllowList, LooksUpANameAlone) {
  const std::filesystem::path dir = path_.string() + ".d";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "ethers") << "02:00:00:00:00:01 printer\n";
  std::ofstream(dir / "machines") << "02:00:00:00:00:02 desktop # 192.168.1.20 eth0 "
                                     "192.168.1.0/24 2026-12-13T09:30:00Z\n";
  wol::EthersNames names((dir / "ethers").string(), (dir / "machines").string());
  const std::string name = file("printer\n00:11:22:33:44:55 a\nDesktop\n");
  const wol::relay::AllowListRead read = wol::relay::read_allow_list(name, names);
  ASSERT_TRUE(read.list) << read.error;
  EXPECT_EQ(read.list->size(), 3U);
  EXPECT_EQ(read.list->name_of(*wol::mac_bytes("02:00:00:00:00:01")), "printer");
  EXPECT_EQ(read.list->name_of(*wol::mac_bytes("02:00:00:00:00:02")), "Desktop");
  EXPECT_EQ(wol::relay::read_allow_list(file("00:11:22:33:44:55\nnas\n"), names).error,
            name + ":2: nas: not a MAC address, and not in " + (dir / "ethers").string() + " or " +
                (dir / "machines").string());
  std::filesystem::remove_all(dir);
}

TEST_F(RelayAllowList, RefusesALineThatIsNoMacAndAFileWithoutOne) {
  const std::string name = file("00:11:22:33:44:55 a\noffice-pc 00:11:22:33:44:56\n");
  EXPECT_EQ(wol::relay::read_allow_list(name).error,
            name + ":2: the first field is not a MAC address");
  EXPECT_EQ(wol::relay::read_allow_list(file("# nothing\n\n")).error, name + ": no MAC in it");
  std::filesystem::remove(path_);
  EXPECT_EQ(wol::relay::read_allow_list(name).error.rfind(name + ": cannot be read: ", 0), 0U);
}

// Refusals reach the log as the first of each kind, then one line of counts
// by source when its time is up; a quiet kind logs its next at once.
wol::Endpoint at(const char *address) { return *wol::parse_address(address); }
std::string text_of(const wol::Endpoint &address) { return wol::address_text(address); }

TEST(RelayRefusals, LogsTheFirstOfAKindAndCountsTheRest) {
  using wol::relay::Refusal;
  wol::relay::Refusals refusals;
  const Clock::time_point t0{};
  EXPECT_TRUE(refusals.refused(Refusal::sender, at("203.0.113.5"), t0));
  EXPECT_TRUE(refusals.refused(Refusal::not_magic, at("192.0.2.10"), t0)); // another kind
  EXPECT_FALSE(refusals.next_due());                                       // nothing counted yet
  for (int i = 0; i < 7; ++i) {
    const std::string source = "203.0.113." + std::to_string(5 + (i % 7));
    EXPECT_FALSE(refusals.refused(Refusal::sender, at(source.c_str()), t0 + seconds(1)));
  }
  EXPECT_FALSE(refusals.refused(Refusal::sender, at("203.0.113.5"), t0 + seconds(2)));
  ASSERT_TRUE(refusals.next_due());
  EXPECT_EQ(*refusals.next_due(), t0 + seconds(5));
  EXPECT_TRUE(refusals.due(t0 + milliseconds(4999), false, text_of).empty());
  const std::vector<std::string> lines = refusals.due(t0 + seconds(5), false, text_of);
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_EQ(lines[0], "refused 8 more (sender) in 5.0 s: from 203.0.113.5 2, 203.0.113.6 1, "
                      "203.0.113.7 1, 203.0.113.8 1, 203.0.113.9 1 and 2 from others");
  EXPECT_FALSE(refusals.next_due());
  // Each kind starts again with a line of its own; one flushed early says
  // the time it covers.
  EXPECT_TRUE(refusals.refused(Refusal::sender, at("203.0.113.5"), t0 + seconds(6)));
  EXPECT_TRUE(refusals.refused(Refusal::not_magic, at("192.0.2.10"), t0 + seconds(6)));
  EXPECT_FALSE(refusals.refused(Refusal::sender, at("203.0.113.5"), t0 + seconds(7)));
  EXPECT_EQ(refusals.due(t0 + seconds(7), true, text_of),
            std::vector<std::string>{"refused 1 more (sender) in 1.0 s: from 203.0.113.5 1"});
}

// Link-local sources are told apart by their link.
TEST(RelayRefusals, CountsLinkLocalSourcesByTheirLink) {
  wol::relay::Refusals refusals;
  const Clock::time_point t0{};
  wol::Endpoint link2 = at("fe80::1");
  link2.scope = 2;
  wol::Endpoint link3 = link2;
  link3.scope = 3;
  EXPECT_TRUE(refusals.refused(wol::relay::Refusal::sender, link2, t0));
  EXPECT_FALSE(refusals.refused(wol::relay::Refusal::sender, link2, t0));
  EXPECT_FALSE(refusals.refused(wol::relay::Refusal::sender, link3, t0));
  EXPECT_EQ(refusals.due(t0 + seconds(5), false,
                         [](const wol::Endpoint &each) {
                           return text_of(each) + "%" + std::to_string(each.scope);
                         }),
            std::vector<std::string>{"refused 2 more (sender) in 5.0 s: from fe80::1%2 1, "
                                     "fe80::1%3 1"});
}

// A flood of refusals from a hundred thousand sources writes a few lines.
TEST(RelayRefusals, AFloodWritesAFewLines) {
  wol::relay::Refusals refusals;
  const Clock::time_point t0{};
  std::size_t lines = 0;
  for (unsigned i = 0; i < 100000; ++i) {
    const Clock::time_point now = t0 + milliseconds(i / 10); // ten seconds of them
    lines += refusals.due(now, false, text_of).size();
    wol::Endpoint source;
    source.bytes = {198, 51, static_cast<unsigned char>(i >> 8U), static_cast<unsigned char>(i)};
    lines += refusals.refused(wol::relay::Refusal::sender, source, now) ? 1 : 0;
  }
  lines += refusals.due(t0 + seconds(20), true, text_of).size();
  EXPECT_EQ(lines, 4U);
}

// The start line says how the forwards go, for each way of choosing them.
TEST(RelayMessages, TheStartLineSaysHowItSends) {
  struct StartCase {
    const char *name;
    wol::DestinationChoice to;
    const char *sending;
  };
  wol::DestinationChoice address;
  address.address = "192.0.2.255";
  wol::DestinationChoice frames;
  frames.iface = "eth0";
  frames.ethernet = true;
  wol::DestinationChoice ipv6_on_one;
  ipv6_on_one.iface = "eth0";
  ipv6_on_one.ipv6 = true;
  wol::DestinationChoice ipv6_on_all;
  ipv6_on_all.ipv6 = true;
  wol::DestinationChoice one_interface;
  one_interface.iface = "eth0";
  wol::DestinationChoice every_interface;
  every_interface.all_interfaces = true;
  const StartCase cases[] = {
      {"-i", address, "to 192.0.2.255:9"},
      {"-I -e", frames, "raw Ethernet frames to ff:ff:ff:ff:ff:ff out of eth0"},
      {"-6 -I", ipv6_on_one, "to ff02::1 on eth0, port 9"},
      {"-6", ipv6_on_all, "to ff02::1 on every interface, port 9"},
      {"-I", one_interface, "to eth0's directed broadcasts, port 9"},
      {"-a", every_interface, "to every interface's directed broadcasts, port 9"},
      {"none", wol::DestinationChoice{}, "to 255.255.255.255:9"},
  };
  for (const StartCase &c : cases) {
    const std::string line = wol::relay::started_line("127.0.0.1:9", c.to, 9, wol::relay::Rules{});
    const std::string::size_type from = line.find("; sending ");
    const std::string::size_type to = line.find("; for ");
    ASSERT_NE(from, std::string::npos) << c.name << ": " << line;
    ASSERT_NE(to, std::string::npos) << c.name << ": " << line;
    EXPECT_EQ(line.substr(from + 10, to - from - 10), c.sending) << c.name;
  }
}

// The summary's counts add up: every request is forwarded, failed or refused.
TEST(RelayMessages, TheSummaryAddsUp) {
  wol::relay::Counts counts;
  counts.requests = 12;
  counts.forwarded = 3;
  counts.failed = 1;
  counts.refused[static_cast<std::size_t>(wol::relay::Refusal::own)] = 3;
  counts.refused[static_cast<std::size_t>(wol::relay::Refusal::duplicate)] = 5;
  counts.dropped = 1;
  EXPECT_EQ(wol::relay::summary_line(counts, 12.34),
            "summary after 12.3 s: 12 requests: 3 forwarded, 1 failed, 8 refused (own 3, "
            "duplicate 5); 1 more dropped unread by the system, its buffer full");
}

} // namespace
