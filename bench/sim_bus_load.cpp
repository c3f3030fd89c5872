// CPU cost of the simulated bus at scale: 256 instruments on one bus, the simulator's work
// for one simulated second, and one full agent pass reading one input report from each, as
// the hub's polling does. Prints its figures.

#include <pthread.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/hid/hid_agent.h"
#include "platform/hid/sim_bus_source.h"
#include "sim/sim_thread.h"

namespace {

constexpr int kInstruments = 256;
constexpr int kSeconds = 200;

double cpuSeconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace

int main() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vantor-bench-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) return 1;
  const std::string bus = tmpl + "/bus";
  // rc carries the result out of the block below, so that the simulator and the agent are
  // destroyed before the temporary directory is removed at the end.
  int rc = 0;
  {
    sim::SimOptions options;
    options.bus = bus;
    sim::SimThread sim(options);
    if (!sim.started()) {
      std::fprintf(stderr, "%s\n", platform::describe(sim.started()).c_str());
      return 1;
    }
    for (int i = 0; i < kInstruments; ++i) {
      // Types cycle from 1 to 11: i = 0 is type 1, i = 10 is type 11 and i = 11 is type 1 again,
      // while the serials b0 to b255 stay unique.
      const int type = 1 + i % 11;
      const std::string reply = sim.control("plug " + std::to_string(type) + " b" + std::to_string(i) + " cps=50");
      // rfind with position 0 is a prefix test; any reply not starting with "ok" ends the
      // benchmark.
      if (reply.rfind("ok", 0) != 0) {
        std::fprintf(stderr, "%s\n", reply.c_str());
        return 1;
      }
    }

    platform::PollFdWatcher watcher;
    std::vector<std::unique_ptr<platform::hid::DeviceSource>> sources;
    // The simulated bus is the agent's only device source, so every instrument it opens is one
    // plugged above.
    sources.push_back(std::make_unique<platform::hid::SimBusSource>(bus));
    platform::hid::HidAgent agent(watcher, std::move(sources));
    agent.settings = {0x1781, 0x08E9, true, true, 3000};
    const auto t0 = std::chrono::steady_clock::now();
    // Short-circuiting opens devices only after startup succeeds, and the count check makes a
    // partial open a failure; the time measured includes startup.
    if (!agent.startup() || !agent.openAll() || agent.openCount() != kInstruments) {
      std::fprintf(stderr, "could not open %d instruments: %s\n", kInstruments,
                   platform::describe(agent.lastStatus()).c_str());
      return 1;
    }
    const double openMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();

    // One report index per open instrument, looked up once here so that the timed pass below only
    // reads.
    std::vector<int> inputReports;
    for (int i = 0; i < agent.openCount(); ++i) {
      agent.setCurrentInterface(i);
      inputReports.push_back(agent.reportOfVariable(agent.findVariable(platform::hid::ReportKind::Input, 1, 0x30)));
    }

    double simCpu = 0, passCpu = 0, agentCpu = 0, passWall = 0;
    int failures = 0;
    for (int s = 0; s < kSeconds; ++s) {
      // Measured inside the lambda, the thread CPU clock counts only the thread that advances the
      // simulator; call returns that figure to this thread.
      simCpu += sim.call([](sim::Simulator& x) {
        const double before = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        x.advanceSeconds(1);
        return cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - before;
      });
      // Process CPU covers every thread, including any simulator work that serves the reads, while
      // thread CPU is this thread alone; that difference is why both are printed.
      const double p0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID), a0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
      const auto w0 = std::chrono::steady_clock::now();
      for (int r : inputReports) {
        agent.setCurrentReport(r);
        // A failed read adds 1 through the bool to int conversion.
        failures += !agent.readCurrentReport();
      }
      passWall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
      passCpu += cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - p0;
      agentCpu += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - a0;
    }
    // Converts seconds summed over the run to microseconds per simulated second: 1e6 / 200 = 5000,
    // so a total of 0.01 s prints as 50 us.
    const double us = 1e6 / kSeconds;
    std::printf("simulated bus, %d instruments, %d simulated seconds\n", kInstruments, kSeconds);
    std::printf("  opening all instruments:                     %8.1f ms wall\n", openMs);
    std::printf("  simulator, one simulated second:             %8.1f us CPU\n", simCpu * us);
    std::printf("  agent pass, one input report from each:      %8.1f us CPU (agent side %.1f us), %.1f us wall\n",
                passCpu * us, agentCpu * us, passWall * us);
    // Taking one simulated second as one second of a core, 1e4 us is 1 %; for example, 5000 us
    // prints as 0.50 %.
    std::printf("  total per simulated second:                  %8.1f us CPU = %.2f %% of one core\n",
                (simCpu + passCpu) * us, (simCpu + passCpu) * us / 1e4);
    std::printf("  failed reads:                                %8d\n", failures);
    rc = failures ? 1 : 0;
  }
  // The error_code overload keeps a failed cleanup from throwing, so rc is still returned.
  std::error_code ec;
  std::filesystem::remove_all(tmpl, ec);
  return rc;
}
