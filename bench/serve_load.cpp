// wol-serve's wakes under load, on 127.0.0.1 only: C connections (kept
// alive), each asking for one wake after another for S seconds.
//
//   serve_load --port P --connections C --seconds S PATH [HEADER: VALUE...]
//
// Each request is "POST PATH" with the headers given. Prints one JSON
// object: the answers by status, the wakes answered (200) per second, and
// the median and 99th-percentile time from a request's first byte sent to
// its answer's last byte read, over every request answered 200.
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Filled from the command line in main; a port of 0 means none was given, and main rejects it.
struct Settings {
  unsigned short port = 0;
  int connections = 32;
  double seconds = 5;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;
};

// Each connection's thread writes only its own Tally, so no lock is needed; main merges them after
// every thread has joined.
struct Tally {
  std::map<unsigned, long> statuses;
  std::vector<double> microseconds; // of the answers 200
  long failures = 0;                // connections that broke
};

// One connection's requests until `until`.
void load(const Settings &settings, Clock::time_point until, Tally &tally) {
  // Any failed connect, write or read throws, ends this connection and counts one failure; the
  // statuses and times recorded before it are kept.
  try {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), settings.port});
    boost::beast::flat_buffer buffer;
    // The 11 asks for HTTP/1.1; the same request object is sent again and again, so its headers
    // are set only once.
    http::request<http::empty_body> request(http::verb::post, settings.path, 11);
    request.set(http::field::host, "127.0.0.1:" + std::to_string(settings.port));
    for (const auto &[name, value] : settings.headers) {
      request.set(name, value);
    }
    request.keep_alive(true);
    request.prepare_payload();
    // The deadline is checked only between requests, so the last request runs past `until`; main's
    // elapsed time is taken after the joins and includes it.
    while (Clock::now() < until) {
      const Clock::time_point sent = Clock::now();
      http::write(socket, request);
      http::response<http::string_body> response;
      // The buffer lives across reads, so bytes read beyond one response are kept for the next.
      http::read(socket, buffer, response);
      const double taken = std::chrono::duration<double, std::micro>(Clock::now() - sent).count();
      ++tally.statuses[response.result_int()];
      if (response.result_int() == 200) {
        tally.microseconds.push_back(taken);
      }
      // Once the server says it will close, another write or read would throw and count as a
      // broken connection, so the loop stops here.
      if (!response.keep_alive()) {
        break;
      }
    }
  } catch (const std::exception &) {
    ++tally.failures;
  }
}

// nth_element reorders the caller's vector in place instead of sorting a copy. The index is share
// times (size − 1), rounded down: with 101 values and 0.99 it is 99. An empty vector gives 0.
double percentile(std::vector<double> &values, double share) {
  if (values.empty()) {
    return 0;
  }
  const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
  return values[at];
}

} // namespace

int main(int argc, char **argv) {
  Settings settings;
  const std::vector<std::string> args(argv + 1, argv + argc);
  // "--port", "--connections" and "--seconds" take the next argument. The first other argument is
  // PATH, and each later one is split at its first ": ", so "X-A: b: c" gives the name "X-A" and
  // the value "b: c".
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    if ((arg == "--port" || arg == "--connections" || arg == "--seconds") && i + 1 < args.size()) {
      const std::string &value = args[++i];
      if (arg == "--port") {
        settings.port = static_cast<unsigned short>(std::stoi(value));
      } else if (arg == "--connections") {
        settings.connections = std::stoi(value);
      } else {
        settings.seconds = std::stod(value);
      }
    } else if (settings.path.empty()) {
      settings.path = arg;
    } else if (const std::size_t colon = arg.find(": "); colon != std::string::npos) {
      settings.headers.emplace_back(arg.substr(0, colon), arg.substr(colon + 2));
    } else {
      std::fprintf(stderr, "usage: serve_load --port P --connections C --seconds S PATH "
                           "[HEADER: VALUE...]\n");
      return 2;
    }
  }
  // Without this check, a connection count below 1 would start no threads and print a run with no
  // requests.
  if (settings.port == 0 || settings.path.empty() || settings.connections < 1) {
    std::fprintf(stderr, "serve_load: --port and PATH are needed\n");
    return 2;
  }

  // Sized before any thread starts, so the references the threads hold stay valid.
  std::vector<Tally> tallies(static_cast<std::size_t>(settings.connections));
  const Clock::time_point started = Clock::now();
  const Clock::time_point until = started + std::chrono::duration_cast<Clock::duration>(
                                                std::chrono::duration<double>(settings.seconds));
  std::vector<std::thread> threads;
  for (Tally &tally : tallies) {
    // `settings` is shared by reference but only read; `until` is copied into each thread.
    threads.emplace_back([&settings, until, &tally] { load(settings, until, tally); });
  }
  for (std::thread &each : threads) {
    each.join();
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();

  Tally all;
  for (Tally &each : tallies) {
    for (const auto &[status, count] : each.statuses) {
      all.statuses[status] += count;
    }
    all.microseconds.insert(all.microseconds.end(), each.microseconds.begin(),
                            each.microseconds.end());
    all.failures += each.failures;
  }
  std::string statuses;
  // std::map keeps the statuses ascending, so they print in numeric order.
  for (const auto &[status, count] : all.statuses) {
    statuses += (statuses.empty() ? "" : ", ") + std::string("\"") + std::to_string(status) +
                "\": " + std::to_string(count);
  }
  // Only answers of 200 count as wakes; other statuses appear only in the status counts.
  const double woken = static_cast<double>(all.microseconds.size());
  const double median = percentile(all.microseconds, 0.5);
  // The median call has already reordered the vector, but nth_element does not depend on the input
  // order, so the 99th percentile is still right.
  const double p99 = percentile(all.microseconds, 0.99);
  std::printf("{\"connections\": %d, \"seconds\": %.3f, \"statuses\": {%s}, "
              "\"broken_connections\": %ld, \"woken_per_second\": %.1f, \"median_us\": %.1f, "
              "\"p99_us\": %.1f}\n",
              settings.connections, elapsed, statuses.c_str(), all.failures, woken / elapsed,
              median, p99);
  return 0;
}
