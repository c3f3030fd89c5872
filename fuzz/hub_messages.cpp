// The hub with one instrument in memory, taking any messages a module may send it and any
// readings an instrument may report, in any order.

#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>

#include "hub/hub.h"
#include "models/instrument_model.h"
#include "platform/fd_watcher.h"
#include "sim/feature_record.h"
#include "sim/reports.h"
#include "tests/hid/memory_device.h"

namespace {

// Shows nothing and answers every question yes, so no run blocks on a dialog.
struct QuietDialogs : platform::Dialogs {
  void message(const QString&, const QString&, Icon) override {}
  bool ask(const QString&, const QString&, Icon) override { return true; }
};

// The hub waits through this pump: each call runs the watcher's ready handlers without blocking
// and ignores the requested duration, so a run never really sleeps.
struct LoopPump : hub::EventPump {
  explicit LoopPump(platform::PollFdWatcher& w) : watcher(w) {}
  void processPending() override {
    // Repeats until a pass handles nothing, so work that handlers queue is handled too.
    while (watcher.runOnce(0) > 0) {
    }
  }
  void sleep(int) override { processPending(); }
  void wait(int) override { processPending(); }
  platform::PollFdWatcher& watcher;
};

// Starts no program and returns a default Status.
struct NoStarter : hub::ProgramStarter {
  platform::Status start(const std::filesystem::path&, const std::string&) override { return {}; }
};

// Created once per process through the static local and shared by every run; an abort here stops
// the fuzzer, since no run could use the link without it.
const std::filesystem::path& linkDir() {
  static const std::filesystem::path dir = [] {
    char name[] = "/tmp/vantor-fuzz-hub-XXXXXX";
    if (!::mkdtemp(name)) std::abort();
    const std::filesystem::path d = std::filesystem::path(name) / "link";
    if (!platform::link::prepareLinkDir(d)) std::abort();
    return d;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  // Count-rate, two-channel, data-logging and unknown models take different paths.
  static const int kTypes[] = {1, 2, 6, 8, 11, 0, 200};
  const int type = in.PickValueInArray(kTypes);
  auto intf = std::make_shared<testing_support::MemoryInterface>();
  intf->descriptor = sim::instrumentDescriptor();
  // Feature report 0 is a zero byte followed by the model's default record, so the hub begins with
  // a well-formed instrument of the chosen type.
  const auto record = sim::defaultRecord(models::modelFor(type), type, "77", {2024, 1, 31, 12, 0, 0});
  intf->features[0] = {0};
  intf->features[0].insert(intf->features[0].end(), record.begin(), record.end());

  platform::PollFdWatcher watcher;
  platform::link::Link link(linkDir(), watcher);
  std::vector<std::unique_ptr<platform::hid::DeviceSource>> sources;
  sources.push_back(std::make_unique<testing_support::MemorySource>(intf));
  platform::hid::HidAgent agent(watcher, std::move(sources));
  agent.settings.timeoutMs = 0;
  QuietDialogs dialogs;
  LoopPump pump(watcher);
  NoStarter starter;
  hub::Hub hub({agent, link, dialogs, pump, starter, "/nonexistent", [] {},
                [](std::filesystem::path& folder) {
                  // Points the folder at the temporary directory that holds the link directory.
                  folder = linkDir().parent_path();
                  return platform::Status::success();
                }});
  // Start is expected to succeed with this well-formed instrument, so a failure here counts as a
  // finding.
  if (!hub.start()) std::abort();

  while (in.remaining_bytes()) {
    // Each step picks one of four actions until the input is used up, so the fuzzer decides their
    // order.
    switch (in.ConsumeIntegralInRange(0, 3)) {
      case 0: {  // a module's message: counts, blocks, texts and anything else
        // Half the time the kind is in 0 to 4, the other half any 64-bit value.
        const std::uint64_t kind = in.ConsumeBool() ? in.ConsumeIntegralInRange<std::uint64_t>(0, 4)
                                                    : in.ConsumeIntegral<std::uint64_t>();
        const auto payload = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 300));
        hub.receive({kind, 0, payload});
        break;
      }
      case 1: {  // a reading, with the report ID byte the instrument does not use
        auto report = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 20));
        report.insert(report.begin(), 0);
        intf->inputs.push_back(std::move(report));
        hub.readInputReports();
        break;
      }
      case 2: {  // the instrument's record changes under the hub
        // Up to 65 bytes, possibly empty; the first byte is forced to 0, matching the leading byte
        // of the record set above.
        auto bytes = in.ConsumeBytes<std::uint8_t>(65);
        if (!bytes.empty()) bytes[0] = 0;
        intf->features[0] = std::move(bytes);
        break;
      }
      case 3: hub.pollInstruments(); break;
    }
  }
  // Every run ends through farewell, which takes whatever state the inputs left behind.
  hub.farewell();
  return 0;
}
