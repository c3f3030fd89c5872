// The hub program on simulated instruments: its CPU use as a share of one core, and the
// relay latency from a reading produced by the simulator to its count handled by the
// receiving module window, for 1, 16 and 256 instruments.
//
// The simulator runs in this process on its own thread and moves one simulated second each
// real second (repeating the current reports every tenth of a second in between, as the
// instruments do), so the moment each reading is produced is known exactly; this process
// also holds every module window. The hub is the real VantorUSB program, started per round.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bench/hub_on_sim_bus.h"

using bench::Clock;

namespace {

constexpr int kWarmupSeconds = 3;
constexpr int kMeasuredSeconds = 10;

struct Round {
  int instruments;
  double cpuShare;
  double p50ms, p99ms;
  std::size_t relayed, expected;
};

std::optional<Round> run(int n) {
  Clock::time_point producedAt;
  std::vector<double> latencies;
  std::size_t relayed = 0;
  bool measuring = false;
  // Last, so that it goes first: the hub's farewell still reaches the windows below.
  bench::HubOnSimBus bus;
  auto& simulator = bus.simulator();
  for (int i = 1; i <= n; ++i) {
    bus.link().registerWindow("TfrmHalden4", "Halden 4 #" + std::to_string(i) + " ",
                              [&](const platform::link::Message& m) -> std::int64_t {
                                if ((m.dwData & 0xFF) == 0 && measuring) {
                                  latencies.push_back(
                                      std::chrono::duration<double, std::milli>(Clock::now() - producedAt).count());
                                  ++relayed;
                                }
                                return 0;
                              },
                              nullptr);
    simulator.control("plug 1 " + std::to_string(i) + " cps=30");
  }
  if (!bus.startHub()) return std::nullopt;
  // Simulated seconds one per real second.
  double cpuStart = 0;
  for (int s = 0; s < kWarmupSeconds + kMeasuredSeconds; ++s) {
    if (s == kWarmupSeconds) {
      measuring = true;
      cpuStart = bench::cpuSeconds(bus.hub());
    }
    const auto secondStart = Clock::now();
    simulator.call([](sim::Simulator& sm) {
      sm.advanceSeconds(1);
      return 0;
    });
    producedAt = Clock::now();
    // Between readings the instruments repeat their current report every tenth of a second.
    for (int tenth = 1; tenth < 10; ++tenth) {
      bus.pumpUntil(secondStart + std::chrono::milliseconds(100 * tenth));
      simulator.call([](sim::Simulator& sm) {
        sm.repeatReports();
        return 0;
      });
    }
    bus.pumpUntil(secondStart + std::chrono::seconds(1));
  }
  const double cpu = bench::cpuSeconds(bus.hub()) - cpuStart;
  return Round{n, cpu / kMeasuredSeconds, bench::percentile(latencies, 0.5), bench::percentile(latencies, 0.99),
               relayed, static_cast<std::size_t>(n) * kMeasuredSeconds};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes{1, 16, 256};
  if (argc > 1) {
    sizes.clear();
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  }
  std::printf("hub on simulated instruments, %d s measured after %d s warm-up\n", kMeasuredSeconds, kWarmupSeconds);
  for (int n : sizes) {
    const auto round = run(n);
    if (!round) {
      std::fprintf(stderr, "the hub's window did not appear\n");
      return 1;
    }
    const Round& r = *round;
    std::printf("%4d instruments: hub CPU %.2f%% of one core, relay latency median %.2f ms, p99 %.2f ms (%zu of %zu counts)\n",
                r.instruments, 100 * r.cpuShare, r.p50ms, r.p99ms, r.relayed, r.expected);
    std::fflush(stdout);
  }
  return 0;
}
