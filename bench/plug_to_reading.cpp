// What a user waits for: from a Halden 4 plugged into the simulated bus of a running hub to
// its first reading processed by the real Halden4 program the hub starts for it. Ten plugs,
// one after another, each a new instrument and so a new start of the program; the previous
// one is unplugged and its program closed first. The goal is under 2 s.
//
// "Processed" is the module's own account: with VANTOR_MODULE_TRACE=1 it writes each message
// it handled, with its answer, to standard error once the handling is over, and a count
// answered with 1 went into the meter, chart and grid as a second. The benchmark reads that
// standard error through a pipe and times each line as it arrives. On the way it notes when
// the program's process began (from /proc, to 10 ms) and when it took its configuration
// block. The bus keeps real time; since the wait ends with the first reading after the
// module is ready, the plugs fall at ten phases of the simulated second (0, 100, ... 900 ms
// after a reading).

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/hub_on_sim_bus.h"

using bench::Clock;

namespace {

constexpr int kPlugs = 10;
constexpr int kGoalMs = 2000;
constexpr auto kGiveUp = std::chrono::seconds(30);

double bootSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// When a process began, in seconds since boot; -1 when it cannot be read.
double startedAt(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string s((std::istreambuf_iterator<char>(in)), {});
  const auto paren = s.rfind(')');
  if (paren == std::string::npos) return -1;
  std::istringstream rest(s.substr(paren + 2));
  std::string field;
  for (int i = 3; i <= 22 && rest >> field; ++i)
    // The middle of the clock tick it began in.
    if (i == 22) return (std::stod(field) + 0.5) / static_cast<double>(sysconf(_SC_CLK_TCK));
  return -1;
}

double msSince(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Plug {
  int phaseMs = 0;
  double startedMs = -1, blockMs = -1, firstReadingMs = -1;
};

}  // namespace

int main() {
  std::optional<Clock::time_point> blockAt, processedAt;
  // Last, so that it goes first: the lines it reads still find the variables above.
  bench::HubOnSimBus bus;
  bus.onLine = [&](Clock::time_point at, const std::string& line) {
    if (line.starts_with("Halden4: in kind 1, 200 bytes -> 1:")) {
      if (!blockAt) blockAt = at;
    } else if (line.starts_with("Halden4: in kind 0, 4 bytes -> 1:")) {
      if (!processedAt) processedAt = at;
    } else if (!line.starts_with("Halden4: ")) {
      std::fprintf(stderr, "%s\n", line.c_str());
    }
  };
  if (!bus.startHub({{"VANTOR_MODULE_TRACE", "1"}})) {
    std::fprintf(stderr, "the hub's window did not appear\n");
    return 1;
  }
  auto runUntil = [&](Clock::time_point end, const std::function<bool()>& done) {
    while (Clock::now() < end && !done()) {
      bus.advanceSimulator();
      bus.pumpUntil(std::min(end, Clock::now() + std::chrono::milliseconds(5)));
    }
  };
  runUntil(Clock::now() + std::chrono::seconds(2), [] { return false; });

  std::printf("instrument plugged in to its first reading processed by Halden4, %d plugs into a running hub\n",
              kPlugs);
  std::printf("phase after a reading | program began | block taken | first reading processed\n");
  std::vector<double> waits;
  for (int k = 0; k < kPlugs; ++k) {
    Plug p;
    p.phaseMs = k * 1000 / kPlugs;
    const std::int64_t now = bus.elapsedMs();
    std::int64_t at = now / 1000 * 1000 + p.phaseMs;
    if (at <= now) at += 1000;
    runUntil(Clock::now() + std::chrono::milliseconds(at - now), [] { return false; });

    const std::string serial = std::to_string(1001 + k);
    blockAt.reset();
    processedAt.reset();
    const double plugBoot = bootSeconds();
    const auto plugged = Clock::now();
    if (const std::string reply = bus.simulator().control("plug 1 " + serial + " cps=20"); !reply.starts_with("ok")) {
      std::fprintf(stderr, "%s\n", reply.c_str());
      return 1;
    }
    runUntil(plugged + kGiveUp, [&] { return processedAt.has_value(); });
    if (!processedAt) {
      std::fprintf(stderr, "plug %d: no reading processed within %lld s\n", k + 1,
                   static_cast<long long>(kGiveUp.count()));
      return 1;
    }
    if (const auto started = bus.modules("Halden4"); started.size() == 1)
      p.startedMs = (startedAt(started.front()) - plugBoot) * 1000;
    if (blockAt) p.blockMs = msSince(plugged, *blockAt);
    p.firstReadingMs = msSince(plugged, *processedAt);
    std::printf("%16d ms | %10.0f ms | %8.0f ms | %10.0f ms\n", p.phaseMs, p.startedMs, p.blockMs, p.firstReadingMs);
    std::fflush(stdout);
    waits.push_back(p.firstReadingMs);

    bus.simulator().control("unplug " + serial);
    bus.stopModules("Halden4");
    runUntil(Clock::now() + std::chrono::seconds(1), [] { return false; });
  }
  const double median = bench::percentile(waits, 0.5), worst = bench::percentile(waits, 1);
  std::printf("first reading processed: median %.0f ms, worst %.0f ms (goal under %d ms: %s)\n", median, worst, kGoalMs,
              worst < kGoalMs ? "met" : "missed");
  return 0;
}
