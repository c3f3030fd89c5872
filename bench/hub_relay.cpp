// The hub program on simulated instruments: its CPU use as a share of one core, and the
// relay latency from a reading produced by the simulator to its count handled by the
// receiving module window, for 1, 16 and 256 instruments.
//
// The simulator runs in this process on its own thread and moves one simulated second each
// real second (repeating the current reports every tenth of a second in between, as the
// instruments do), so the moment each reading is produced is known exactly; this process
// also holds every module window. The hub is the real VantorUSB program, started per round.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/link/link.h"
#include "sim/sim_thread.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWarmupSeconds = 3;
constexpr int kMeasuredSeconds = 10;

double cpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(in)), {});
  // Fields after the command name, which is in parentheses and may hold blanks.
  std::istringstream rest(s.substr(s.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

struct Round {
  int instruments;
  double cpuShare;
  double p50ms, p99ms;
  std::size_t relayed, expected;
};

Round run(int n, const fs::path& work, const fs::path& hubExe) {
  const fs::path bus = work / ("bus" + std::to_string(n));
  const fs::path run = work / ("run" + std::to_string(n));
  fs::create_directories(run);
  ::chmod(run.c_str(), 0700);
  const fs::path linkDir = run / "vantor-usb";
  platform::link::prepareLinkDir(linkDir);

  sim::SimOptions o;
  o.bus = bus.string();
  sim::SimThread simulator(o);
  platform::PollFdWatcher watcher;
  platform::link::Link link(linkDir, watcher);

  Clock::time_point producedAt;
  std::vector<double> latencies;
  std::size_t relayed = 0;
  bool measuring = false;
  for (int i = 1; i <= n; ++i) {
    link.registerWindow("TfrmHalden4", "Halden 4 #" + std::to_string(i) + " ",
                        [&](const platform::link::Message& m) -> std::int64_t {
                          if ((m.dwData & 0xFF) == 0 && measuring) {
                            latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - producedAt).count());
                            ++relayed;
                          }
                          return 0;
                        },
                        nullptr);
    simulator.control("plug 1 " + std::to_string(i) + " cps=30");
  }

  const pid_t hub = ::fork();
  if (hub == 0) {
    ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("VANTOR_DIALOGS", "yes", 1);
    const std::string busArg = bus.string();
    ::execl(hubExe.c_str(), hubExe.c_str(), "--sim-bus", busArg.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Wait for the hub's window, then run simulated seconds one per real second.
  for (int i = 0; i < 1000 && !link.findClass("TVantorUSB"); ++i) watcher.runOnce(10);
  double cpuStart = 0;
  for (int s = 0; s < kWarmupSeconds + kMeasuredSeconds; ++s) {
    if (s == kWarmupSeconds) {
      measuring = true;
      cpuStart = cpuSeconds(hub);
    }
    const auto secondStart = Clock::now();
    simulator.call([](sim::Simulator& sm) {
      sm.advanceSeconds(1);
      return 0;
    });
    producedAt = Clock::now();
    // Between readings the instruments repeat their current report every tenth of a second.
    for (int tenth = 1; tenth < 10; ++tenth) {
      while (Clock::now() - secondStart < std::chrono::milliseconds(100 * tenth)) watcher.runOnce(5);
      simulator.call([](sim::Simulator& sm) {
        sm.repeatReports();
        return 0;
      });
    }
    while (Clock::now() - secondStart < std::chrono::seconds(1)) watcher.runOnce(5);
  }
  const double cpu = cpuSeconds(hub) - cpuStart;
  ::kill(hub, SIGTERM);
  // The hub says "EXIT" to every window on its way out: keep answering until it is gone.
  for (int i = 0; i < 1000 && ::waitpid(hub, nullptr, WNOHANG) == 0; ++i) watcher.runOnce(10);
  fs::remove_all(bus);
  return {n, cpu / kMeasuredSeconds, percentile(latencies, 0.5), percentile(latencies, 0.99), relayed,
          static_cast<std::size_t>(n) * kMeasuredSeconds};
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path hubExe = fs::canonical("/proc/self/exe").parent_path().parent_path() / "bin" / "VantorUSB";
  std::vector<int> sizes{1, 16, 256};
  if (argc > 1) {
    sizes.clear();
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  }
  char tmpl[] = "/tmp/vantor-hub-bench-XXXXXX";
  const fs::path work = ::mkdtemp(tmpl);
  std::printf("hub on simulated instruments, %d s measured after %d s warm-up\n", kMeasuredSeconds, kWarmupSeconds);
  for (int n : sizes) {
    Round r = run(n, work, hubExe);
    std::printf("%4d instruments: hub CPU %.2f%% of one core, relay latency median %.2f ms, p99 %.2f ms (%zu of %zu counts)\n",
                r.instruments, 100 * r.cpuShare, r.p50ms, r.p99ms, r.relayed, r.expected);
    std::fflush(stdout);
  }
  fs::remove_all(work);
  return 0;
}
