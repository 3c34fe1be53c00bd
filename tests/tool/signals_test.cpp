// What signals ask of a program that runs until stopped, without a network:
// each request taken once, stop before the others, and a request that
// waits behind another still wakes the next wait.
#include "receive_calls.h"
#include "signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace {

#ifndef _WIN32
// Whether a wait on the signals' handle ends at once.
bool ready_now() {
  std::vector<bool> ready;
  EXPECT_TRUE(wol::wait_ready({{wol::request_handle(), false}}, 0, ready));
  return ready[0];
}

TEST(Signals, EachRequestIsTakenOnceStopFirst) {
  wol::catch_signals();
  ASSERT_GE(wol::request_handle(), 0);
  EXPECT_EQ(wol::take_request(), wol::Request::none);
  EXPECT_FALSE(ready_now());
  ASSERT_EQ(std::raise(SIGUSR1), 0);
  ASSERT_EQ(std::raise(SIGHUP), 0);
  ASSERT_EQ(std::raise(SIGTERM), 0);
  EXPECT_TRUE(ready_now());
  EXPECT_EQ(wol::take_request(), wol::Request::stop);
  // The two left still end the next waits, one each.
  EXPECT_TRUE(ready_now());
  EXPECT_EQ(wol::take_request(), wol::Request::reload);
  EXPECT_TRUE(ready_now());
  EXPECT_EQ(wol::take_request(), wol::Request::report);
  EXPECT_FALSE(ready_now());
  EXPECT_EQ(wol::take_request(), wol::Request::none);
  // The same signal twice before it is taken is one request.
  ASSERT_EQ(std::raise(SIGINT), 0);
  ASSERT_EQ(std::raise(SIGINT), 0);
  EXPECT_EQ(wol::take_request(), wol::Request::stop);
  EXPECT_FALSE(ready_now());
}
#endif

} // namespace
