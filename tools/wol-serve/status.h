// Whether the machines whose lines have --up are up, asked in the
// background with their line's own probe (wol-wake's: a TCP connection to
// its port, or an ICMP echo): every period, each machine at most a few
// seconds, a few machines at a time. The list the API shows reads the last
// answers; nothing waits for a probe.
#ifndef WOL_SERVE_STATUS_H
#define WOL_SERVE_STATUS_H

#include "api.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wol::serve {

// Asks `machine`'s --up host once, for at most `within`.
Up probe_once(const Machine &machine, std::chrono::milliseconds within);

class Watcher {
public:
  struct Timing {
    std::chrono::seconds period{30};
    std::chrono::milliseconds within{2000};
    std::size_t at_once = 4;
  };

  Watcher(Timing timing, std::function<Up(const Machine &)> probe)
      : timing_(timing), probe_(std::move(probe)) {}
  ~Watcher() { stop(); }
  Watcher(const Watcher &) = delete;
  Watcher &operator=(const Watcher &) = delete;
  Watcher(Watcher &&) = delete;
  Watcher &operator=(Watcher &&) = delete;

  // Starts watching `machines` (those with --up), or watches them instead
  // of the last ones.
  void watch(std::vector<std::shared_ptr<const Machine>> machines);
  // The last answer for the machine `name`.
  MachineState state_of(const std::string &name) const;
  // Ends the watching (at once; a probe under way ends within its time).
  void stop();

private:
  void loop();
  void round(const std::vector<std::shared_ptr<const Machine>> &machines);

  Timing timing_;
  std::function<Up(const Machine &)> probe_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::shared_ptr<const Machine>> machines_;
  std::map<std::string, MachineState> states_;
  bool changed_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

} // namespace wol::serve

#endif
