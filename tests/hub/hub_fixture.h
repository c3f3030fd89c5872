#pragma once
// A hub on a simulated bus, driven in-process: the simulator on its own thread, the hub's
// agent and link on a poll loop, module windows registered on the hub's own link so that the
// hub's synchronous sends reach them, and seams that record dialogs, beeps and starts.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "hub/hub.h"
#include "platform/hid/sim_bus_source.h"
#include "sim/sim_thread.h"
#include "tests/support/temp_dir.h"

namespace hubtest {

struct Received {
  std::uint64_t kind;
  std::vector<std::uint8_t> payload;
  std::string text() const { return std::string(payload.begin(), payload.end()).c_str(); }
  std::uint32_t count() const {
    return payload.size() < 4 ? 0 : payload[0] | payload[1] << 8 | payload[2] << 16 | static_cast<std::uint32_t>(payload[3]) << 24;
  }
};

class RecordingDialogs : public platform::Dialogs {
 public:
  void message(const QString& title, const QString& text, Icon) override { shown.push_back((title + ": " + text).toStdString()); }
  bool ask(const QString& title, const QString& text, Icon icon) override {
    message(title, text, icon);
    return answer;
  }
  std::vector<std::string> shown;
  bool answer = true;
};

class LoopPump : public hub::EventPump {
 public:
  explicit LoopPump(platform::PollFdWatcher& w) : w_(w) {}
  void processPending() override {
    while (w_.runOnce(0) > 0) {
    }
  }
  // A wait handles nothing; what happened meanwhile is handled by the next processPending.
  void sleep(int) override {
    if (auto once = std::exchange(duringSleep, nullptr)) once();
  }
  // A wait that handles everything: what the test lets happen meanwhile (a simulated
  // second, a polling tick standing for the timer), then what is pending. No real time.
  void wait(int ms) override {
    waitedMs += ms;
    ++waits;
    if (duringWait) duringWait();
    processPending();
  }
  // Runs once inside the next pause: a device event or message arriving mid-operation.
  std::function<void()> duringSleep;
  std::function<void()> duringWait;
  long waitedMs = 0;
  long waits = 0;

 private:
  platform::PollFdWatcher& w_;
};

class RecordingStarter : public hub::ProgramStarter {
 public:
  platform::Status start(const std::filesystem::path& program, const std::string& parameter) override {
    if (onStart) onStart();
    starts.push_back(program.filename().string() + " " + parameter);
    folders.push_back(program.parent_path());
    return platform::Status::success();
  }
  std::vector<std::string> starts;
  std::vector<std::filesystem::path> folders;
  std::function<void()> onStart;
};

class HubOnBus : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::link::prepareLinkDir(linkDir).ok());
    sim::SimOptions o;
    o.bus = (tmp.path() / "bus").string();
    simulator = std::make_unique<sim::SimThread>(o);
    ASSERT_TRUE(simulator->started().ok());
    link = std::make_unique<platform::link::Link>(linkDir, watcher);
  }
  void TearDown() override {
    if (hubPtr) hubPtr->farewell();
  }

  std::string sim(const std::string& line) { return simulator->control(line); }

  // The hub, not started yet; `withPump` replaces the test's own pump.
  hub::Hub& makeHub(hub::EventPump* withPump = nullptr) {
    std::vector<std::unique_ptr<platform::hid::DeviceSource>> sources;
    sources.push_back(std::make_unique<platform::hid::SimBusSource>((tmp.path() / "bus").string()));
    agent = std::make_unique<platform::hid::HidAgent>(watcher, std::move(sources));
    // Time on the bus moves only when a test says so: a read must not wait long for it.
    agent->settings.timeoutMs = 100;
    hub::HubContext ctx{*agent, *link, dialogs, withPump ? *withPump : pump, starter, programFolder, [this] { ++beeps; }};
    ctx.dataFolder = [this](std::filesystem::path& folder) {
      folder = dataFolder;
      std::error_code ec;
      std::filesystem::create_directories(folder, ec);
      return std::filesystem::is_directory(folder)
                 ? platform::Status::success()
                 : platform::Status::fail(platform::Fault::NotFound, folder.string());
    };
    hubPtr = std::make_unique<hub::Hub>(std::move(ctx));
    return *hubPtr;
  }
  hub::Hub& startHub(hub::EventPump* withPump = nullptr) {
    makeHub(withPump);
    EXPECT_TRUE(hubPtr->start().ok());
    return *hubPtr;
  }

  // A module window on the hub's link, recording what the hub sends it.
  void openModule(const std::string& cls, const std::string& caption) {
    platform::link::WindowId id = 0;
    auto& inbox = modules[caption];
    ASSERT_TRUE(link->registerWindow(cls, caption,
                                     [&inbox](const platform::link::Message& m) -> std::int64_t {
                                       inbox.push_back({m.dwData, {m.payload.begin(), m.payload.end()}});
                                       return 0;
                                     },
                                     &id)
                    .ok());
    moduleIds[caption] = id;
  }
  void closeModule(const std::string& caption) { link->unregisterWindow(moduleIds[caption]); }

  // A module's send to the hub window.
  void moduleSends(std::uint64_t kind, std::vector<std::uint8_t> payload) {
    auto hub = link->findClass("TVantorUSB");
    ASSERT_TRUE(hub);
    ASSERT_TRUE(link->send(*hub, kind, payload, 0).ok());
  }
  void moduleSendsText(const std::string& text) {
    std::vector<std::uint8_t> p(text.begin(), text.end());
    p.push_back(0);
    moduleSends(3, p);
  }
  // The same, giving back what the hub answered.
  std::int64_t moduleAsks(const std::string& text) {
    std::vector<std::uint8_t> p(text.begin(), text.end());
    p.push_back(0);
    std::int64_t result = -1;
    auto hub = link->findClass("TVantorUSB");
    EXPECT_TRUE(hub);
    if (hub) {
      EXPECT_TRUE(link->send(*hub, 3, p, 0, &result).ok());
    }
    return result;
  }

  // Lets hot-plug events arrive until `done`.
  bool pumpUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); ++i) watcher.runOnce(10);
    return done();
  }
  // One simulated second, then polling until each instrument's new reading is taken in.
  void second() {
    simulator->call([](sim::Simulator& s) {
      s.advanceSeconds(1);
      return 0;
    });
    for (int i = 0; i < 3; ++i) hubPtr->pollInstruments();
  }
  // The instrument sends its current report again, as it does between readings.
  void repeatReports() {
    simulator->call([](sim::Simulator& s) {
      s.repeatReports();
      return 0;
    });
  }
  int keepalives(const std::string& serial) {
    const auto st = sim("state " + serial);
    return std::stoi(st.substr(st.find("keepalives=") + 11));
  }
  std::vector<std::string> commands(const std::string& serial) {
    std::string reply = sim("commands " + serial);
    std::vector<std::string> out;
    std::istringstream in(reply);
    std::string word;
    in >> word >> word;  // "commands SERIAL"
    while (in >> word) out.push_back(word);
    return out;
  }
  std::string lastLog() const { return hubPtr->display.log.empty() ? "" : hubPtr->display.log.back(); }
  bool logged(const std::string& line) const {
    for (const auto& l : hubPtr->display.log)
      if (l == line) return true;
    return false;
  }

  testing_support::TempDir tmp;
  std::filesystem::path linkDir = tmp.path() / "link";
  std::filesystem::path programFolder = tmp.path() / "programs";
  std::filesystem::path dataFolder = tmp.path() / "Documents" / "Vantor USB Data";
  platform::PollFdWatcher watcher;
  std::unique_ptr<sim::SimThread> simulator;
  std::unique_ptr<platform::link::Link> link;
  std::unique_ptr<platform::hid::HidAgent> agent;
  RecordingDialogs dialogs;
  LoopPump pump{watcher};
  RecordingStarter starter;
  int beeps = 0;
  std::unique_ptr<hub::Hub> hubPtr;
  std::map<std::string, std::vector<Received>> modules;
  std::map<std::string, platform::link::WindowId> moduleIds;
};

}  // namespace hubtest
