// Magic packets to 127.0.0.1 at a steady rate, many in one system call.
//
//   pace_send --to-port PORT [--from ADDRESS] [--rate N] [--seconds S] [--first N]
//
// Sends for S seconds (default 5) to 127.0.0.1:PORT, from ADDRESS (default
// 127.0.0.1; another loopback address such as 127.0.0.2 names another
// sender), N packets a second (default 100000; 0: as fast as it can), each
// for a MAC of its own: 02:00:00 and a 24-bit counter from --first. Each
// millisecond it sends what is due by then, in calls of up to 64 (sendmmsg).
// Prints one JSON object: packets sent, seconds, the rate achieved and the
// longest the sending fell behind.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using Packet = std::array<unsigned char, 102>;
constexpr unsigned kBatch = 64;

[[noreturn]] void die(const std::string &why) {
  (void)std::fprintf(stderr, "pace_send: %s\n", why.c_str());
  std::exit(1);
}

Packet packet(unsigned number) {
  Packet bytes{};
  std::fill_n(bytes.begin(), 6, 0xFF);
  const unsigned char mac[6] = {0x02,
                                0x00,
                                0x00,
                                static_cast<unsigned char>((number >> 16U) & 0xFFU),
                                static_cast<unsigned char>((number >> 8U) & 0xFFU),
                                static_cast<unsigned char>(number & 0xFFU)};
  for (int copy = 0; copy < 16; ++copy) {
    std::memcpy(bytes.data() + 6 + static_cast<std::size_t>(copy) * 6, mac, 6);
  }
  return bytes;
}

struct Options {
  int port = 0;
  std::string from = "127.0.0.1";
  double rate = 100000;
  double seconds = 5;
  unsigned first = 0;
};

Options read_options(int argc, char **argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const char *value = argv[i + 1];
    if (name == "--to-port") {
      options.port = static_cast<int>(std::strtol(value, nullptr, 10));
    } else if (name == "--from") {
      options.from = value;
    } else if (name == "--rate") {
      options.rate = std::strtod(value, nullptr);
    } else if (name == "--seconds") {
      options.seconds = std::strtod(value, nullptr);
    } else if (name == "--first") {
      options.first = static_cast<unsigned>(std::strtoul(value, nullptr, 10));
    } else {
      die("unknown option " + name);
    }
  }
  if (options.port < 1 || options.port > 65535 || options.rate < 0 || options.seconds <= 0) {
    die("usage: pace_send --to-port PORT [--from ADDRESS] [--rate N] [--seconds S] [--first N]");
  }
  return options;
}

} // namespace

int main(int argc, char **argv) {
  const Options options = read_options(argc, argv);
  const double rate = options.rate;
  const unsigned first = options.first;
  sockaddr_in source{};
  source.sin_family = AF_INET;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(options.port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK); // 127.0.0.1 and nowhere else
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (inet_pton(AF_INET, options.from.c_str(), &source.sin_addr) != 1 ||
      (ntohl(source.sin_addr.s_addr) >> 24U) != 127 || fd < 0 ||
      bind(fd, reinterpret_cast<const sockaddr *>(&source), sizeof source) != 0) {
    die("cannot send from " + options.from + " (a loopback address)");
  }
  std::array<Packet, kBatch> bytes{};
  std::array<iovec, kBatch> parts{};
  std::array<mmsghdr, kBatch> messages{};
  unsigned long long sent = 0;
  double behind_ms = 0;
  const Clock::time_point start = Clock::now();
  const Clock::time_point end = start + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(options.seconds));
  for (Clock::time_point now = start; now < end; now = Clock::now()) {
    const double elapsed = std::chrono::duration<double>(now - start).count();
    unsigned long long due =
        rate == 0 ? sent + kBatch : static_cast<unsigned long long>(elapsed * rate) + 1;
    if (due <= sent) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      continue;
    }
    if (rate != 0) {
      behind_ms = std::max(behind_ms, static_cast<double>(due - sent) / rate * 1000);
    }
    while (sent < due) {
      const unsigned count =
          static_cast<unsigned>(std::min<unsigned long long>(due - sent, kBatch));
      for (unsigned i = 0; i < count; ++i) {
        bytes[i] = packet(first + static_cast<unsigned>(sent) + i);
        parts[i] = {bytes[i].data(), bytes[i].size()};
        messages[i] = {};
        messages[i].msg_hdr.msg_name = &to;
        messages[i].msg_hdr.msg_namelen = sizeof to;
        messages[i].msg_hdr.msg_iov = &parts[i];
        messages[i].msg_hdr.msg_iovlen = 1;
      }
      const int done = sendmmsg(fd, messages.data(), count, 0);
      if (done <= 0) {
        die("sendmmsg failed");
      }
      sent += static_cast<unsigned>(done);
    }
  }
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("{\"sent\": %llu, \"seconds\": %.3f, \"rate\": %.0f, \"asked_rate\": %.0f, "
              "\"most_behind_ms\": %.1f}\n",
              sent, took, static_cast<double>(sent) / took, rate, behind_ms);
  return 0;
}
