#pragma once
// A Simulator on a thread of its own, for tests and benchmarks in one process with the hub
// side: the HID agent waits for the instruments' answers, so they must come from elsewhere.
// Time moves only when the caller says so (advanceSeconds through call()), which keeps
// tests deterministic.

#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/epoll_fd_watcher.h"
#include "sim/control_lines.h"
#include "sim/simulator.h"

namespace sim {

class SimThread {
 public:
  explicit SimThread(SimOptions options);
  ~SimThread();
  SimThread(const SimThread&) = delete;
  SimThread& operator=(const SimThread&) = delete;

  // Whether the bus folder could be prepared.
  const platform::Status& started() const { return started_; }

  // Runs f(simulator) on the simulator's thread and returns its result.
  template <class F>
  auto call(F f) -> decltype(f(std::declval<Simulator&>())) {
    using R = decltype(f(std::declval<Simulator&>()));
    std::packaged_task<R()> task([&] { return f(*sim_); });
    auto result = task.get_future();
    post([&task] { task(); });
    return result.get();
  }
  // One control line, answered as vantor-sim answers it.
  std::string control(const std::string& line);

 private:
  void post(std::function<void()> job);
  void run();
  void drain();

  EpollFdWatcher watcher_;
  std::unique_ptr<Simulator> sim_;
  platform::Status started_;
  int wakeFd_ = -1;
  std::mutex mutex_;
  std::vector<std::function<void()>> jobs_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace sim
