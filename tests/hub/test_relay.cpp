// Polling and relay of readings, and the module launcher.

#include <algorithm>
#include <atomic>
#include <unistd.h>
#include <fstream>
#include <thread>

#include "hub/qt_services.h"
#include "models/instrument_model.h"
#include "tests/hub/hub_fixture.h"

using namespace hubtest;

// Each reading reaches the module as a four-byte count one higher than the instrument's: 57
// becomes 58, 0 becomes 1, and 65534 becomes 65535. The type-2 instrument has no module window;
// its reading is only put in the grid.
TEST_F(HubOnBus, CountRateReadingIsRelayedPlusOne) {
  ASSERT_EQ(sim("plug 1 77 counts=57,0,65534"), "ok plugged 77");
  ASSERT_EQ(sim("plug 2 5 counts=9"), "ok plugged 5");
  hub::Hub& hub = startHub();
  openModule("TfrmHalden4", "Halden 4 #77 ");
  second();
  auto& inbox = modules["Halden 4 #77 "];
  ASSERT_EQ(inbox.size(), 1u);
  EXPECT_EQ(inbox[0].kind, 0u);
  EXPECT_EQ(inbox[0].payload, (std::vector<std::uint8_t>{58, 0, 0, 0}));
  const auto& col = hub.display.grid[0];
  EXPECT_EQ(col[0], "wCPSa = 57");
  EXPECT_EQ(col[8], "77");
  EXPECT_EQ(col[9], "0");
  // Grid column 8 holds the serial and column 10 the type code: "1" here and "2" for the second
  // instrument.
  EXPECT_EQ(col[10], "1");
  // The Fendril is shown and not relayed.
  EXPECT_EQ(hub.display.grid[1][0], "wCPSa = 9");
  EXPECT_EQ(hub.display.grid[1][10], "2");
  second();
  second();
  ASSERT_EQ(inbox.size(), 3u);
  // count() reads the payload back as a number, so this checks the plus one on the later readings.
  EXPECT_EQ(inbox[1].count(), 1u);
  EXPECT_EQ(inbox[2].count(), 65535u);
}

// 65541 is relayed as 65542, followed by a kind-3 "DISP..." text ending in the unit name. Only the
// Zephor's relayed count is logged; the Nimbrel's count of 4 is not.
TEST_F(HubOnBus, DataLoggingReadingRelaysCountAndDisplay) {
  ASSERT_EQ(sim("plug 8 512 counts=65541"), "ok plugged 512");
  ASSERT_EQ(sim("plug 6 1201 counts=3"), "ok plugged 1201");
  hub::Hub& hub = startHub();
  openModule("TfrmZephor", "Zephor #512 ");
  openModule("TfrmNimb200", "Nimbrel 200 #1201 ");
  // Both instruments are attached before the start, so the test looks up which device number the
  // Zephor got.
  const int z = hub.serialOf(0) == "512" ? 0 : 1;
  // The Zephor shows its readings in mR/h (unit code 23).
  hub.instrument(z)->block[23] = 23;
  // writeRecord is called after editing byte 23, the unit code, so that the next reading uses it.
  hub.instrument(z)->writeRecord();
  second();
  auto& zephor = modules["Zephor #512 "];
  ASSERT_EQ(zephor.size(), 2u);
  EXPECT_EQ(zephor[0].count(), 65542u);
  EXPECT_EQ(zephor[1].kind, 3u);
  EXPECT_EQ(zephor[1].text().rfind("DISP", 0), 0u);
  EXPECT_EQ(zephor[1].text().substr(zephor[1].text().find('_')), "_mR/h");
  EXPECT_TRUE(logged("65542"));
  EXPECT_EQ(hub.display.grid[z][0], "CPS = 65541");
  EXPECT_EQ(hub.display.grid[z][4], "Units = mR/h");
  EXPECT_EQ(hub.display.grid[z][8], "512");

  auto& nimbrel = modules["Nimbrel 200 #1201 "];
  ASSERT_EQ(nimbrel.size(), 2u);
  EXPECT_EQ(nimbrel[0].count(), 4u);
  EXPECT_EQ(nimbrel[1].kind, 3u);
  EXPECT_EQ(hub.display.grid[1 - z][0], "CPS = 3");
  EXPECT_FALSE(logged("4"));
}

TEST(UnitNames, ByModel) {
  struct Case { int type, code; const char* name; };
  const Case cases[] = {
      {8, 0, "cpm"},       {6, 1, "cps"},       {8, 2, "uR/h"},      {6, 2, "mR/h"},   {5, 2, "mR/h"},
      {10, 3, "uSv/h"},    {8, 4, "dpm C-14"},  {5, 11, "dpm Alpha"}, {8, 14, "Bq Cs-137"}, {6, 4, "???"},
      {11, 12, "???"},     {8, 20, "TOTAL"},    {8, 23, "mR/h"},     {10, 23, "mR/h"}, {6, 23, "???"},
      {5, 23, "???"},      {8, 21, "???"},      {8, 65535, "???"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(models::unitName(models::modelFor(c.type), c.code), c.name) << c.type << " " << c.code;
}

TEST_F(HubOnBus, KeepAliveEveryThirdTickToEveryInstrument) {
  for (const char* s : {"plug 1 1", "plug 1 2", "plug 8 3"}) sim(s);
  hub::Hub& hub = startHub();
  ASSERT_EQ(hub.deviceCount(), 3);
  // This local version returns the text after "keepalives=" in the state line, 11 being that key's
  // length, so it compares strings rather than numbers.
  auto keepalives = [&](const char* serial) {
    auto st = sim(std::string("state ") + serial);
    return st.substr(st.find("keepalives=") + 11);
  };
  hub.pollInstruments();
  hub.pollInstruments();
  EXPECT_EQ(keepalives("1"), "0");
  hub.pollInstruments();
  for (const char* s : {"1", "2", "3"}) EXPECT_EQ(keepalives(s), "1") << s;
  // The third tick sends the keep-alives and resets the tick count to 0.
  EXPECT_EQ(hub.tickCount(), 0);
  hub.pollPaused = true;
  // While polling is paused, the three ticks send no keep-alive.
  for (int i = 0; i < 3; ++i) hub.pollInstruments();
  EXPECT_EQ(keepalives("1"), "1");
}

// The starts are sorted because the order in which modules are started is not checked. The Nimbrel
// caption is quoted as a whole: the real-start test below shows it arrives as one argument, while
// "Zephor #512" is split into two.
TEST_F(HubOnBus, LaunchParametersAndReopen) {
  ASSERT_EQ(sim("plug 8 512"), "ok plugged 512");
  ASSERT_EQ(sim("plug 6 77"), "ok plugged 77");
  ASSERT_EQ(sim("plug 1 5"), "ok plugged 5");
  hub::Hub& hub = startHub();
  std::sort(starter.starts.begin(), starter.starts.end());
  EXPECT_EQ(starter.starts,
            (std::vector<std::string>{"Halden4 Halden 4 #5", "Nimbrel200 \"Nimbrel 200 #77\"", "Zephor Zephor #512"}));
  EXPECT_TRUE(logged("Opening: Nimbrel 200 #77"));

  // Reopen starts only what is missing, from the types in the grid's last row.
  second();
  starter.starts.clear();
  // The Zephor window is open again, so only the other two modules are missing and get started.
  openModule("TfrmZephor", "Zephor #512 ");
  hub.reopenModuleWindows();
  std::sort(starter.starts.begin(), starter.starts.end());
  EXPECT_EQ(starter.starts, (std::vector<std::string>{"Halden4 Halden 4 #5", "Nimbrel200 \"Nimbrel 200 #77\""}));
}

TEST_F(HubOnBus, ReopenWithOnlyUnknownTypesDoesNothing) {
  ASSERT_EQ(sim("plug 12 1"), "ok plugged 1");
  hub::Hub& hub = startHub();
  second();
  // Type 12 shows "?" in the grid's type column, and the reopen has nothing it can start for it.
  ASSERT_EQ(hub.display.grid[0][10], "?");
  dialogs.shown.clear();
  hub.reopenModuleWindows();
  EXPECT_TRUE(starter.starts.empty());
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(HubOnBus, ModuleProgramsReallyStartWithTheirParameter) {
  // Stand-in module programs that write down how they were started.
  std::filesystem::create_directories(programFolder);
  for (const char* name : {"Zephor", "Nimbrel200"}) {
    const auto path = programFolder / name;
    // The script writes each of its arguments in brackets to "<program>.args", so the way the
    // parameter was split into arguments can be read back.
    std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$0.args\"\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  ASSERT_EQ(sim("plug 8 512"), "ok plugged 512");
  ASSERT_EQ(sim("plug 6 77"), "ok plugged 77");
  std::vector<std::unique_ptr<platform::hid::DeviceSource>> sources;
  sources.push_back(std::make_unique<platform::hid::SimBusSource>((tmp.path() / "bus").string()));
  // The hub is built here, not through startHub, so that it gets the real DetachedStarter that
  // actually runs the programs.
  agent = std::make_unique<platform::hid::HidAgent>(watcher, std::move(sources));
  agent->settings.timeoutMs = 100;
  hub::DetachedStarter real;
  hubPtr = std::make_unique<hub::Hub>(hub::HubContext{*agent, *link, dialogs, pump, real, programFolder, [] {}});
  ASSERT_TRUE(hubPtr->start().ok());

  // read waits up to 300 times 10 ms for the file to appear, then 20 ms more so that the script
  // has finished writing it.
  auto read = [](const std::filesystem::path& p) {
    for (int i = 0; i < 300 && !std::filesystem::exists(p); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(read(programFolder / "Zephor.args"), "[Zephor][#512]");
  EXPECT_EQ(read(programFolder / "Nimbrel200.args"), "[Nimbrel 200 #77]");
}

// A first report that carries the hub's initial stamp 0 looks already seen. It is neither relayed
// nor shown in grid column 7 until the next second brings stamp 1.
TEST_F(HubOnBus, ReportWithTheInitialStampIsDropped) {
  ASSERT_EQ(sim("plug 1 77 counts=5"), "ok plugged 77");
  hub::Hub& hub = startHub();
  openModule("TfrmHalden4", "Halden 4 #77 ");
  // Before its first second the instrument presents time stamp 0, the hub's initial one.
  hub.pollInstruments();
  EXPECT_TRUE(modules["Halden 4 #77 "].empty());
  EXPECT_TRUE(hub.display.grid[0][7].empty());
  second();
  ASSERT_EQ(modules["Halden 4 #77 "].size(), 1u);
  EXPECT_EQ(hub.display.grid[0][7], "bTS = 1");
}

// The instrument keeps repeating its current report between readings. Repeats of the same reading
// add nothing, so counts 5 and 6 arrive once each as 6 and 7.
TEST_F(HubOnBus, EachReadingIsRelayedOnceThoughTheReportRepeats) {
  ASSERT_EQ(sim("plug 1 77 counts=5,6"), "ok plugged 77");
  hub::Hub& hub = startHub();
  openModule("TfrmHalden4", "Halden 4 #77 ");
  auto& inbox = modules["Halden 4 #77 "];
  for (int reading = 1; reading <= 2; ++reading) {
    second();
    for (int i = 0; i < 3; ++i) {
      repeatReports();
      hub.pollInstruments();
    }
    ASSERT_EQ(inbox.size(), static_cast<std::size_t>(reading));
  }
  EXPECT_EQ(inbox[0].count(), 6u);
  EXPECT_EQ(inbox[1].count(), 7u);
}

TEST_F(HubOnBus, ReadingsQueuedWhileTheHubStalledAreAllRelayedInTheNextTick) {
  ASSERT_EQ(sim("plug 1 77 counts=10,11,12,13,14"), "ok plugged 77");
  ASSERT_EQ(sim("plug 1 78 counts=20,21,22,23,24"), "ok plugged 78");
  hub::Hub& hub = startHub();
  openModule("TfrmHalden4", "Halden 4 #77 ");
  openModule("TfrmHalden4", "Halden 4 #78 ");
  // Five simulated seconds without a tick: each instrument's queue holds five readings, the
  // current report repeated every tenth of a second between them.
  simulator->call([](sim::Simulator& s) {
    s.advanceTo(5000);
    return 0;
  });
  hub.pollInstruments();
  // These are the queued counts each plus one, in the order they were read.
  const std::map<std::string, std::vector<std::uint32_t>> expected = {
      {"Halden 4 #77 ", {11, 12, 13, 14, 15}}, {"Halden 4 #78 ", {21, 22, 23, 24, 25}}};
  // Gathers the relayed counts of each module window, keyed by caption.
  auto relayed = [&] {
    std::map<std::string, std::vector<std::uint32_t>> got;
    for (const auto& [caption, inbox] : modules)
      for (const auto& m : inbox) got[caption].push_back(m.count());
    return got;
  };
  EXPECT_EQ(relayed(), expected);
  // The next ticks find only the last reading repeated: nothing is relayed twice.
  repeatReports();
  for (int i = 0; i < 3; ++i) hub.pollInstruments();
  EXPECT_EQ(relayed(), expected);
  second();
  // The next second brings the sixth reading.
  EXPECT_EQ(modules["Halden 4 #77 "].size(), 6u);
}

// After 512 leaves, 77 is renumbered to device 0. Its current reading must still count as already
// relayed, even though device 0 last saw a stamp of the Zephor's.
TEST_F(HubOnBus, MovedInstrumentsReadingIsRelayedOnce) {
  ASSERT_EQ(sim("plug 8 512"), "ok plugged 512");
  hub::Hub& hub = startHub();
  second();
  second();
  // Plugged later, the Halden 4's stamps lag two behind the Zephor's.
  ASSERT_EQ(sim("plug 1 77"), "ok plugged 77");
  ASSERT_TRUE(pumpUntil([&] { return hub.deviceCount() == 2; }));
  openModule("TfrmHalden4", "Halden 4 #77 ");
  second();
  auto& inbox = modules["Halden 4 #77 "];
  ASSERT_EQ(inbox.size(), 1u);

  ASSERT_EQ(sim("unplug 512"), "ok unplugged 512");
  ASSERT_TRUE(pumpUntil([&] { return hub.deviceCount() == 1; }));
  repeatReports();
  for (int i = 0; i < 3; ++i) hub.pollInstruments();
  EXPECT_EQ(inbox.size(), 1u) << "the current reading was relayed again under the new device number";
  second();
  EXPECT_EQ(inbox.size(), 2u);
}

TEST_F(HubOnBus, DisplayValueTakesItsHighWordFromWADCb) {
  ASSERT_EQ(sim("plug 8 512 counts=70000"), "ok plugged 512");
  hub::Hub& hub = startHub();
  openModule("TfrmZephor", "Zephor #512 ");
  // Unit code 20: the display shows the total counts, 70000 = 0x00011170.
  hub.instrument(0)->block[23] = 20;
  hub.instrument(0)->writeRecord();
  second();
  auto& zephor = modules["Zephor #512 "];
  ASSERT_EQ(zephor.size(), 2u);
  EXPECT_EQ(zephor[1].text(), "DISP70000_TOTAL");
  // Grid column 2 shows the same display value that was relayed.
  EXPECT_EQ(hub.display.grid[0][2], "Disp = 70000");
}

TEST_F(HubOnBus, TickCountWrapsWhileNothingIsAttached) {
  hub::Hub& hub = startHub();
  hub.setTickCount(0xFFFFFFFFu);
  hub.pollInstruments();
  // One poll past the largest unsigned value wraps the tick count to 0 without any instrument
  // attached.
  EXPECT_EQ(hub.tickCount(), 0u);
  // Keep-alives start as usual once an instrument arrives.
  ASSERT_EQ(sim("plug 1 77"), "ok plugged 77");
  ASSERT_TRUE(pumpUntil([&] { return hub.deviceCount() == 1; }));
  // From the wrapped count, three ticks send exactly one keep-alive, as in the ordinary cycle.
  for (int i = 0; i < 3; ++i) hub.pollInstruments();
  EXPECT_EQ(keepalives("77"), 1);
}

// A module program that has stopped (or hung in its start before it greets) keeps its
// window's socket: the hub's connections queue up there and nothing answers.
TEST_F(HubOnBus, StoppedModuleWindowsDoNotHoldUpTheOthers) {
  // SIGALRM's default action ends the process, so a hang fails the run within 60 seconds; alarm(0)
  // at the end cancels it.
  alarm(60);  // before the time-outs, a stopped module held the hub for good
  for (const char* s : {"plug 1 78", "plug 1 79"}) sim(s);
  hub::Hub& hub = startHub();
  ASSERT_EQ(sim("plug 1 77"), "ok plugged 77");
  ASSERT_TRUE(pumpUntil([&] { return hub.deviceCount() == 3; }));
  // 78 and 79 were plugged first, so 77 is device 2 and is polled after the two stopped windows.
  ASSERT_EQ(hub.serialOf(2), "77");
  openModule("TfrmHalden4", "Halden 4 #77 ");

  // 78's module answers its first reading, then stops.
  platform::PollFdWatcher stoppedWatcher;
  platform::link::Link stoppedLink(linkDir, stoppedWatcher);
  int stoppedGot = 0;
  ASSERT_TRUE(stoppedLink
                  .registerWindow("TfrmHalden4", "Halden 4 #78 ",
                                  [&](const platform::link::Message&) -> std::int64_t { return ++stoppedGot; }, nullptr)
                  .ok());
  std::atomic<bool> serving{true};
  std::thread module78([&] {
    while (serving) stoppedWatcher.runOnce(5);
  });
  second();
  serving = false;
  module78.join();
  ASSERT_EQ(stoppedGot, 1);
  // 79's module never gets as far as greeting.
  platform::PollFdWatcher neverWatcher;
  platform::link::Link neverLink(linkDir, neverWatcher);
  // 79's window is registered with an empty handler and is never served.
  ASSERT_TRUE(neverLink.registerWindow("TfrmHalden4", "Halden 4 #79 ", {}, nullptr).ok());

  auto& inbox = modules["Halden 4 #77 "];
  ASSERT_EQ(inbox.size(), 1u);
  hub.display.log.clear();
  // 77 is polled after both: every simulated second its reading is still relayed in that
  // second's own pass.
  for (std::size_t s = 2; s <= 4; ++s) {
    simulator->call([](sim::Simulator& sim) {
      sim.advanceSeconds(1);
      return 0;
    });
    hub.pollInstruments();
    EXPECT_EQ(inbox.size(), s);
  }
  EXPECT_EQ(stoppedGot, 1);
  // Each unanswering window is logged once, not on every pass.
  for (const char* caption : {"Halden 4 #78 ", "Halden 4 #79 "}) {
    const std::string line = std::string("Module window \"") + caption + "\" does not answer; passed over until it does";
    EXPECT_EQ(std::count(hub.display.log.begin(), hub.display.log.end(), line), 1) << caption;
  }
  // A window that does not answer is not reported as missing.
  EXPECT_FALSE(logged("no H4..."));
  alarm(0);
}
