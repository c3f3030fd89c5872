// Identification, removal and the device list, against simulated instruments.

#include "tests/hub/hub_fixture.h"

using namespace hubtest;

// 512 is attached when the hub starts and 77 arrives later, found by pumping. Device numbers
// follow arrival: 512 is 0 and 77 is 1.
TEST_F(HubOnBus, DeviceListOfTwoInstrumentsInArrivalOrder) {
  ASSERT_EQ(sim("plug 8 512"), "ok plugged 512");
  hub::Hub& hub = startHub();
  ASSERT_EQ(hub.deviceCount(), 1);
  ASSERT_EQ(sim("plug 1 77"), "ok plugged 77");
  ASSERT_TRUE(pumpUntil([&] { return hub.deviceCount() == 2; }));

  EXPECT_EQ(hub.display.devices, (std::vector<std::string>{"Device 0, SN 512, type = Zephor (1 tries)",
                                                           "Device 1, SN 77, type = Halden 4 USB (1 tries)"}));
  EXPECT_EQ(hub.display.devNumText, "1");
  EXPECT_EQ(hub.display.devNumItems, (std::vector<std::string>{"0", "1"}));
  EXPECT_EQ(hub.display.caption, "Vantor USB -- 2 Devices Connected");
  EXPECT_TRUE(hub.display.serialControlsEnabled);
  EXPECT_EQ(hub.display.grid.size(), 2u);
  EXPECT_EQ(hub.serialTable(0), "512");
  EXPECT_EQ(hub.serialTable(1), "77");
  // Each was told "A" and got its module started from the hub's folder.
  EXPECT_EQ(commands("512").front().substr(0, 2), "41");
  EXPECT_EQ(commands("77").front().substr(0, 2), "41");
  // Each start is the program name followed by the caption without its trailing space.
  EXPECT_EQ(starter.starts, (std::vector<std::string>{"Zephor Zephor #512", "Halden4 Halden 4 #77"}));
  EXPECT_EQ(starter.folders.front(), programFolder);
  EXPECT_TRUE(dialogs.shown.empty());
}

// With nothing plugged, the caption carries no device count, the serial controls stay off, and no
// module is started.
TEST_F(HubOnBus, NoInstrumentAtStart) {
  hub::Hub& hub = startHub();
  EXPECT_EQ(hub.display.caption, "Vantor USB");
  EXPECT_TRUE(hub.display.devices.empty());
  EXPECT_FALSE(hub.display.serialControlsEnabled);
  EXPECT_TRUE(starter.starts.empty());
  EXPECT_FALSE(hub.anyOpen());
}

// All 16 characters of the serial are kept.
TEST_F(HubOnBus, SixteenCharacterSerialAndUnsupportedTypes) {
  ASSERT_EQ(sim("plug 1 ABCDEFGHIJKLMNOP"), "ok plugged ABCDEFGHIJKLMNOP");
  hub::Hub& hub = startHub();
  ASSERT_EQ(hub.deviceCount(), 1);
  EXPECT_EQ(hub.serialOf(0), "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(hub.display.devices[0], "Device 0, SN ABCDEFGHIJKLMNOP, type = Halden 4 USB (1 tries)");

  // Type codes without a module: listed by name, no program started, the message shown.
  struct Case { int type; const char* name; };
  // Type 255 is listed with an empty name, while 12 and 254 are "unknown".
  const Case cases[] = {{12, "unknown"}, {254, "unknown"}, {255, ""}, {9, "Zephor EXP"}, {2, "Fendril USB"}};
  // n starts at 1 because the 16-character instrument is already device 0.
  int n = 1;
  for (const auto& c : cases) {
    // A serial of the form "T<type>" keeps each case's instrument apart.
    const std::string serial = "T" + std::to_string(c.type);
    ASSERT_EQ(sim("plug " + std::to_string(c.type) + " " + serial), "ok plugged " + serial);
    ASSERT_TRUE(pumpUntil([&] { return hub.deviceCount() == n + 1; })) << c.type;
    EXPECT_EQ(hub.display.devices[n], "Device " + std::to_string(n) + ", SN " + serial + ", type = " + c.name + " (1 tries)");
    // Each unsupported type adds exactly one dialog, so the dialog count matches the number of
    // extra devices.
    ASSERT_EQ(dialogs.shown.size(), static_cast<std::size_t>(n)) << c.type;
    EXPECT_EQ(dialogs.shown.back(), "Vantor USB: Device type not supported by this version of Vantor USB.");
    ++n;
  }
  // Only the type-1 instrument from the start of the test got a module started.
  EXPECT_EQ(starter.starts.size(), 1u);
}

// Unplugging device 0 moves 77 to number 0 and beeps once. The device list and the grid then hold
// one entry each, and the list line no longer shows a try count.
TEST_F(HubOnBus, UnplugFirstOfTwoRenumbersAndKeepsPolling) {
  ASSERT_EQ(sim("plug 8 512 counts=3,3,3"), "ok plugged 512");
  hub::Hub& hub = startHub();
  ASSERT_EQ(sim("plug 1 77 counts=57,58,59,60"), "ok plugged 77");
  ASSERT_TRUE(pumpUntil([&] { return hub.deviceCount() == 2; }));
  ASSERT_EQ(hub.serialOf(1), "77");
  openModule("TfrmHalden4", "Halden 4 #77 ");
  second();
  ASSERT_EQ(modules["Halden 4 #77 "].size(), 1u);

  ASSERT_EQ(sim("unplug 512"), "ok unplugged 512");
  ASSERT_TRUE(pumpUntil([&] { return hub.deviceCount() == 1; }));
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(hub.display.caption, "Vantor USB Beta -- 1 Devices Connected");
  EXPECT_EQ(hub.display.devices, (std::vector<std::string>{"Device 0, SN 77, type = Halden 4 USB"}));
  EXPECT_EQ(hub.serialOf(0), "77");
  EXPECT_EQ(hub.display.grid.size(), 1u);
  EXPECT_TRUE(logged("Device disconnected"));

  // The former device 1 is polled as device 0 after its rebinding.
  for (int i = 0; i < 3; ++i) second();
  auto& inbox = modules["Halden 4 #77 "];
  ASSERT_GE(inbox.size(), 2u);
  // The last message is a kind-0 reading, and grid column 8 shows 77's serial in row 0.
  EXPECT_EQ(inbox.back().kind, 0u);
  EXPECT_EQ(hub.display.grid[0][8], "77");
}

// The plugged device has a vendor and product id other than the hub's, so none of the watcher's
// passes adds it, and the hub stays as it was at start.
TEST_F(HubOnBus, AnotherMakersDeviceChangesNothing) {
  hub::Hub& hub = startHub();
  ASSERT_EQ(sim("plug 1 99 vid=046d pid=c52b"), "ok plugged 99");
  for (int i = 0; i < 20; ++i) watcher.runOnce(10);
  EXPECT_EQ(hub.deviceCount(), 0);
  EXPECT_TRUE(hub.display.devices.empty());
  EXPECT_EQ(hub.display.caption, "Vantor USB");
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_TRUE(starter.starts.empty());
}

// farewell is called twice. Each instrument, including 77 whose window is closed, gets the command
// once, and the one open module window gets one "EXIT". The hub is then left with no devices and
// without its "TVantorUSB" window class.
TEST_F(HubOnBus, FarewellTellsEveryInstrumentAndModuleOnce) {
  ASSERT_EQ(sim("plug 8 512"), "ok plugged 512");
  ASSERT_EQ(sim("plug 1 77"), "ok plugged 77");
  hub::Hub& hub = startHub();
  ASSERT_EQ(hub.deviceCount(), 2);
  openModule("TfrmZephor", "Zephor #512 ");
  // The Halden 4 module is closed: its instrument is still told.
  commands("512");
  commands("77");
  hub.farewell();
  hub.farewell();
  EXPECT_EQ(commands("512"), (std::vector<std::string>{"5800000000000000"}));
  EXPECT_EQ(commands("77"), (std::vector<std::string>{"5800000000000000"}));
  ASSERT_EQ(modules["Zephor #512 "].size(), 1u);
  EXPECT_EQ(modules["Zephor #512 "][0].text(), "EXIT");
  EXPECT_EQ(hub.deviceCount(), 0);
  EXPECT_FALSE(link->findClass("TVantorUSB"));
}

// The first instrument leaves during the pause after its module start, so the reopen carries on
// with a device list that has already been renumbered.
TEST_F(HubOnBus, InstrumentRemovedDuringAModuleLaunch) {
  ASSERT_EQ(sim("plug 8 512"), "ok plugged 512");
  hub::Hub& hub = startHub();
  ASSERT_EQ(sim("plug 8 513"), "ok plugged 513");
  ASSERT_TRUE(pumpUntil([&] { return hub.deviceCount() == 2; }));
  second();
  // The starts are cleared so that only those made by the reopen are counted.
  starter.starts.clear();
  // "Reopen All Windows" pauses after each start to let messages run; the first instrument
  // leaves during the first pause.
  pump.duringSleep = [&] {
    sim("unplug 512");
    pumpUntil([&] { return hub.deviceCount() == 1; });
  };
  hub.reopenModuleWindows();
  EXPECT_EQ(beeps, 1);
  ASSERT_EQ(hub.deviceCount(), 1);
  // 513 has become device 0, and after a tick the grid's row 0 shows its serial.
  EXPECT_EQ(hub.serialOf(0), "513");
  EXPECT_EQ(starter.starts.front(), "Zephor Zephor #512");
  second();
  EXPECT_EQ(hub.display.grid[0][8], "513");
}
