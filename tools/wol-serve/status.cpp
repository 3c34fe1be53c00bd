/*
 * Keeps the last probe answer and its time for each machine with an --up host. watch() swaps in a
 * list and starts the thread once. loop() runs a round on a copy of the list without the lock,
 * then sleeps for a period unless a new list or a stop comes. A round shares one counter among up
 * to at_once threads, the caller included.
 */
#include "status.h"

#include "destinations.h"
#include "mac_forms.h"
#include "probe.h"

#include <algorithm>
#include <atomic>

namespace wol::serve {

// Unknown whenever no probe can be made: no --up host, no address, no socket, or a MAC that cannot
// be read.
Up probe_once(const Machine &machine, std::chrono::milliseconds within) {
  const wake::Settings &settings = machine.settings;
  if (!settings.up_host) {
    return Up::unknown;
  }
  DestinationPlanner planner(settings.to);
  const Destinations host = planner.for_option(*settings.up_host, settings.up_port);
  if (!host.error.empty() || host.list.empty()) {
    return Up::unknown;
  }
  wake::Prober prober(host.list.front().address, settings.up_port);
  if (prober.open()) {
    return Up::unknown; // no question can be asked (no ICMP socket for this user)
  }
  const std::optional<MacBytes> mac = mac_bytes(machine.mac);
  if (!mac) {
    return Up::unknown;
  }
  // Another machine at its address is no sign that this one is up.
  wake::RightMachine right(prober, planner.interfaces(), host.list.front().address,
                           *settings.up_host, *mac);
  return right.wait(within).up ? Up::up : Up::down;
}

void Watcher::watch(std::vector<std::shared_ptr<const Machine>> machines) {
  machines.erase(std::remove_if(machines.begin(), machines.end(),
                                [](const std::shared_ptr<const Machine> &each) {
                                  return !each->settings.up_host;
                                }),
                 machines.end());
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    machines_ = std::move(machines);
    changed_ = true;
  }
  wake_.notify_all();
  // Only the first call starts the thread; none starts after stop().
  if (!thread_.joinable() && !stopping_) {
    thread_ = std::thread([this] { loop(); });
  }
}

MachineState Watcher::state_of(const std::string &name) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto found = states_.find(name);
  return found != states_.end() ? found->second : MachineState{};
}

void Watcher::stop() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) {
    thread_.join();
  }
}

void Watcher::loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    // Cleared before the round, so a list given during it ends the next wait at once.
    changed_ = false;
    const std::vector<std::shared_ptr<const Machine>> machines = machines_;
    lock.unlock();
    round(machines);
    lock.lock();
    (void)wake_.wait_for(lock, timing_.period, [this] { return stopping_ || changed_; });
  }
}

void Watcher::round(const std::vector<std::shared_ptr<const Machine>> &machines) {
  std::atomic<std::size_t> next{0};
  const auto ask = [&] {
    // Each next++ hands one index to one thread, so each machine is probed once a round.
    for (std::size_t i = next++; i < machines.size(); i = next++) {
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Checked before every probe, so stop() waits only for the probes under way.
        if (stopping_) {
          return;
        }
      }
      const Up up = probe_(*machines[i]);
      const std::lock_guard<std::mutex> lock(mutex_);
      states_[machines[i]->name] = {up, std::chrono::system_clock::now()};
    }
  };
  std::vector<std::thread> askers;
  // With 10 machines and at_once 4, three threads start and the caller is the fourth.
  const std::size_t count = std::min(timing_.at_once, machines.size());
  askers.reserve(count);
  for (std::size_t i = 1; i < count; ++i) {
    askers.emplace_back(ask);
  }
  ask();
  for (std::thread &each : askers) {
    each.join();
  }
}

} // namespace wol::serve
