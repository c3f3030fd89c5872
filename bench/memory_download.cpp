// The hub program downloading a large memory (2726 pages) on the simulated bus: the
// download's time against its floor of 30 ms a page, and the relay latency of a second
// instrument meanwhile, from its reading produced by the simulator to its count handled by
// its module window.
//
// A module's "GetMem" send waits until the download ends, so it is sent from a thread of
// its own with its own end of the link; this thread moves the simulator one second each
// real second (repeating reports every tenth in between, as the instruments do) and holds
// both module windows.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/hub_on_sim_bus.h"
#include "sim/log_memory.h"

using bench::Clock;

namespace {

constexpr int kPages = 2726;
constexpr int kPageWaitMs = 30;

std::vector<std::uint8_t> fullMemory() {
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < kPages * 2; ++i) {
    const sim::DateTime t{2025, 1 + i / 4000, 1, (i / 60) % 24, i % 60, 0};
    const auto r = sim::summaryRecord(t, 1000u + i, 1, 420, 17, 180, 41);
    bytes.insert(bytes.end(), r.begin(), r.end());
  }
  return bytes;
}

}  // namespace

int main() {
  Clock::time_point producedAt;
  std::vector<double> latencies;
  bool downloading = false;
  bench::HubOnSimBus bus;
  auto& simulator = bus.simulator();
  auto count = [&](const platform::link::Message& m) -> std::int64_t {
    if ((m.dwData & 0xFF) == 0 && downloading)
      latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - producedAt).count());
    return 0;
  };
  bus.link().registerWindow("TfrmHalden4", "Halden 4 #77 ", count, nullptr);
  bus.link().registerWindow("TfrmZephor", "Zephor #512 ", [](const platform::link::Message&) { return std::int64_t{0}; },
                            nullptr);
  const auto memoryFile = bus.home() / "memory.bin";
  {
    const auto bytes = fullMemory();
    std::ofstream(memoryFile, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  simulator.control("plug 8 512 memory=" + memoryFile.string());
  simulator.control("plug 1 77 cps=30");
  if (!bus.startHub()) {
    std::fprintf(stderr, "the hub's window did not appear\n");
    return 1;
  }

  std::atomic<bool> done = false;
  std::int64_t result = -1;
  double downloadMs = 0;
  std::thread module([&] {
    platform::PollFdWatcher watcher;
    platform::link::Link link(bus.link().dir(), watcher);
    const auto hub = link.findClass("TVantorUSB");
    const std::string text = "X512YGetMem";
    std::vector<std::uint8_t> payload(text.begin(), text.end());
    payload.push_back(0);
    const auto start = Clock::now();
    if (hub) (void)link.send(*hub, 3, payload, 0, &result);
    downloadMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    done = true;
  });
  downloading = true;
  while (!done) {
    const auto secondStart = Clock::now();
    simulator.call([](sim::Simulator& s) {
      s.advanceSeconds(1);
      return 0;
    });
    producedAt = Clock::now();
    for (int tenth = 1; tenth <= 10 && !done; ++tenth) {
      bus.pumpUntil(secondStart + std::chrono::milliseconds(100 * tenth));
      if (tenth < 10)
        simulator.call([](sim::Simulator& s) {
          s.repeatReports();
          return 0;
        });
    }
  }
  downloading = false;
  module.join();

  std::ifstream dump(bus.home() / "Documents" / "Vantor USB Data" / "MemDump.txt", std::ios::binary);
  int lines = 0;
  for (std::string line; std::getline(dump, line);) ++lines;
  const double floorMs = double(kPages) * kPageWaitMs;
  std::printf("memory download of %d pages: result %lld, %d lines in the dump (3 + %d expected)\n", kPages,
              static_cast<long long>(result), lines, 2 * kPages);
  std::printf("  %.1f s against the floor of %.1f s (30 ms a page): %+.1f %%, %.2f ms a page\n", downloadMs / 1000,
              floorMs / 1000, 100 * (downloadMs - floorMs) / floorMs, downloadMs / kPages);
  std::printf("  second instrument meanwhile: %zu counts relayed, latency median %.2f ms, p99 %.2f ms, max %.2f ms\n",
              latencies.size(), bench::percentile(latencies, 0.5), bench::percentile(latencies, 0.99),
              bench::percentile(latencies, 1.0));
  return result == 1 ? 0 : 1;
}
