// Soak: the real hub with 64 simulated instruments and the module programs it starts for
// them, for ten minutes after a warm-up (every module window up, then 10 s). Every 10 s it prints the resident memory and CPU
// share of the hub and of the module programs together; at the end, the readings relayed to
// the modules against those the bus produced, and the longest polling gap of any instrument.
//
// The instruments take the type codes 1 to 11 in turn. Those with a module program (today
// only Halden4, type 1) get it from the hub; the others are polled with nothing to relay to,
// and the hub logs "Cannot start ..." for them.
//
// Relayed: with VANTOR_MODULE_TRACE=1 a module writes every count it handled, with its answer,
// to standard error; answered with 1, the count was processed as a second. Every instrument
// counts the simulated second's number modulo 100, so each count tells which second's
// reading it was (up to 100 simulated seconds late): the readings of the measured seconds
// are counted wherever they arrive, and the relay latency runs from the reading produced to
// its line read here.
// Polling gap: the hub writes a keep-alive record to every instrument every third polling
// tick, and a tick waits for each instrument's next input report, which comes every tenth of
// a second: a keep-alive about every 300 ms. The benchmark reads each simulated instrument's
// count of them about every 10 ms; a gap is the time between two rises of that count.
//
// Options: --seconds N (measured, default 600), --second-ms N (a shortened simulated second),
// --instruments N (64), --types A,B,... (the type codes taken in turn), --sample N (10 s).

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/hub_on_sim_bus.h"

using bench::Clock;
using namespace std::chrono_literals;

namespace {

struct Options {
  int seconds = 600;    // measured, real seconds
  int secondMs = 1000;  // a simulated second
  int instruments = 64;
  std::vector<int> types{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  int sampleSeconds = 10;
};

constexpr auto kWarmup = 10s;         // after every module window is up
constexpr auto kModulesDue = 120s;    // for every module window to come up
constexpr auto kPollEvery = 10ms;
constexpr int kCountCycle = 100;  // simulated seconds before the counts repeat
// A reader's queue holds 64 reports, sent a tenth of a second apart: no reading the hub
// still relays can be older than 6.4 s.
constexpr auto kLastRelays = 7s;
constexpr const char* kCountLine = "Halden4: in kind 0, 4 bytes -> ";

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return false;
    const std::string value = argv[++i];
    auto number = [&](int& out) {
      out = std::atoi(value.c_str());
      return out > 0;
    };
    if (arg == "--seconds") {
      if (!number(o.seconds)) return false;
    } else if (arg == "--second-ms") {
      if (!number(o.secondMs)) return false;
    } else if (arg == "--instruments") {
      if (!number(o.instruments)) return false;
    } else if (arg == "--sample") {
      if (!number(o.sampleSeconds)) return false;
    } else if (arg == "--types") {
      o.types.clear();
      std::istringstream list(value);
      for (std::string t; std::getline(list, t, ',');) o.types.push_back(std::atoi(t.c_str()));
      if (o.types.empty()) return false;
    } else {
      return false;
    }
  }
  return true;
}

struct Figures {
  Clock::time_point at;
  long hubRss = 0, hubAnon = 0, modulesRss = 0;  // KiB
  double hubCpu = 0, modulesCpu = 0;             // seconds so far
  std::size_t modules = 0;
};

Figures figuresOf(bench::HubOnSimBus& bus) {
  Figures f;
  f.at = Clock::now();
  f.hubRss = bench::memoryKiB(bus.hub());
  f.hubAnon = bench::memoryKiB(bus.hub(), "RssAnon");
  f.hubCpu = bench::cpuSeconds(bus.hub());
  const auto modules = bus.modules("Halden4");
  f.modules = modules.size();
  for (pid_t m : modules) {
    f.modulesRss += bench::memoryKiB(m);
    f.modulesCpu += bench::cpuSeconds(m);
  }
  return f;
}

double mb(long kib) { return static_cast<double>(kib) / 1024; }

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The longest time each instrument went without a keep-alive since the last restart, counted
// from its first keep-alive; and the longest time between two looks, below which no gap can
// be told apart.
struct PollingGaps {
  std::vector<std::uint64_t> keepAlives;
  std::vector<std::optional<Clock::time_point>> lastRise;
  std::vector<Clock::duration> longest;
  std::uint64_t rises = 0;
  Clock::duration longestLook{};
  std::optional<Clock::time_point> lastLook, allPolled;

  explicit PollingGaps(std::size_t n) : keepAlives(n), lastRise(n), longest(n) {}
  void update(const std::vector<std::uint64_t>& counts, Clock::time_point now) {
    if (lastLook) longestLook = std::max(longestLook, now - *lastLook);
    lastLook = now;
    for (std::size_t i = 0; i < counts.size() && i < keepAlives.size(); ++i) {
      if (counts[i] == keepAlives[i]) continue;
      keepAlives[i] = counts[i];
      if (lastRise[i]) longest[i] = std::max(longest[i], now - *lastRise[i]);
      lastRise[i] = now;
      ++rises;
    }
    if (!allPolled && std::all_of(lastRise.begin(), lastRise.end(), [](const auto& r) { return r.has_value(); }))
      allPolled = now;
  }
  // A gap still open counts as well.
  void close(Clock::time_point now) {
    for (std::size_t i = 0; i < lastRise.size(); ++i)
      if (lastRise[i]) longest[i] = std::max(longest[i], now - *lastRise[i]);
  }
  void restart(Clock::time_point now) {
    for (auto& r : lastRise) r = now;
    std::fill(longest.begin(), longest.end(), Clock::duration{});
    rises = 0;
    longestLook = {};
  }
  std::size_t worst() const { return static_cast<std::size_t>(std::max_element(longest.begin(), longest.end()) - longest.begin()); }
  // In milliseconds: the longest gap of the instrument at share p of them.
  double percentileMs(double p) const {
    std::vector<double> ms;
    for (auto d : longest) ms.push_back(1000 * seconds(d));
    return bench::percentile(ms, p);
  }
};

struct Relay {
  std::int64_t second;  // the simulated second whose reading it was
  double latencyMs;
  bool processed;
};

// The trace line of a count that arrived `elapsedMs` into the bus's time: the count names
// the latest simulated second with its number modulo the cycle.
Relay relayOf(const std::string& line, std::int64_t elapsedMs, int secondMs) {
  unsigned b[4] = {};
  const auto colon = line.rfind(':');
  std::sscanf(line.c_str() + colon + 1, "%x %x %x %x", &b[0], &b[1], &b[2], &b[3]);
  const std::int64_t count = static_cast<std::int64_t>(b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24) - 1;
  std::int64_t second = elapsedMs / secondMs;
  second -= ((second - count) % kCountCycle + kCountCycle) % kCountCycle;
  return {second, static_cast<double>(elapsedMs - second * secondMs), line.starts_with(kCountLine + std::string("1:"))};
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: hub_soak [--seconds N] [--second-ms N] [--instruments N] [--types A,B,...] [--sample N]\n");
    return 2;
  }
  std::vector<Relay> relays;
  std::size_t logLines = 0;
  // Last, so that it goes first: the lines it reads still find the counters above.
  bench::HubOnSimBus bus(o.secondMs);
  bus.onLine = [&](Clock::time_point at, const std::string& line) {
    if (line.starts_with(kCountLine)) {
      relays.push_back(relayOf(line, bus.elapsedMs(at), o.secondMs));
    } else if (!line.starts_with("Halden4: ")) {
      // The event log (and the odd warning of a library); the per-reading lines are only counted.
      ++logLines;
      if (!line.starts_with("no H4")) std::fprintf(stderr, "%s\n", line.c_str());
    }
  };

  std::vector<std::string> serials, moduleCaptions;
  std::vector<int> typeOf;
  for (int i = 0; i < o.instruments; ++i) {
    const int type = o.types[static_cast<std::size_t>(i) % o.types.size()];
    const std::string serial = std::to_string(101 + i);
    if (const std::string reply = bus.simulator().control("plug " + std::to_string(type) + " " + serial + " cps=30");
        !reply.starts_with("ok")) {
      std::fprintf(stderr, "%s\n", reply.c_str());
      return 1;
    }
    // Second s brings s modulo the cycle; the list lasts longer than any run.
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(
        (std::chrono::seconds(kModulesDue + kWarmup).count() + o.seconds + 60) * 1000 / o.secondMs));
    for (std::size_t k = 0; k < counts.size(); ++k) counts[k] = static_cast<std::uint32_t>((k + 1) % kCountCycle);
    bus.simulator().call([&](sim::Simulator& s) {
      s.find(serial)->setCounts(std::move(counts));
      return 0;
    });
    serials.push_back(serial);
    typeOf.push_back(type);
    if (type == 1) moduleCaptions.push_back("Halden 4 #" + serial + " ");
  }
  if (!bus.startHub({{"VANTOR_MODULE_TRACE", "1"}}, {"--verbose"})) {
    std::fprintf(stderr, "the hub's window did not appear\n");
    return 1;
  }

  PollingGaps gaps(serials.size());
  // One turn: the bus catches up with real time, the keep-alives are read, the link runs.
  auto turn = [&] {
    const auto counts = bus.simulator().call([ms = bus.elapsedMs()](sim::Simulator& s) {
      s.advanceTo(ms);
      std::vector<std::uint64_t> k;
      for (const sim::SimulatedInstrument* i : s.instruments()) k.push_back(i->keepAlives());
      return k;
    });
    const auto now = Clock::now();
    gaps.update(counts, now);
    bus.pumpUntil(now + kPollEvery);
  };
  auto modulesUp = [&] {
    return std::all_of(moduleCaptions.begin(), moduleCaptions.end(),
                       [&](const std::string& c) { return bus.link().find("TfrmHalden4", c).has_value(); });
  };
  auto simulatedSeconds = [&] { return bus.simulator().call([](sim::Simulator& s) { return s.seconds(); }); };

  const auto started = Clock::now();
  for (auto nextLook = started; !modulesUp();) {
    if (Clock::now() - started > kModulesDue) {
      std::fprintf(stderr, "not every module window came up within %lld s\n",
                   static_cast<long long>(std::chrono::seconds(kModulesDue).count()));
      return 1;
    }
    nextLook += 500ms;
    while (Clock::now() < nextLook) turn();
  }
  const auto modulesReady = Clock::now();
  while (Clock::now() - modulesReady < kWarmup) turn();
  gaps.close(Clock::now());
  const double warmupGapMs = gaps.percentileMs(1);
  if (!gaps.allPolled) {
    std::fprintf(stderr, "not every instrument was polled during the warm-up\n");
    return 1;
  }

  const std::int64_t firstSecond = simulatedSeconds();
  const std::size_t logLinesBefore = logLines;
  const Figures first = figuresOf(bus);
  gaps.restart(first.at);
  std::printf("hub with %d instruments (%zu with a module program), %d s measured after %.0f s of warm-up, "
              "a simulated second of %d ms\n",
              o.instruments, moduleCaptions.size(), o.seconds, seconds(first.at - started), o.secondMs);
  std::printf("     s | hub RSS MB  anon MB  CPU %% | modules  RSS MB  CPU %%\n");
  auto row = [&](const Figures& f, const Figures& before) {
    const double span = seconds(f.at - before.at);
    std::printf("%6.0f | %10.2f %8.2f %6.2f | %7zu %7.2f %6.2f\n", seconds(f.at - first.at), mb(f.hubRss),
                mb(f.hubAnon), span > 0 ? 100 * (f.hubCpu - before.hubCpu) / span : 0.0, f.modules,
                mb(f.modulesRss), span > 0 ? 100 * (f.modulesCpu - before.modulesCpu) / span : 0.0);
    std::fflush(stdout);
  };
  row(first, first);
  std::vector<Figures> samples{first};
  const auto end = first.at + std::chrono::seconds(o.seconds);
  for (auto next = first.at + std::chrono::seconds(o.sampleSeconds); Clock::now() < end;) {
    turn();
    if (Clock::now() >= next && next < end) {
      samples.push_back(figuresOf(bus));
      row(samples.back(), samples[samples.size() - 2]);
      next += std::chrono::seconds(o.sampleSeconds);
    }
  }
  gaps.close(Clock::now());
  const Figures last = figuresOf(bus);
  row(last, samples.back());
  samples.push_back(last);
  const std::int64_t lastSecond = simulatedSeconds(), producedSeconds = lastSecond - firstSecond;
  // The readings of the measured seconds still on their way.
  for (const auto settled = Clock::now() + kLastRelays; Clock::now() < settled;) {
    bus.advanceSimulator();
    bus.pump(10);
  }
  std::vector<double> latenciesMs;
  std::size_t processed = 0;
  for (const Relay& r : relays)
    if (r.second > firstSecond && r.second <= lastSecond) {
      latenciesMs.push_back(r.latencyMs);
      processed += r.processed;
    }

  const Figures& middle = samples[samples.size() / 2];
  const double span = seconds(last.at - first.at);
  const Figures& firstInterval = samples[1];
  const Figures& lastInterval = samples[samples.size() - 2];
  auto cpuShare = [](double cpu0, double cpu1, Clock::time_point t0, Clock::time_point t1) {
    return 100 * (cpu1 - cpu0) / seconds(t1 - t0);
  };
  std::printf("hub RSS: %.2f MB at start, %.2f MB at end: %+ld KiB (%+ld KiB in the first half, %+ld KiB in the "
              "second); anonymous %+ld KiB\n",
              mb(first.hubRss), mb(last.hubRss), last.hubRss - first.hubRss, middle.hubRss - first.hubRss,
              last.hubRss - middle.hubRss, last.hubAnon - first.hubAnon);
  std::printf("hub event log: %zu lines in the measured time (it keeps the last 5000)\n", logLines - logLinesBefore);
  std::printf("hub CPU: %.2f %% of one core in the first interval, %.2f %% in the last, %.2f %% overall\n",
              cpuShare(first.hubCpu, firstInterval.hubCpu, first.at, firstInterval.at),
              cpuShare(lastInterval.hubCpu, last.hubCpu, lastInterval.at, last.at),
              100 * (last.hubCpu - first.hubCpu) / span);
  std::printf("module programs (%zu at start, %zu at end), summed: RSS %.2f MB at start, %.2f MB at end: %+ld KiB "
              "(%+ld KiB in the second half); CPU %.2f %% of one core overall\n",
              first.modules, last.modules, mb(first.modulesRss), mb(last.modulesRss),
              last.modulesRss - first.modulesRss, last.modulesRss - middle.modulesRss,
              100 * (last.modulesCpu - first.modulesCpu) / span);
  const auto expected = static_cast<std::size_t>(producedSeconds) * moduleCaptions.size();
  std::printf("readings: %lld simulated seconds, %lld readings produced; for the %zu instruments with a module "
              "program %zu produced, %zu relayed, %zu processed as seconds (%lld lost)\n",
              static_cast<long long>(producedSeconds), static_cast<long long>(producedSeconds) * o.instruments,
              moduleCaptions.size(), expected, latenciesMs.size(), processed,
              static_cast<long long>(expected) - static_cast<long long>(processed));
  std::printf("relay latency, reading produced to count processed: median %.0f ms, 99th percentile %.0f ms, "
              "longest %.0f ms\n",
              bench::percentile(latenciesMs, 0.5), bench::percentile(latenciesMs, 0.99),
              bench::percentile(latenciesMs, 1));
  const std::size_t worst = gaps.worst();
  std::printf("polling: a keep-alive every %.0f ms on average; longest gap %.0f ms (instrument %s, type %d), the "
              "median instrument's longest %.0f ms; the longest time between two looks %.0f ms\n",
              1000 * span * static_cast<double>(serials.size()) / static_cast<double>(std::max<std::uint64_t>(gaps.rises, 1)),
              gaps.percentileMs(1), serials[worst].c_str(), typeOf[worst], gaps.percentileMs(0.5),
              1000 * seconds(gaps.longestLook));
  std::printf("warm-up: every instrument polled %.1f s after the hub's window appeared, every module window up after "
              "%.1f s; longest polling gap after an instrument's first poll %.0f ms\n",
              seconds(*gaps.allPolled - started), seconds(modulesReady - started), warmupGapMs);
  return 0;
}
