/*
 * Works out, the same way on every platform, when the --up question is asked and what counts as
 * its answer. Asking::wait asks at most once every kAskEvery, giving up an unanswered question
 * before asking again. Between asks it listens, or sleeps when no question is out. It ends on the
 * first answer, or when its time runs out with the reason the last question failed. RightMachine
 * wraps another Question and, after an answer, checks the neighbour tables' MAC for the host
 * against the woken one. echo_request, internet_checksum and is_echo_reply build and recognise the
 * ICMP echo bytes that the POSIX prober sends and reads.
 */
#include "probe.h"

#include "socket_calls.h"

#include <algorithm>
#include <cstring>

namespace wol::wake {
namespace {

// The spacing of questions: a question still unanswered after this long is dropped and a new one
// asked.
constexpr milliseconds kAskEvery{1000};
// ICMP and ICMPv6 type numbers for echo request and echo reply; the type is the first byte of the
// message.
constexpr std::uint8_t kEchoRequest4 = 8;
constexpr std::uint8_t kEchoReply4 = 0;
constexpr std::uint8_t kEchoRequest6 = 128;
constexpr std::uint8_t kEchoReply6 = 129;

} // namespace

// Virtual, so a test can replace the real sleep along with the clock.
void Asking::sleep(int ms) { sleep_ms(ms); }

RightMachine::RightMachine(Question &asking, const Interfaces &interfaces, const Endpoint &host,
                           std::string host_shown, const MacBytes &mac,
                           std::function<Neighbours()> look)
    : asking_(asking), host_(host), host_shown_(std::move(host_shown)), mac_(mac),
      look_(std::move(look)) {
  // A link-local host needs its scope to pick its link; other addresses pass 0.
  const OnLink link = on_link(interfaces, host, is_link_local(host) ? host.scope : 0);
  // The check applies only where the tables can tell something: the host's link interface was
  // found, is up, and the host is not one of this machine's own addresses.
  on_link_ = link.interface != nullptr && link.interface->up && !is_local_address(interfaces, host);
}

Answer RightMachine::wait(milliseconds time) {
  Answer answer = asking_.wait(time);
  // A missing answer, or a host the tables cannot speak for, passes through unchanged.
  if (!answer.up || !on_link_) {
    return answer;
  }
  // The tables are read after the answer, when they should hold the MAC that answered.
  const std::optional<MacBytes> answered =
      answering_mac(look_(), host_, is_link_local(host_) ? host_.scope : 0);
  // No entry leaves the answer as it is; a different MAC turns it into a non-answer with
  // other_machine set, which ends wait_until_up's wait.
  if (answered && *answered != mac_) {
    answer.up = false;
    answer.other_machine = other_machine_text(host_shown_, *answered, mac_);
  }
  return answer;
}

std::string other_machine_text(std::string_view host, const MacBytes &answered,
                               const MacBytes &woken) {
  return std::string(host) + " answers as " + colon_mac(answered) + ", not " + colon_mac(woken) +
         ": another machine has that address";
}

Answer Asking::wait(milliseconds time) {
  const auto ms_until = [this](Clock::time_point until) {
    return milliseconds_until(until, now());
  };
  // Example: wait(2500) with a question asked at t=0 listens until 1000, re-asks, listens until
  // 2000, re-asks, then listens until 2500 and returns.
  const Clock::time_point stop = now() + time;
  for (;;) {
    const Clock::time_point at = now();
    // Asks when no question is out, or when the current one has been out a full kAskEvery; a
    // dropped question leaves "no answer" as the reason until the next result.
    if (!asking_ || at >= asked_at_ + kAskEvery) {
      if (asking_) {
        drop();
        reason_ = "no answer";
      }
      // Set even when ask() fails, so a failed ask is retried only after kAskEvery, not at once.
      asked_at_ = at;
      const std::optional<std::string> failed = ask();
      asking_ = !failed;
      if (failed) {
        reason_ = *failed;
      }
    }
    // Listens only until the earlier of the wait's end and the next ask.
    const Clock::time_point until = std::min(stop, asked_at_ + kAskEvery);
    std::string failure;
    if (asking_ && listen(ms_until(until), failure) == Heard::answer) {
      return {true, {}, {}};
    }
    // A failed question, such as a refused connection, is dropped, and its error becomes the
    // reason reported.
    if (!failure.empty()) {
      drop();
      asking_ = false;
      reason_ = failure;
    }
    // With no question out, it sleeps to the next ask time instead of looping without pause.
    if (!asking_) {
      sleep(ms_until(until));
    }
    if (now() >= stop) {
      return {false, reason_, {}};
    }
  }
}

std::array<unsigned char, kEchoSize> echo_request(bool ipv6, std::uint16_t identifier,
                                                  std::uint16_t sequence) {
  std::array<unsigned char, kEchoSize> request{};
  // Byte 1 (code) stays 0, and bytes 2–3 (checksum) stay zero while the sum is taken.
  request[0] = ipv6 ? kEchoRequest6 : kEchoRequest4;
  // Identifier and sequence are stored high byte first, in network order.
  request[4] = static_cast<unsigned char>(identifier >> 8U);
  request[5] = static_cast<unsigned char>(identifier & 0xFFU);
  request[6] = static_cast<unsigned char>(sequence >> 8U);
  request[7] = static_cast<unsigned char>(sequence & 0xFFU);
  // Eight bytes with no terminator fill bytes 8–15, the end of the 16-byte request.
  std::memcpy(request.data() + 8, "wol-wake", 8);
  if (!ipv6) {
    // Summed over all 16 bytes while the checksum field is still zero.
    const std::uint16_t sum = internet_checksum(request.data(), request.size());
    request[2] = static_cast<unsigned char>(sum >> 8U);
    request[3] = static_cast<unsigned char>(sum & 0xFFU);
  }
  return request;
}

std::uint16_t internet_checksum(const unsigned char *bytes, std::size_t size) {
  std::uint32_t sum = 0;
  // Adds 16-bit words taken high byte first.
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    sum += static_cast<std::uint32_t>(bytes[i] << 8U | bytes[i + 1]);
  }
  // A trailing odd byte counts as a word whose low byte is zero.
  if (size % 2 != 0) {
    sum += static_cast<std::uint32_t>(bytes[size - 1] << 8U);
  }
  // Folds carries back in, e.g. 0x1FFFE becomes 0xFFFE + 1 = 0xFFFF, and its complement is 0x0000.
  while (sum >> 16U != 0) {
    sum = (sum & 0xFFFFU) + (sum >> 16U);
  }
  return static_cast<std::uint16_t>(~sum);
}

bool is_echo_reply(const unsigned char *bytes, std::size_t size, bool ipv6, bool raw,
                   std::uint16_t identifier, std::uint16_t first, std::uint16_t last) {
  std::size_t at = 0;
  if (raw && !ipv6 && size > 0) { // a raw IPv4 socket gives the IP header too
    // The low nibble of the first byte counts 32-bit words of IPv4 header, e.g. 0x45 gives 20
    // bytes to skip.
    at = static_cast<std::size_t>(bytes[0] & 0x0FU) * 4;
  }
  // Needs the full 8-byte ICMP header after the skipped bytes, and the reply type.
  if (size < at + 8 || bytes[at] != (ipv6 ? kEchoReply6 : kEchoReply4)) {
    return false;
  }
  const auto sequence = static_cast<std::uint16_t>(bytes[at + 6] << 8U | bytes[at + 7]);
  const auto from = static_cast<std::uint16_t>(bytes[at + 4] << 8U | bytes[at + 5]);
  // A range that wrapped past 65535, e.g. first 65530 and last 3, accepts 65530–65535 and 0–3.
  const bool ours = first <= last ? sequence >= first && sequence <= last
                                  : sequence >= first || sequence <= last; // wrapped
  // The identifier is compared only on raw sockets.
  return ours && (!raw || from == identifier);
}

} // namespace wol::wake
