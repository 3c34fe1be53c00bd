// A forwarder's added delay and its forwards per second, on 127.0.0.1 only:
// wol-relay, or the naive forwarder it is measured against.
//
//   relay_bench [--forwards N] [--milliseconds MS] [--window W] COMMAND [ARG...]
//
// Starts COMMAND with its standard error in a file (as a service's goes to
// the journal), each ARG "{port}" replaced by a free port of 127.0.0.1 that
// the forwarder is to receive on and each "{to_port}" by the port of this
// program's socket that it is to send to; waits for "started:" in what it
// writes. Every request is a magic packet for a MAC of its own (a 24-bit
// counter), so that no relay holds one as a duplicate. Then:
//   delay       N times (default 1000, after 100 to warm up): one request,
//               and the time until its forward arrives; each one followed by
//               the same datagram sent straight to the socket, the
//               loopback's own time, which the forwarder's path includes.
//               The added delay is the forwarder's path less the loopback's
//               median.
//   throughput  for MS milliseconds (default 3000; 0: none): W requests kept in flight
//               (default 64), a new one sent for each forward received,
//               many at a time (recvmmsg, sendmmsg) so that this side costs
//               little; forwards per second, and the forwarder's CPU time
//               per forward (from /proc).
// Then SIGTERM. Prints one JSON object, with the forwarder's last "summary
// after" line if it wrote one (wol-relay's: every request forwarded).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Packet = std::array<unsigned char, 102>;
constexpr unsigned kBatch = 64;

[[noreturn]] void die(const std::string &why) {
  (void)std::fprintf(stderr, "relay_bench: %s\n", why.c_str());
  std::exit(1);
}

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

int bound_socket(int port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = loopback(port);
  if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
    die("cannot bind a socket on 127.0.0.1");
  }
  const int buffer = 1 << 20;
  (void)setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  return fd;
}

int port_of(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  (void)getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size);
  return ntohs(address.sin_port);
}

// The magic packet for 02:00:00 and the counter's low 24 bits.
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

void send_to(int fd, int port, const Packet &bytes) {
  const sockaddr_in to = loopback(port);
  if (sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr *>(&to),
             sizeof to) != static_cast<ssize_t>(bytes.size())) {
    die("sendto failed");
  }
}

// `count` requests, numbered from `first`, in as few calls as it takes.
void send_many(int fd, int port, unsigned first, unsigned count) {
  const sockaddr_in to = loopback(port);
  std::array<Packet, kBatch> bytes{};
  std::array<iovec, kBatch> parts{};
  std::array<mmsghdr, kBatch> messages{};
  while (count > 0) {
    const unsigned now = std::min(count, kBatch);
    for (unsigned i = 0; i < now; ++i) {
      bytes[i] = packet(first + i);
      parts[i] = {bytes[i].data(), bytes[i].size()};
      messages[i] = {};
      messages[i].msg_hdr.msg_name = const_cast<sockaddr_in *>(&to);
      messages[i].msg_hdr.msg_namelen = sizeof to;
      messages[i].msg_hdr.msg_iov = &parts[i];
      messages[i].msg_hdr.msg_iovlen = 1;
    }
    unsigned done = 0;
    while (done < now) {
      const int sent = sendmmsg(fd, messages.data() + done, now - done, 0);
      if (sent <= 0) {
        die("sendmmsg failed");
      }
      done += static_cast<unsigned>(sent);
    }
    first += now;
    count -= now;
  }
}

// Waits at most a second for a datagram on `fd`.
bool receive(int fd) {
  pollfd one{fd, POLLIN, 0};
  unsigned char buffer[2048];
  return poll(&one, 1, 1000) == 1 && recv(fd, buffer, sizeof buffer, 0) > 0;
}

// Waits at most a second for datagrams on `fd`; how many were read (up to a batch).
unsigned receive_many(int fd) {
  pollfd one{fd, POLLIN, 0};
  if (poll(&one, 1, 1000) != 1) {
    return 0;
  }
  static std::array<std::array<unsigned char, 2048>, kBatch> buffers{};
  std::array<iovec, kBatch> parts{};
  std::array<mmsghdr, kBatch> messages{};
  for (unsigned i = 0; i < kBatch; ++i) {
    parts[i] = {buffers[i].data(), buffers[i].size()};
    messages[i].msg_hdr.msg_iov = &parts[i];
    messages[i].msg_hdr.msg_iovlen = 1;
  }
  const int got = recvmmsg(fd, messages.data(), kBatch, MSG_DONTWAIT, nullptr);
  return got > 0 ? static_cast<unsigned>(got) : 0;
}

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

std::string read_file(const std::string &name) {
  std::ifstream in(name);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A process's CPU time so far (user and system), in seconds, from /proc.
double cpu_seconds(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t after_name = stat.rfind(')');
  if (after_name == std::string::npos) {
    return 0;
  }
  std::istringstream fields(stat.substr(after_name + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) { // utime, stime
      ticks += std::stod(field);
    }
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double own_cpu_seconds() {
  rusage usage{};
  (void)getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Options {
  int forwards = 1000;
  int milliseconds = 3000;
  unsigned window = 64;
  std::vector<std::string> command;
};

Options read_options(int argc, char **argv) {
  Options options;
  int i = 1;
  for (; i + 1 < argc && std::strncmp(argv[i], "--", 2) == 0; i += 2) {
    const std::string name = argv[i];
    const int value = static_cast<int>(std::strtol(argv[i + 1], nullptr, 10));
    if (name == "--forwards") {
      options.forwards = value;
    } else if (name == "--milliseconds") {
      options.milliseconds = value;
    } else if (name == "--window") {
      options.window = static_cast<unsigned>(value);
    } else {
      die("unknown option " + name);
    }
  }
  options.command.assign(argv + i, argv + argc);
  if (options.command.empty() || options.forwards < 1 || options.milliseconds < 0 ||
      options.window < 1) {
    die("usage: relay_bench [--forwards N] [--milliseconds MS] [--window W] COMMAND [ARG...]");
  }
  return options;
}

// COMMAND started with its standard error in `log`, once it says "started:".
pid_t start_forwarder(std::vector<std::string> command, int port, int to_port,
                      const std::string &log) {
  for (std::string &each : command) {
    if (each == "{port}") {
      each = std::to_string(port);
    } else if (each == "{to_port}") {
      each = std::to_string(to_port);
    }
  }
  const int log_fd = open(log.c_str(), O_WRONLY | O_CLOEXEC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, log_fd, STDERR_FILENO);
  // A group of its own: SIGTERM reaches a program under strace as well.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  std::vector<char *> argp;
  argp.reserve(command.size() + 1);
  for (std::string &each : command) {
    argp.push_back(each.data());
  }
  argp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argp[0], &actions, &attributes, argp.data(), environ) != 0) {
    die("cannot start " + command[0]);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(log_fd);
  const Clock::time_point give_up = Clock::now() + std::chrono::seconds(60);
  while (read_file(log).find("started:") == std::string::npos) {
    int status = 0;
    if (Clock::now() > give_up || waitpid(pid, &status, WNOHANG) == pid) {
      kill(-pid, SIGKILL);
      die("the forwarder did not start: " + read_file(log));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pid;
}

} // namespace

int main(int argc, char **argv) {
  const Options options = read_options(argc, argv);
  const int sink = bound_socket(0);
  const int sender = bound_socket(0);
  const int probe = bound_socket(0); // a free port for the forwarder, given back just before
  const int forwarder_port = port_of(probe);
  close(probe);

  char log[] = "/tmp/relay_bench_log_XXXXXX";
  close(mkstemp(log));
  const pid_t forwarder = start_forwarder(options.command, forwarder_port, port_of(sink), log);
  unsigned number = 0; // the next request's MAC

  // Delay: one request at a time, then the same datagram straight across.
  std::vector<double> through_forwarder;
  std::vector<double> loopback_alone;
  for (int i = -100; i < options.forwards; ++i) {
    const Packet bytes = packet(number++);
    Clock::time_point start = Clock::now();
    send_to(sender, forwarder_port, bytes);
    if (!receive(sink)) {
      kill(-forwarder, SIGKILL);
      die("a forward did not arrive within a second");
    }
    const double relayed = micros(Clock::now() - start);
    start = Clock::now();
    send_to(sender, port_of(sink), bytes);
    if (!receive(sink)) {
      kill(-forwarder, SIGKILL);
      die("a datagram did not arrive within a second");
    }
    if (i >= 0) {
      through_forwarder.push_back(relayed);
      loopback_alone.push_back(micros(Clock::now() - start));
    }
  }

  // Throughput: a window of requests in flight.
  const unsigned sent_before = number;
  send_many(sender, forwarder_port, number, options.window);
  number += options.window;
  long received = 0;
  const double forwarder_cpu_before = cpu_seconds(forwarder);
  const double own_cpu_before = own_cpu_seconds();
  const Clock::time_point start = Clock::now();
  const Clock::time_point end = start + std::chrono::milliseconds(options.milliseconds);
  while (Clock::now() < end) {
    const unsigned got = receive_many(sink);
    if (got == 0) {
      kill(-forwarder, SIGKILL);
      die("the forwarder stopped forwarding");
    }
    received += got;
    send_many(sender, forwarder_port, number, got);
    number += got;
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const double forwarder_cpu = cpu_seconds(forwarder) - forwarder_cpu_before;
  const double own_cpu = own_cpu_seconds() - own_cpu_before;
  const long in_time = received;
  while (received < static_cast<long>(number - sent_before)) {
    const unsigned got = receive_many(sink); // the window's last forwards
    if (got == 0) {
      break;
    }
    received += got;
  }
  const long lost = static_cast<long>(number - sent_before) - received;

  kill(-forwarder, SIGTERM);
  int status = 0;
  waitpid(forwarder, &status, 0);
  const std::string text = read_file(log);
  unlink(log);
  const std::size_t summary = text.rfind("summary after");
  const std::string summary_line =
      summary == std::string::npos ? "" : text.substr(summary, text.find('\n', summary) - summary);

  const double loop = median(loopback_alone);
  const double worst = *std::max_element(through_forwarder.begin(), through_forwarder.end());
  std::printf("{\n  \"forwards\": %d,\n"
              "  \"through_forwarder_us\": {\"median\": %.1f, \"p99\": %.1f, \"worst\": %.1f},\n"
              "  \"loopback_alone_us\": {\"median\": %.1f, \"worst\": %.1f},\n"
              "  \"added_delay_us\": {\"median\": %.1f, \"worst\": %.1f},\n"
              "  \"forwards_per_second\": %.0f,\n  \"window\": %u,\n  \"seconds\": %.2f,\n"
              "  \"requests\": %u,\n  \"lost\": %ld,\n"
              "  \"forwarder_cpu_share\": %.3f,\n  \"forwarder_cpu_us_per_forward\": %.2f,\n"
              "  \"bench_cpu_share\": %.3f,\n"
              "  \"relay_summary\": \"%s\"\n}\n",
              options.forwards, median(through_forwarder), percentile(through_forwarder, 0.99),
              worst, loop, *std::max_element(loopback_alone.begin(), loopback_alone.end()),
              median(through_forwarder) - loop, worst - loop,
              static_cast<double>(in_time) / elapsed, options.window, elapsed, number, lost,
              forwarder_cpu / elapsed,
              in_time > 0 ? forwarder_cpu / static_cast<double>(in_time) * 1e6 : 0.0,
              own_cpu / elapsed, summary_line.c_str());
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && lost == 0 ? 0 : 1;
}
