#pragma once
// The real hub program on a simulated bus that the benchmark holds: private folders for one
// run (home, runtime folder, bus), the simulator on its own thread, the benchmark's own end
// of the link, and the hub's standard error read line by line as it arrives. The module
// programs the hub starts inherit that standard error and become the benchmark's children
// once the hub lets go of them, so they are found, measured and ended here too.
// Also the figures of a process, read from /proc.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fd_watcher.h"
#include "platform/link/link.h"
#include "sim/sim_thread.h"

namespace bench {

using Clock = std::chrono::steady_clock;

// CPU time (user and system) a process used so far, in seconds; 0 once it is gone.
double cpuSeconds(pid_t pid);
// A memory figure of a process in KiB from /proc/PID/status ("VmRSS", "RssAnon", ...); 0 once
// it is gone.
long memoryKiB(pid_t pid, std::string_view field = "VmRSS");
// The value below which the share p (0..1) of the values lies; -1 for none.
double percentile(std::vector<double> values, double p);

class HubOnSimBus {
 public:
  // secondMs: the length of a simulated second in real milliseconds.
  explicit HubOnSimBus(int secondMs = 1000);
  ~HubOnSimBus();  // ends the hub and the module programs, removes the folders
  HubOnSimBus(const HubOnSimBus&) = delete;
  HubOnSimBus& operator=(const HubOnSimBus&) = delete;

  sim::SimThread& simulator() { return *simulator_; }
  // The home folder the hub and its modules run with (their documents folder is in it).
  const std::filesystem::path& home() const { return home_; }
  platform::link::Link& link() { return *link_; }

  // Starts VantorUSB on the bus with `args` and with `env` added to its environment (the
  // module programs inherit it), and waits for its window. False when it did not come
  // within 10 s.
  bool startHub(const std::map<std::string, std::string>& env = {}, const std::vector<std::string>& args = {});
  pid_t hub() const { return hub_; }
  // Ends the hub the normal way, answering the link meanwhile: on its way out the hub says
  // "EXIT" to every module window, the benchmark's own included.
  void stopHub();

  // Runs the link and the standard error reader until `end`, and at least once.
  void pumpUntil(Clock::time_point end);
  void pump(int ms) { pumpUntil(Clock::now() + std::chrono::milliseconds(ms)); }
  // Runs every simulated second due by now, counted from the construction: the bus keeps
  // real time for as long as the caller comes here often (every tenth of a second at least).
  void advanceSimulator();
  // Real milliseconds from the construction, the simulator's time base, to `at`.
  std::int64_t elapsedMs(Clock::time_point at = Clock::now()) const;

  // The running module programs `program` of this run.
  std::vector<pid_t> modules(const std::string& program) const;
  void stopModules(const std::string& program);

  // Each line the hub or a module writes to standard error, with the moment it arrived.
  // Without a handler the lines are passed on to the benchmark's own standard error.
  std::function<void(Clock::time_point, const std::string&)> onLine;

 private:
  void readStderr();

  std::filesystem::path work_, home_, run_, bus_;
  std::unique_ptr<sim::SimThread> simulator_;
  platform::PollFdWatcher watcher_;
  std::unique_ptr<platform::link::Link> link_;
  Clock::time_point start_ = Clock::now();
  pid_t hub_ = -1;
  int stderr_ = -1;
  std::string partial_;
};

}  // namespace bench
