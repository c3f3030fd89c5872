// Publishing the readings to an MQTT broker, against not publishing, with a mosquitto broker
// of the benchmark's own on a free loopback port:
//
// 1. Two Halden 4 modules in this process (grid, chart, alarm and meter without their
//    widgets), one with the publisher attached and connected: the processing time of one
//    count message, one second of each in turn with a millisecond between them for the
//    network thread. Goal: under 5 % more. Without widgets a second takes a few
//    microseconds, so the figure to weigh is also the time added in microseconds; part 2
//    gives the programs' own share.
// 2. The real hub on a simulated bus with 64 Halden 4s and the 64 module programs it starts,
//    once without MQTT and once with every module publishing to the one broker: the CPU
//    share of the hub, of the module programs together and of the broker, and the readings
//    a subscriber received a second.
//
// Options: --seconds N (measured in part 2, default 60), --instruments N (64), --skip-programs.

#include <QApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "bench/module_fakes.h"
#include "bench/hub_on_sim_bus.h"
#include "modules/countrate/core/block_layout.h"
#include "modules/countrate/core/profiles.h"
#include "modules/framework/core/alarm.h"
#include "modules/framework/core/chart_recorder.h"
#include "modules/framework/core/grid_recorder.h"
#include "modules/framework/core/meter_panel.h"
#include "modules/framework/core/module.h"
#include "modules/framework/core/reading_publisher.h"
#include "modules/countrate/ui/cal_panel.h"
#include "modules/framework/mqtt/mosquitto_link.h"
#include "modules/framework/ui/module_assembly.h"
#include "platform/dialogs.h"
#include "tests/support/mqtt_broker.h"
#include "tests/support/temp_dir.h"

using namespace modules::framework;
using Steady = std::chrono::steady_clock;
using namespace std::chrono_literals;

using bench::NoHub;
using bench::QuietDialogs;
using bench::StepClock;

namespace {

struct Halden4 {
  explicit Halden4(const std::string& serial, MqttLink* link) {
    module.setFamilyPart(familyPart.get());
    module.attach(Stage::Grid, grid);
    module.attach(Stage::Chart, chart);
    module.attach(Stage::Alarm, alarm);
    module.attach(Stage::Meter, meter);
    if (link) {
      publisher = std::make_unique<ReadingPublisher>(module, *link, "vantor-usb", [this] { return alarm.alarmActive(); });
      module.attach(Stage::Publish, *publisher);
    }
    settings.AutoSaveGrid = false;
    settings.IntervalSec = 1;
    alarm.setAlarmEnabled(true);
    alarm.setThreshold("100000");
    ConfigBlock block{};
    block[0] = 1;
    modules::countrate::putSerial(block, serial);
    for (std::size_t i = 0; i < 4; ++i) block[21 + i] = static_cast<std::uint8_t>("1600"[i]);
    module.takeMessage(1, block);
  }
  // The time of one processed second, in microseconds.
  double second(int count) {
    clock.time = clock.time.addSecs(1);
    const std::uint8_t payload[] = {static_cast<std::uint8_t>(count + 1), static_cast<std::uint8_t>((count + 1) >> 8), 0,
                                    0};
    const auto start = Steady::now();
    module.takeMessage(0, payload);
    return std::chrono::duration<double, std::micro>(Steady::now() - start).count();
  }

  Profile profile = modules::countrate::halden4Profile("1.1.2.0");
  NoHub hub;
  StepClock clock;
  QuietDialogs dialogs;
  Module module{profile, hub, clock, dialogs};
  std::unique_ptr<ModelFamilyPart> familyPart = profile.makeFamilyPart(module);
  RecordingSettings settings;
  GridRecorder grid{module, settings};
  ChartRecorder chart{module, settings};
  Alarm alarm{module, settings};
  MeterPanel meter{[] {}};
  std::unique_ptr<ReadingPublisher> publisher;
};

// The same module as the program builds it, its window shown (offscreen): the count message,
// then the event loop's turn that repaints what it changed.
struct Halden4Window {
  Halden4Window(const std::string& serial, MqttLink* link)
      : assembly(profile, modules::countrate::addCalPanel, hub, clock, dialogs) {
    Module& module = assembly.module();
    if (link) {
      publisher = std::make_unique<ReadingPublisher>(module, *link, "vantor-usb",
                                                     [this] { return assembly.alarm().alarmActive(); });
      module.attach(Stage::Publish, *publisher);
    }
    assembly.settings().AutoSaveGrid = false;
    assembly.settings().IntervalSec = 1;
    ConfigBlock block{};
    block[0] = 1;
    modules::countrate::putSerial(block, serial);
    for (std::size_t i = 0; i < 4; ++i) block[21 + i] = static_cast<std::uint8_t>("1600"[i]);
    module.takeMessage(1, block);
    assembly.window().show();
    QCoreApplication::processEvents();
  }
  double second(int count) {
    clock.time = clock.time.addSecs(1);
    const std::uint8_t payload[] = {static_cast<std::uint8_t>(count + 1), static_cast<std::uint8_t>((count + 1) >> 8), 0,
                                    0};
    const auto start = Steady::now();
    assembly.module().takeMessage(0, payload);
    QCoreApplication::processEvents();
    return std::chrono::duration<double, std::micro>(Steady::now() - start).count();
  }

  Profile profile = modules::countrate::halden4Profile("1.1.2.0");
  NoHub hub;
  StepClock clock;
  QuietDialogs dialogs;
  ModuleAssembly assembly;
  std::unique_ptr<ReadingPublisher> publisher;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
double mean(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size()); }

template <typename M>
void perSecondTimes(const testing_support::MqttBroker& broker, const char* what, bool wakeAfter) {
  MqttSettings settings;
  settings.url = broker.url();
  settings.host = "127.0.0.1";
  settings.port = broker.port();
  std::uint64_t notices = 0;
  MosquittoLink link(settings, [&notices](const std::string& line) {
    ++notices;
    std::fprintf(stderr, "%s\n", line.c_str());
  });
  M off("1", nullptr), on("2", &link);
  testing_support::MqttSubscriber watch(broker.port(), {"vantor-usb/Halden4/2/reading"}, std::string("bench-watch-") + what);
  watch.waitSubscribed();
  // Connected before the measurement: the first block opened the session.
  std::this_thread::sleep_for(500ms);
  // One second of each, then a pause in which the network thread sends the reading,
  // as it has a whole second for it in a program.
  constexpr int kSeconds = 10000;
  std::vector<double> timesOff, timesOn, wakes;
  for (int i = 0; i < kSeconds; ++i) {
    // Which goes first alternates: the first after the pause meets colder caches.
    if (i % 2 == 0) timesOff.push_back(off.second(i % 200));
    timesOn.push_back(on.second(i % 200));
    if (i % 2 == 1) timesOff.push_back(off.second(i % 200));
    // The event loop's turn after the count message: the publisher wakes the network thread.
    if (wakeAfter) {
      const auto start = Steady::now();
      QCoreApplication::processEvents();
      wakes.push_back(std::chrono::duration<double, std::micro>(Steady::now() - start).count());
    }
    std::this_thread::sleep_for(1ms);
  }
  watch.waitUntil([&](const testing_support::MqttSubscriber& s) { return s.messages().size() >= timesOn.size(); }, 10000);
  const double mOff = median(timesOff), mOn = median(timesOn);
  std::printf("one processed second, %s, %zu seconds each:\n", what, timesOff.size());
  std::printf("  publishing off: median %.2f us, mean %.2f us\n", mOff, mean(timesOff));
  std::printf("  publishing on:  median %.2f us, mean %.2f us (%zu of %zu readings received)\n", mOn, mean(timesOn),
              watch.messages().size(), timesOn.size());
  if (wakeAfter)
    std::printf("  then, after the count message was answered, the wake of the network thread: median %.2f us\n",
                median(wakes));
  std::printf("  increase: %.2f us a second, %.1f %% of the median (goal: under 5 %%) %s\n", mOn - mOff,
              100 * (mOn - mOff) / mOff, (mOn - mOff) / mOff < 0.05 ? "met" : "NOT MET");
}

struct Cpu {
  double hub = 0, modules = 0, broker = 0;
  std::size_t moduleCount = 0;
};

Cpu cpuOf(bench::HubOnSimBus& bus, pid_t broker) {
  Cpu c;
  c.hub = bench::cpuSeconds(bus.hub());
  for (pid_t m : bus.modules("Halden4")) {
    c.modules += bench::cpuSeconds(m);
    ++c.moduleCount;
  }
  if (broker > 0) c.broker = bench::cpuSeconds(broker);
  return c;
}

// False when the run did not come up.
bool programsRun(int instruments, int seconds, const testing_support::MqttBroker* broker) {
  bench::HubOnSimBus bus;
  std::size_t lines = 0;
  bus.onLine = [&lines](Steady::time_point, const std::string&) { ++lines; };
  std::vector<std::string> captions;
  for (int i = 0; i < instruments; ++i) {
    const std::string serial = std::to_string(101 + i);
    if (!bus.simulator().control("plug 1 " + serial + " cps=30").starts_with("ok")) return false;
    captions.push_back("Halden 4 #" + serial + " ");
  }
  std::map<std::string, std::string> env;
  if (broker) env["VANTOR_MQTT_URL"] = broker->url();
  if (!bus.startHub(env)) return false;
  auto turn = [&] {
    bus.advanceSimulator();
    bus.pump(10);
  };
  const auto started = Steady::now();
  while (!std::all_of(captions.begin(), captions.end(),
                      [&](const std::string& c) { return bus.link().find("TfrmHalden4", c).has_value(); })) {
    if (Steady::now() - started > 180s) return false;
    for (const auto until = Steady::now() + 500ms; Steady::now() < until;) turn();
  }
  for (const auto until = Steady::now() + 10s; Steady::now() < until;) turn();

  std::unique_ptr<testing_support::MqttSubscriber> watch;
  if (broker) {
    watch = std::make_unique<testing_support::MqttSubscriber>(broker->port(), std::vector<std::string>{"vantor-usb/+/+/reading"},
                                                              "bench-watch-programs");
    watch->waitSubscribed();
  }
  const pid_t brokerPid = broker ? broker->pid() : -1;
  const Cpu first = cpuOf(bus, brokerPid);
  const auto from = Steady::now();
  for (const auto until = from + std::chrono::seconds(seconds); Steady::now() < until;) turn();
  const Cpu last = cpuOf(bus, brokerPid);
  const double span = std::chrono::duration<double>(Steady::now() - from).count();
  const std::size_t received = watch ? watch->messages().size() : 0;
  std::printf("  %-10s %7zu | %6.2f | %9.2f %8.3f | %6.2f | %s\n", broker ? "on" : "off", last.moduleCount,
              100 * (last.hub - first.hub) / span, 100 * (last.modules - first.modules) / span,
              100 * (last.modules - first.modules) / span / static_cast<double>(std::max<std::size_t>(1, last.moduleCount)),
              broker ? 100 * (last.broker - first.broker) / span : 0.0,
              broker ? (std::to_string(static_cast<int>(static_cast<double>(received) / span + 0.5)) + " readings/s received").c_str()
                     : "-");
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The windows of part 1 need no display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  int seconds = 60, instruments = 64;
  bool programs = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) seconds = std::atoi(argv[++i]);
    else if (a == "--instruments" && i + 1 < argc) instruments = std::atoi(argv[++i]);
    else if (a == "--skip-programs") programs = false;
    else {
      std::fprintf(stderr, "usage: mqtt_publish [--seconds N] [--instruments N] [--skip-programs]\n");
      return 2;
    }
  }
  testing_support::TempDir tmp;
  testing_support::MqttBroker broker(tmp.path() / "broker");
  perSecondTimes<Halden4>(broker, "the module without widgets (grid, chart, alarm, meter)", true);
  perSecondTimes<Halden4Window>(broker, "the module with its window (the message, then the repaint)", false);
  if (!programs) return 0;
  std::printf("\nthe hub with %d simulated Halden 4s and their module programs, %d s measured after 10 s:\n", instruments,
              seconds);
  std::printf("  publishing modules | hub CPU %% | modules CPU %% (each) | broker CPU %% |\n");
  if (!programsRun(instruments, seconds, nullptr) || !programsRun(instruments, seconds, &broker)) {
    std::fprintf(stderr, "the programs did not come up\n");
    return 1;
  }
  return 0;
}
