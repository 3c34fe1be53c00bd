// What the relay knows of its own machine, on 127.0.0.1 only: a datagram
// is the relay's own only when both its source is this machine and its
// port is one the relay sends from; and which destinations are this
// machine's (a broadcast, 127.255.255.255 among them, is not).
#include "this_machine.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <array>

namespace {

#ifndef _WIN32
wol::Arrival from(const char *source, int port, const char *destination = "127.0.0.1") {
  wol::Arrival a;
  a.source = *wol::parse_address(source);
  a.source_port = port;
  a.destination = *wol::parse_address(destination);
  a.destination_port = 9;
  return a;
}

TEST(RelayMachine, ItsOwnDatagramsComeFromThisMachineAndItsPort) {
  // A socket of the test's on 127.0.0.1, which learns the relay's sending
  // port from the datagram that the transport sends it.
  const int sink = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(sink, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(sink, reinterpret_cast<sockaddr *>(&local), sizeof local), 0);
  socklen_t size = sizeof local;
  ASSERT_EQ(::getsockname(sink, reinterpret_cast<sockaddr *>(&local), &size), 0);
  wol::Transport transport;
  wol::Destination to;
  to.address = *wol::parse_address("127.0.0.1");
  to.port = ntohs(local.sin_port);
  const std::array<unsigned char, 4> bytes{1, 2, 3, 4};
  ASSERT_FALSE(transport.send(to, bytes.data(), bytes.size()));
  sockaddr_in sender{};
  size = sizeof sender;
  std::array<unsigned char, 16> got{};
  auto *const from_address = reinterpret_cast<sockaddr *>(&sender);
  ASSERT_EQ(::recvfrom(sink, got.data(), got.size(), 0, from_address, &size), 4);
  (void)::close(sink);
  const int port = ntohs(sender.sin_port);

  wol::relay::ThisMachine machine(wol::DestinationChoice{}, 9);
  (void)machine.start();
  EXPECT_TRUE(machine.facts(from("127.0.0.1", port), transport).sent_by_this_relay);
  EXPECT_FALSE(machine.facts(from("127.0.0.1", port + 1), transport).sent_by_this_relay);
  // Another machine's datagram from the same port number is not the relay's.
  const wol::relay::Facts other = machine.facts(from("192.0.2.77", port), transport);
  EXPECT_FALSE(other.sent_by_this_relay);
  EXPECT_FALSE(other.sent_from_this_machine);
}

TEST(RelayMachine, BroadcastsAreNoAddressOfThisMachine) {
  wol::relay::ThisMachine machine(wol::DestinationChoice{}, 9);
  (void)machine.start();
  wol::Transport transport;
  const auto to_here = [&](const char *destination) {
    return machine.facts(from("192.0.2.77", 40000, destination), transport).sent_to_this_machine;
  };
  EXPECT_TRUE(to_here("127.0.0.1"));
  EXPECT_TRUE(to_here("127.1.2.3"));
  EXPECT_TRUE(to_here("::1"));
  EXPECT_FALSE(to_here("127.255.255.255"));
  EXPECT_FALSE(to_here("255.255.255.255"));
  EXPECT_FALSE(to_here("ff02::1"));
  EXPECT_FALSE(to_here("192.0.2.255"));
}
#endif

} // namespace
