#include "server.h"

#include "port.h"
#include "refusals.h"
#include "signal_watch.h"
#include "socket_calls.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace wol::serve {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

// What every reply says of itself: never cached, never sniffed, never
// framed, no referrer; the page may load only its own files and talk only
// to this server.
constexpr const char *kPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
    "img-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

} // namespace

// The refusals' lines by kind; the client's address is the source they name.
using Refusals = wol::Refusals<Refused, kRefusedKinds, std::string>;

// The threads that carry out wakes, a few: a wake waits for its machine
// there, not in the loop that serves the connections. Stopped, they end
// the wakes they have been given first.
class Workers {
public:
  explicit Workers(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      threads_.emplace_back([this] { work(); });
    }
  }
  ~Workers() { stop(); }
  Workers(const Workers &) = delete;
  Workers &operator=(const Workers &) = delete;
  Workers(Workers &&) = delete;
  Workers &operator=(Workers &&) = delete;

  void post(std::function<void()> job) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
  }

  void stop() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread &each : threads_) {
      if (each.joinable()) {
        each.join();
      }
    }
  }

private:
  void work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) {
          return;
        }
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

class Connection;

// What the server's parts share (only in this file): data, which the
// functions below act on.
struct Server::State {
  Api *api = nullptr;
  Limits limits;
  Hooks hooks;
  // The connections that wait for a request, the longest waiting first:
  // the first to close when the limit is reached. (Before the context:
  // the connections its handlers hold go with it, and leave these.)
  std::list<std::weak_ptr<Connection>> idle;
  std::size_t connections = 0;
  std::size_t wakes_running = 0; // asked for, queued or running
  std::size_t waits_running = 0; // of them, with ?wait=
  bool stopping = false;
  // What came of the requests that were decisions, for the summary.
  unsigned long woken = 0;
  unsigned long failed = 0;
  std::map<unsigned, unsigned long> refused; // by status
  // The refusals' lines: the first of a kind at once, then counts.
  Refusals refusals;
  bool counts_due = false; // the timer below is set for them
  Clock::time_point started = Clock::now();
  asio::io_context io;
  std::unique_ptr<tcp::acceptor> acceptor;
  std::unique_ptr<Workers> wakes;
  std::unique_ptr<asio::steady_timer> counts_timer;
};

namespace {
void expect_counts(Server::State &state);
} // namespace

// Each step below hands the next one to Asio, which calls it from its loop
// once what it waits for has happened: the steps call one another in a
// ring, but never nest.
// NOLINTBEGIN(misc-no-recursion)

// A client's connection: its requests one after another, each answered
// before the next is read.
class Connection : public std::enable_shared_from_this<Connection> {
public:
  Connection(Server::State &state, tcp::socket socket) : state_(state), stream_(std::move(socket)) {
    error_code ignored;
    const tcp::endpoint peer = stream_.socket().remote_endpoint(ignored);
    remote_ = peer.address().to_string(ignored);
    ++state_.connections;
  }
  ~Connection() {
    leave_idle();
    --state_.connections;
  }
  Connection(const Connection &) = delete;
  Connection &operator=(const Connection &) = delete;
  Connection(Connection &&) = delete;
  Connection &operator=(Connection &&) = delete;

  void read() {
    http::request_parser<http::string_body> &parser = parser_.emplace();
    parser.header_limit(static_cast<std::uint32_t>(state_.limits.header_bytes));
    parser.body_limit(state_.limits.body_bytes);
    stream_.expires_after(state_.limits.idle);
    state_.idle.push_back(weak_from_this());
    idle_at_ = std::prev(state_.idle.end());
    is_idle_ = true;
    http::async_read(
        stream_, buffer_, parser,
        [self = shared_from_this()](error_code error, std::size_t) { self->on_read(error); });
  }

  // Closes it, waiting, to make room for another.
  void evict() {
    leave_idle();
    close();
  }

  void close() {
    // Whatever fails here, there is nothing left to do.
    error_code ignored;
    ignored = stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    ignored = stream_.socket().close(ignored);
  }

private:
  void leave_idle() {
    if (is_idle_) {
      state_.idle.erase(idle_at_);
      is_idle_ = false;
    }
  }

  void on_read(error_code error) {
    leave_idle();
    if (error == http::error::body_limit) {
      respond(error_reply(413, "the request's body is larger than " +
                                   std::to_string(state_.limits.body_bytes) + " bytes"),
              false, false);
      return;
    }
    if (error == http::error::header_limit) {
      respond(error_reply(431, "the request's header is larger than " +
                                   std::to_string(state_.limits.header_bytes) + " bytes"),
              false, false);
      return;
    }
    if (error == http::error::end_of_stream || error == beast::error::timeout ||
        error == asio::error::operation_aborted || error == asio::error::connection_reset ||
        error == asio::error::bad_descriptor) {
      close();
      return;
    }
    if (error) {
      respond(error_reply(400, "the request is not well-formed HTTP/1.1"), false, false);
      return;
    }
    if (!parser_) {
      close();
      return;
    }
    decide(parser_->get());
  }

  // A request read whole: the API's answer, or a wake.
  void decide(const http::request<http::string_body> &request) {
    const auto header = [&](http::field field) -> std::optional<std::string_view> {
      const auto found = request.find(field);
      if (found == request.end()) {
        return std::nullopt;
      }
      return std::string_view(found->value().data(), found->value().size());
    };
    std::optional<std::string_view> requested_with;
    if (const auto found = request.find("X-Requested-With"); found != request.end()) {
      requested_with = std::string_view(found->value().data(), found->value().size());
    }
    const bool keep_alive = request.keep_alive();
    head_ = request.method() == http::verb::head;
    const std::string_view method(request.method_string().data(), request.method_string().size());
    const std::string_view target(request.target().data(), request.target().size());
    const bool forwarded = request.find(http::field::forwarded) != request.end() ||
                           request.find("X-Forwarded-For") != request.end();
    Outcome outcome =
        state_.api->handle({method, target, header(http::field::host),
                            header(http::field::authorization), requested_with, remote_, forwarded},
                           Clock::now());
    if (!outcome.log.empty()) {
      if (outcome.reply) {
        refused(outcome.reply->status, outcome.log);
      } else {
        state_.hooks.log(outcome.log);
      }
    }
    if (outcome.reply || !outcome.wake) {
      respond(outcome.reply ? *outcome.reply : error_reply(400, "nothing to do"), keep_alive,
              head_);
      return;
    }
    wake(std::move(*outcome.wake), keep_alive);
  }

  // A wake, on a wake thread; its answer back on the loop's.
  void wake(WakeOrder order, bool keep_alive) {
    const bool waits = order.wait_seconds.has_value();
    if (state_.wakes_running >= state_.limits.queued ||
        (waits && state_.waits_running >= state_.limits.waits)) {
      Reply busy = error_reply(503, "too many wakes under way; try again");
      busy.headers.emplace_back("Retry-After", "1");
      respond(busy, keep_alive, false);
      return;
    }
    ++state_.wakes_running;
    state_.waits_running += waits ? 1 : 0;
    stream_.expires_never(); // a wake's wait is bounded by its own limit
    state_.wakes->post([self = shared_from_this(), order = std::move(order), keep_alive]() mutable {
      WakeResult result = self->state_.hooks.carry_out(order);
      // The connection goes back whole to the loop's thread: its
      // last owner, whatever happens there, is never this one.
      asio::io_context &io = self->state_.io;
      asio::post(io, [self = std::move(self), order = std::move(order), result = std::move(result),
                      keep_alive] {
        --self->state_.wakes_running;
        self->state_.waits_running -= order.wait_seconds ? 1 : 0;
        auto [reply, log] = woken(order, result);
        self->state_.hooks.log(log);
        if (reply.status == 200) {
          ++self->state_.woken;
        } else {
          ++self->state_.failed;
        }
        self->respond(reply, keep_alive, false);
      });
    });
  }

  // A refusal: its line now, or counted for a line of counts later.
  void refused(unsigned status, const std::string &line) {
    ++state_.refused[status];
    if (state_.refusals.refused(refused_kind(status), remote_, Clock::now())) {
      state_.hooks.log(line);
    } else {
      expect_counts(state_);
    }
  }

  void respond(const Reply &reply, bool keep_alive, bool head) {
    response_ = {};
    response_.version(11);
    response_.result(reply.status);
    response_.set(http::field::content_type, reply.type);
    response_.set(http::field::cache_control, "no-store");
    response_.set("X-Content-Type-Options", "nosniff");
    response_.set("X-Frame-Options", "DENY");
    response_.set("Referrer-Policy", "no-referrer");
    response_.set("Content-Security-Policy", kPolicy);
    for (const auto &[name, value] : reply.headers) {
      response_.set(name, value);
    }
    response_.keep_alive(keep_alive && !state_.stopping);
    if (head) {
      response_.content_length(reply.body.size());
    } else {
      response_.body() = reply.body;
      response_.prepare_payload();
    }
    stream_.expires_after(state_.limits.idle);
    http::async_write(
        stream_, response_,
        [self = shared_from_this(), again = response_.keep_alive()](error_code error, std::size_t) {
          if (error || !again) {
            self->close();
          } else {
            self->read();
          }
        });
  }

  Server::State &state_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  http::response<http::string_body> response_;
  std::string remote_;
  std::list<std::weak_ptr<Connection>>::iterator idle_at_;
  bool is_idle_ = false;
  bool head_ = false;
};

namespace {

// The lines of counts whose time is up (all of them with `all`).
void log_counts(Server::State &state, bool all) {
  for (const std::string &line :
       state.refusals.due(Clock::now(), all, [](const std::string &source) { return source; })) {
    state.hooks.log(line);
  }
}

// Sets the timer for the next line of counts, unless it is set.
void expect_counts(Server::State &state) {
  const std::optional<Clock::time_point> due = state.refusals.next_due();
  if (state.counts_due || !due || state.stopping) {
    return;
  }
  state.counts_due = true;
  state.counts_timer->expires_at(*due);
  state.counts_timer->async_wait([&state](error_code error) {
    state.counts_due = false;
    if (!error) {
      log_counts(state, false);
      expect_counts(state);
    }
  });
}

void accept(Server::State &state) {
  state.acceptor->async_accept([&state](error_code error, tcp::socket socket) {
    if (state.stopping) {
      return;
    }
    if (!error) {
      // At the limit, the connections that have waited longest for a
      // request make room (each goes once its read ends).
      for (std::size_t open = state.connections;
           open >= state.limits.connections && !state.idle.empty(); --open) {
        const std::shared_ptr<Connection> oldest = state.idle.front().lock();
        if (!oldest) {
          break; // (each leaves the list as it goes)
        }
        oldest->evict();
      }
      std::make_shared<Connection>(state, std::move(socket))->read();
    }
    accept(state);
  });
}

// A signal's request, on the loop's thread.
void on_request(Server::State &state, Request request) {
  if (request == Request::stop) {
    state.stopping = true;
    error_code ignored;
    ignored = state.acceptor->close(ignored);
    state.io.stop();
  } else if (request == Request::reload) {
    if (std::shared_ptr<const Setup> setup = state.hooks.reload()) {
      state.api->replace(std::move(setup));
    }
  }
}

} // namespace

// NOLINTEND(misc-no-recursion)

Server::Server(Api &api, Limits limits, Hooks hooks) : state_(std::make_unique<State>()) {
  state_->api = &api;
  state_->limits = limits;
  state_->hooks = std::move(hooks);
  state_->acceptor = std::make_unique<tcp::acceptor>(state_->io);
  state_->wakes = std::make_unique<Workers>(limits.wakes);
  state_->counts_timer = std::make_unique<asio::steady_timer>(state_->io);
}

Server::~Server() = default;

std::string Server::listen(const std::string &address, int port) {
  error_code error;
  const asio::ip::address ip = asio::ip::make_address(address, error);
  if (error) {
    return "not an IP address: " + address;
  }
  const tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
  tcp::acceptor &acceptor = *state_->acceptor;
  if (!acceptor.open(endpoint.protocol(), error)) {
    if (const int held = hold_port(static_cast<std::uintptr_t>(acceptor.native_handle()))) {
      error.assign(held, asio::error::get_system_category());
    }
  }
  if (error || acceptor.bind(endpoint, error) ||
      acceptor.listen(asio::socket_base::max_listen_connections, error)) {
    // The system's errors in the words the other programs use (Wine knows
    // no text for Winsock's).
    return "cannot listen on " + endpoint.address().to_string() + ":" + std::to_string(port) +
           ": " +
           (error.category() == asio::error::get_system_category() ? reason(error.value())
                                                                   : error.message());
  }
  return {};
}

int Server::port() const {
  error_code error;
  return state_->acceptor->local_endpoint(error).port();
}

void Server::run() {
  State &state = *state_;
  const SignalWatch watch([&state](Request request) {
    asio::post(state.io, [&state, request] { on_request(state, request); });
  });
  accept(state);
  state.io.run();
  state.wakes->stop();
  log_counts(state, true);
}

std::string Server::summary() const {
  const State &state = *state_;
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - state.started).count();
  unsigned long refused = 0;
  std::string by_status;
  for (const auto &[status, count] : state.refused) {
    refused += count;
    by_status +=
        (by_status.empty() ? " (" : ", ") + std::to_string(status) + " " + std::to_string(count);
  }
  return "summary after " + std::to_string(seconds) + " s: " + std::to_string(state.woken) +
         " woken, " + std::to_string(state.failed) + " failed, " + std::to_string(refused) +
         " refused" + (by_status.empty() ? std::string() : by_status + ")");
}

} // namespace wol::serve
