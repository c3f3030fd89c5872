// The Halden4 program end to end: the real process driven through the link by a test acting
// as the hub; a module's write-back crossing the real link to a hub in another process; and
// the simulator, the real hub and the Halden4 program it starts.

#include <QCheckBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "modules/countrate/ui/cal_panel.h"
#include "modules/framework/core/desktop_hub_link.h"
#include "modules/framework/core/traffic_trace.h"
#include "modules/framework/ui/module_assembly.h"
#include "platform/link/link.h"
#include "platform/qt_fd_watcher.h"
#include "tests/modules/desktop_fixture.h"
#include "tests/modules/module_fakes.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

using namespace module_testing;
using Clock = std::chrono::steady_clock;

namespace {

std::string hex(std::span<const std::uint8_t> bytes) {
  // The trace's own format, so that expectations read like the trace.
  const std::string line = modules::framework::traceLine("", "", 0, bytes, std::nullopt);
  return line.substr(line.find(':', 2) + 1);
}

// The running processes of `exe` whose environment holds `entry`: the modules a hub started
// for this test, which are not the test's children.
std::vector<pid_t> processesOf(const fs::path& exe, const std::string& entry) {
  std::vector<pid_t> found;
  std::error_code ec;
  const fs::path target = fs::canonical(exe, ec);
  for (const auto& d : fs::directory_iterator("/proc", ec)) {
    const std::string name = d.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (fs::read_symlink(d.path() / "exe", ec) != target || ec) continue;
    std::ifstream environ(d.path() / "environ", std::ios::binary);
    for (std::string var; std::getline(environ, var, '\0');)
      if (var == entry) found.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return found;
}

struct Received {
  Clock::time_point at;
  std::uint64_t dwData;
  std::vector<std::uint8_t> payload;
  bool isText(const std::string& t) const { return dwData == 3 && payload == textPayload(t); }
};

// The test is the hub.
class Halden4WithOutsideHub : public Desktop {
 protected:
  void SetUp() override {
    Desktop::SetUp();
    ASSERT_TRUE(link->registerWindow("TVantorUSB", "Vantor USB",
                                     [this](const Message& m) -> std::int64_t {
                                       got.push_back({Clock::now(), m.dwData, {m.payload.begin(), m.payload.end()}});
                                       if (onMessage) onMessage(got.back());
                                       return 0;
                                     },
                                     &hubWindow)
                    .ok());
  }
  std::size_t bumps() const {
    return std::count_if(got.begin(), got.end(), [](const Received& r) { return r.isText("bump!"); });
  }
  std::optional<std::int64_t> toModule(std::uint64_t dwData, std::span<const std::uint8_t> payload) {
    auto module = link->find("TfrmHalden4", "Halden 4 #77 ");
    std::int64_t result = -1;
    if (!module || !link->send(*module, dwData, payload, hubWindow, &result).ok()) return std::nullopt;
    return result;
  }
  std::optional<std::int64_t> count(int c, std::uint64_t dwData = 0) { return toModule(dwData, countPayload(c + 1)); }
  // Counts every half second (the instrument keeps the link alive) until `done`.
  bool countUntil(const std::function<bool()>& done, int ms = 10000) {
    for (auto end = Clock::now() + std::chrono::milliseconds(ms); !done() && Clock::now() < end;) {
      count(5);
      pumpUntil(done, 500);
    }
    return done();
  }

  platform::link::WindowId hubWindow = 0;
  std::vector<Received> got;
  std::function<void(const Received&)> onMessage;
};

}  // namespace

TEST_F(Halden4WithOutsideHub, BumpsUntilABlockArrivesThenProcessesCounts) {
  auto module = startHalden4({"Halden", "4", "#77"});
  ASSERT_TRUE(pumpUntil([&] { return link->find("TfrmHalden4", "Halden 4 #77 ").has_value(); })) << module->err();

  // No counts: "bump!" at the first two ticks, and the third finds the signal lost.
  ASSERT_TRUE(pumpUntil([&] { return bumps() == 2; })) << module->err();
  pumpFor(2500);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got[0].isText("bump!") && got[1].isText("bump!"));
  EXPECT_GE(got[1].at - got[0].at, std::chrono::milliseconds(500));  // one a second, not more often

  // The first count only clears the lost signal; with counts coming, bumps come again, and
  // the hub answers one with the block from inside the module's send.
  EXPECT_EQ(count(10), 0);
  const ConfigBlock block = halden4Block("77", "1600", 10000);
  std::optional<std::int64_t> blockResult;
  onMessage = [&](const Received& r) {
    if (r.isText("bump!") && !blockResult) blockResult = toModule(1, block);
  };
  ASSERT_TRUE(countUntil([&] { return blockResult.has_value(); })) << module->err();
  EXPECT_EQ(blockResult, 1);
  const std::size_t bumpsBefore = bumps();
  countUntil([] { return false; }, 2500);
  EXPECT_EQ(bumps(), bumpsBefore);

  // Counts are taken as seconds now; kinds by their low byte; no count, short blocks refused.
  EXPECT_EQ(count(10), 1);
  EXPECT_EQ(count(10, 256), 1);
  EXPECT_EQ(count(10, 2), 0);
  EXPECT_EQ(toModule(0, countPayload(0)), 0);
  EXPECT_EQ(toModule(1, std::span(block).first(100)), 0);
  EXPECT_EQ(toModule(3, textPayload("EXIT")), 1);  // a count-rate module keeps running
  EXPECT_TRUE(module->running());

  const std::string err = module->err();
  EXPECT_NE(err.find("Halden4: in kind 1, 200 bytes -> 1:" + hex(block)), std::string::npos) << err;
  EXPECT_NE(err.find("Halden4: in kind 0, 4 bytes -> 1: 0b 00 00 00"), std::string::npos) << err;
  EXPECT_NE(err.find("dialog: Hal4 #77: HandleCopyDataArray error"), std::string::npos) << err;
  // No write-back was asked for: the module sent nothing but "bump!".
  EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](const Received& r) { return r.isText("bump!"); }));

  module->terminate();
  EXPECT_EQ(module->wait(10000), 0) << module->err();
  EXPECT_FALSE(link->find("TfrmHalden4", "Halden 4 #77 "));
}

namespace {


}  // namespace

// Preferences set up beforehand; every autosaved row and point matches the counts sent and
// the rates they imply; the preference file written at close holds every key.
TEST_F(Halden4WithOutsideHub, AutosavesWhatItWasSentAndWritesItsPreferencesAtClose) {
  const fs::path ini = home / "config" / "vantor-usb" / "Halden4.ini";
  fs::create_directories(ini.parent_path());
  std::ofstream(ini) << "[Preferences]\nAveragingTime=0\nIntervalSec=2\nAutoSaveGridDatapoints=5\n"
                        "AutoSaveChart=1\nAutoSaveChartMin=1\nGridOpt1=1\nGridOpt2=4\n";
  auto module = startHalden4({"Halden", "4", "#77"});
  ASSERT_TRUE(pumpUntil([&] { return link->find("TfrmHalden4", "Halden 4 #77 ").has_value(); })) << module->err();
  std::optional<std::int64_t> blockResult;
  onMessage = [&](const Received& r) {
    if (r.isText("bump!") && !blockResult) blockResult = toModule(1, halden4Block("77", "1600"));
  };
  ASSERT_TRUE(countUntil([&] { return blockResult.has_value(); })) << module->err();

  // N = 1 and a factor of 16 cps per mR/h: second i's rates follow from its count i alone.
  // Paced, so that the autosaves fall into several clock seconds and get names of their own.
  const int sent = 130;
  for (int c = 1; c <= sent; ++c) {
    ASSERT_EQ(count(c), 1) << c;
    pumpFor(60);
  }
  module->terminate();
  ASSERT_EQ(module->wait(10000), 0) << module->err();
  EXPECT_EQ(module->err().find("dialog:"), std::string::npos) << module->err();

  const fs::path data = home / "Documents" / "Vantor USB Data";
  // Grid: a row every 2 seconds (counts of both, then cpm and µSv/h), saved from 5 rows on;
  // a save whose name was taken in that clock second went out with the next one.
  std::vector<std::vector<std::string>> rows;
  for (const auto& f : ::testing_support::filesStartingWith(data, "Grid ")) {
    const auto r = records(f);
    EXPECT_GE(r.size(), 5u) << f;
    rows.insert(rows.end(), r.begin(), r.end());
  }
  ASSERT_GE(rows.size(), 40u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int second = static_cast<int>(2 * i + 2);
    ASSERT_EQ(rows[i].size(), 4u) << i;
    EXPECT_EQ(rows[i][1], std::to_string(second - 1 + second)) << i;
    EXPECT_DOUBLE_EQ(leadingNumber(rows[i][2]), 60.0 * second) << i;
    EXPECT_TRUE(rows[i][2].ends_with(" cpm"));
    EXPECT_NEAR(leadingNumber(rows[i][3]), second / 16.0 * 10, 0.0501) << i;  // one decimal
    EXPECT_TRUE(rows[i][3].ends_with(" \xB5Sv/h")) << rows[i][3];
  }
  // Chart: every second once, in order, saved from 60 points on.
  std::vector<std::vector<std::string>> points;
  for (const auto& f : ::testing_support::filesStartingWith(data, "Chart ")) {
    const auto r = records(f);
    EXPECT_GE(r.size(), 60u) << f;
    points.insert(points.end(), r.begin(), r.end());
  }
  ASSERT_GE(points.size(), 120u);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double c = static_cast<double>(i + 1);
    ASSERT_EQ(points[i].size(), 8u) << i;
    const double expected[] = {c, c, 60 * c, c / 16 * 1000, c / 16, c / 16 * 10, 1};
    for (int f = 0; f < 7; ++f) EXPECT_NEAR(std::stod(points[i][f + 1]), expected[f], 1e-9 * (1 + expected[f])) << i;
  }

  std::ifstream written(ini, std::ios::binary);
  std::stringstream text;
  text << written.rdbuf();
  for (const char* key : {"AveragingTime=0", "Units=1", "AutoRange=1", "Range=0", "Alarm=0", "ScaleMax=100",
                          "AlarmUnits=0", "Latch=0", "Scroll=0", "ScrollWidth=2", "GridOpt1=1", "GridOpt2=4",
                          "IntervalSec=2", "AutoSaveGridDatapoints=5", "AutoSaveChartMin=1", "WriteToGrid=1",
                          "AutoSaveChart=1", "AutoSaveGrid=1", "AudibleAlarm=1", "ShowGrid=1", "WindowState=0"})
    EXPECT_NE(text.str().find(std::string(key) + "\r\n"), std::string::npos) << key << "\n" << text.str();
}

TEST_F(Halden4WithOutsideHub, QuitsAtOnceUnlessTheCaptionIsAHalden4s) {
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"Halden", "4EC", "#123"}}) {
    auto module = startHalden4(args);
    EXPECT_EQ(module->wait(10000), 0);
    EXPECT_EQ(module->err().find("dialog:"), std::string::npos) << module->err();
    // The hub starts every model's program alike: another model's caption is no mistake.
    if (!args.empty()) EXPECT_EQ(module->err(), "");
  }
  EXPECT_FALSE(link->findClass("TfrmHalden4"));
  EXPECT_TRUE(got.empty());
}

// The module in this process, with its window and calibration panel offscreen; the hub in a
// child process records what crosses the link.
TEST_F(Desktop, CalibrationWriteBackCrossesTheLinkWithTheBlockBytes) {
  const ConfigBlock arrived = halden4Block("77", "1600", 10000);
  const fs::path record = tmp.path() / "hub-record.txt";
  testing_support::Signal ready;
  testing_support::ChildProcess hub([&] {
    platform::PollFdWatcher w;
    Link l(linkDir, w);
    platform::link::WindowId id = 0;
    std::ofstream out(record);
    bool blockSeen = false;
    auto registered = l.registerWindow(
        "TVantorUSB", "Vantor USB",
        [&](const Message& m) -> std::int64_t {
          out << m.dwData << hex(m.payload) << '\n' << std::flush;
          if (m.dwData == 3 && std::string(m.payload.begin(), m.payload.end()) == std::string("bump!\0", 6))
            if (auto module = l.find("TfrmHalden4", "Halden 4 #77 ")) l.send(*module, 1, arrived, id);
          blockSeen = blockSeen || m.dwData == 1;
          return 0;
        },
        &id);
    if (!registered) return 2;
    ready.raise();
    for (auto end = Clock::now() + std::chrono::seconds(20); !blockSeen && Clock::now() < end;) w.runOnce(20);
    return blockSeen ? 0 : 3;
  });
  ASSERT_TRUE(ready.wait());

  platform::QtFdWatcher qtWatcher;
  Link moduleLink(linkDir, qtWatcher);
  modules::framework::DesktopHubLink hubLink(moduleLink);
  auto profile = modules::countrate::halden4Profile("1.1.2.0");
  FakeClock clock;
  RecordingDialogs dialogs;
  modules::framework::ModuleAssembly assembly(profile, modules::countrate::addCalPanel, hubLink, clock, dialogs);
  auto& module = assembly.module();
  ASSERT_TRUE(hubLink
                  .open("TfrmHalden4", "Halden 4 #77 ",
                        [&](const Message& m) { return module.takeMessage(m.dwData, m.payload); })
                  .ok());

  module.watchdogTick();  // "bump!", answered with the block inside the send
  ASSERT_TRUE(module.configReceived());
  EXPECT_EQ(module.applicationTitle(), "Hal4 #77");

  module.setDisplayUnit(modules::framework::kMicroSvh);
  module.familyPart()->showPanel();
  auto* panel = assembly.window().findChild<QDialog*>("frmCal");
  ASSERT_NE(panel, nullptr);
  panel->findChild<QLineEdit*>("edtDeadTime")->setText("3E-5");
  panel->findChild<QCheckBox*>("chkUpdateDT")->setChecked(true);
  panel->findChild<QDoubleSpinBox*>("numedtCalFactor")->setValue(1.15);
  panel->findChild<QCheckBox*>("chkUpdateCalFactor")->setChecked(true);
  QTest::mouseClick(panel->findChild<QPushButton*>("btnUpdate"), Qt::LeftButton);

  EXPECT_EQ(hub.wait(), 0);
  EXPECT_TRUE(dialogs.texts.isEmpty()) << dialogs.texts.join("; ").toStdString();
  std::ifstream in(record);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ConfigBlock expected = arrived;
  expected[21] = '0', expected[22] = '1', expected[23] = '1', expected[24] = '5';
  expected[25] = 0x82, expected[26] = 0x35;  // 33333
  expected[183] = 4;                          // µSv/h
  EXPECT_EQ(lines, (std::vector<std::string>{"3" + hex(textPayload("bump!")), "3" + hex(textPayload("77")),
                                             "1" + hex(expected)}));
}

// Simulator, hub and the Halden4 program the hub starts, as on a user's desktop.
TEST_F(Desktop, HubStartsHalden4WhichTakesItsBlockAndProcessesCounts) {
  Program simulator(fs::path(VANTOR_BIN_DIR) / "vantor-sim", {"--bus", bus.string(), "--second-ms", "250"}, env,
                    tmp.path());
  simulator.write("plug 1 77 cps=25");
  ASSERT_TRUE(simulator.waitFor("ok plugged 77", 5000)) << simulator.err();
  Program hub(fs::path(VANTOR_BIN_DIR) / "VantorUSB", {"--sim-bus", bus.string(), "--verbose"}, env, tmp.path());

  ASSERT_TRUE(pumpUntil([&] { return link->find("TfrmHalden4", "Halden 4 #77 ").has_value(); }, 20000)) << hub.err();
  // The module's trace goes to the standard error it inherited from the hub.
  const std::string blockLine = "Halden4: in kind 1, 200 bytes -> 1: 01 37 37 00";
  auto processed = [&] {
    const std::string err = hub.err();
    const auto at = err.find(blockLine);
    if (at == std::string::npos) return 0;
    int n = 0;
    for (auto p = err.find("Halden4: in kind 0, 4 bytes -> 1:", at); p != std::string::npos;
         p = err.find("Halden4: in kind 0, 4 bytes -> 1:", p + 1))
      ++n;
    return n;
  };
  ASSERT_TRUE(pumpUntil([&] { return processed() >= 5; }, 20000)) << hub.err();
  // Polling starts before the module is started, so a reading may come before its window
  // does; once the module holds its block, every relay finds it.
  {
    const std::string err = hub.err();
    EXPECT_EQ(err.find("no H4...", err.find(blockLine)), std::string::npos) << err;
  }

  // The hub's end tells the module, which goes on running until its user closes it.
  hub.terminate();
  EXPECT_EQ(hub.wait(10000), 0) << hub.err();
  EXPECT_NE(hub.err().find("Halden4: in kind 3, 5 bytes -> 1: 45 58 49 54 00"), std::string::npos) << hub.err();
  pumpFor(500);
  auto module = link->find("TfrmHalden4", "Halden 4 #77 ");
  ASSERT_TRUE(module);
  // Closed the normal way, as its user would: the window, and its end of the link, go.
  const auto started = processesOf(fs::path(VANTOR_BIN_DIR) / "Halden4", "XDG_RUNTIME_DIR=" + run.string());
  ASSERT_EQ(started.size(), 1u);
  ::kill(started.front(), SIGTERM);
  EXPECT_TRUE(pumpUntil([&] { return !link->find("TfrmHalden4", "Halden 4 #77 "); }));
  simulator.write("quit");
  EXPECT_TRUE(simulator.waitFor("ok bye", 5000));
}

// Each second's rate in the grid: Halden4EC's from its counts, Pallas's averaged over the time
// block byte 182 names (not its preference file), Ostrel's from dead-time corrected counts.
TEST_F(ProgramWithOutsideHub, CountRateProgramsAutosaveTheRatesTheirModelsRecord) {
  const std::vector<int> counts = {1000, 2000, 1000, 5000, 1000, 2000, 1000, 5000, 1000};
  const auto sendCounts = [&](const Send& send) {
    for (int c : counts) {
      EXPECT_EQ(send(0, countPayload(static_cast<std::uint32_t>(c) + 1)), 1) << c;
      pumpFor(300);  // four rows per autosave take over a second: each save gets a name of its own
    }
  };
  {
    const ProgramRun r = runProgram("Halden4EC", "TfrmHalden4EC", "Halden 4EC #3 ", {"Halden", "4EC", "#3"},
                                    kGridEverySecond, halden4Block("3", "1600"), sendCounts);
    ASSERT_EQ(r.rows.size(), 8u) << r.err;
    for (std::size_t i = 0; i < r.rows.size(); ++i) {
      EXPECT_EQ(r.rows[i][1], std::to_string(counts[i])) << i;
      EXPECT_DOUBLE_EQ(leadingNumber(r.rows[i][2]), 60.0 * counts[i]) << i;
    }
    EXPECT_NE(r.ini.find("AveragingTime=0\r\n"), std::string::npos);
  }
  {
    ConfigBlock b = halden4Block("4", "0900");
    b[0] = 4, b[182] = 2, b[183] = 1;
    const ProgramRun r = runProgram("Pallas", "TfrmPallas", "Pallas #4 ", {"Pallas", "#4"}, kGridEverySecond, b, sendCounts);
    ASSERT_EQ(r.rows.size(), 8u) << r.err;
    for (std::size_t i = 1; i < r.rows.size(); ++i)
      EXPECT_DOUBLE_EQ(leadingNumber(r.rows[i][2]), 30.0 * (counts[i] + counts[i - 1])) << i;
    // Neither kept nor written: the two keys stay as the file had them.
    EXPECT_NE(r.ini.find("AveragingTime=0\r\nUnits=0\r\n"), std::string::npos) << r.ini;
  }
  {
    ConfigBlock b = halden4Block("7", "3000", 10000);  // 100 us
    b[0] = 7;
    const ProgramRun r = runProgram("Ostrel", "TfrmOstrel", "Ostrel Adapter #7 ", {"Ostrel", "Adapter", "#7"},
                                    std::string(kGridEverySecond) + "DTC=1\r\n", b, sendCounts);
    ASSERT_EQ(r.rows.size(), 8u) << r.err;
    const std::map<int, int> corrected = {{1000, 1111}, {2000, 2500}, {5000, 10000}};
    for (std::size_t i = 0; i < r.rows.size(); ++i) {
      EXPECT_EQ(r.rows[i][1], std::to_string(corrected.at(counts[i]))) << i;
      EXPECT_DOUBLE_EQ(leadingNumber(r.rows[i][2]), 60.0 * corrected.at(counts[i])) << i;
    }
    EXPECT_NE(r.ini.find("DTC=1\r\n"), std::string::npos) << r.ini;
  }
}

// The hub starts Pallas and Ostrel from its own folder; Ostrel's counts of 400 a second need
// both bytes and arrive whole.
TEST_F(Desktop, HubStartsPallasAndOstrelWhichProcessTheirCounts) {
  Program simulator(fs::path(VANTOR_BIN_DIR) / "vantor-sim", {"--bus", bus.string(), "--second-ms", "250"}, env,
                    tmp.path());
  simulator.write("plug 4 41 cps=30");
  ASSERT_TRUE(simulator.waitFor("ok plugged 41", 5000)) << simulator.err();
  simulator.write("plug 7 71 cps=400");
  ASSERT_TRUE(simulator.waitFor("ok plugged 71", 5000)) << simulator.err();
  Program hub(fs::path(VANTOR_BIN_DIR) / "VantorUSB", {"--sim-bus", bus.string(), "--verbose"}, env, tmp.path());

  auto processed = [&](const std::string& program, bool twoBytes) {
    const std::string err = hub.err(), line = program + ": in kind 0, 4 bytes -> 1: ";
    int n = 0;
    for (auto p = err.find(line); p != std::string::npos; p = err.find(line, p + 1))
      n += !twoBytes || err.compare(p + line.size() + 3, 2, "00") != 0;
    return n;
  };
  ASSERT_TRUE(pumpUntil([&] { return processed("Pallas", false) >= 3 && processed("Ostrel", true) >= 3; }, 30000))
      << hub.err();
  EXPECT_TRUE(link->find("TfrmPallas", "Pallas #41 "));
  EXPECT_TRUE(link->find("TfrmOstrel", "Ostrel Adapter #71 "));
  EXPECT_EQ(hub.err().find("Cannot start"), std::string::npos) << hub.err();

  hub.terminate();
  EXPECT_EQ(hub.wait(10000), 0) << hub.err();
  for (const char* program : {"Pallas", "Ostrel"})
    for (pid_t pid : processesOf(fs::path(VANTOR_BIN_DIR) / program, "XDG_RUNTIME_DIR=" + run.string()))
      ::kill(pid, SIGTERM);
  EXPECT_TRUE(pumpUntil([&] { return !link->findClass("TfrmPallas") && !link->findClass("TfrmOstrel"); }));
  simulator.write("quit");
  EXPECT_TRUE(simulator.waitFor("ok bye", 5000));
}
