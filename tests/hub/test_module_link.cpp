// What the hub does with the records modules send to its window, and what it sends them.

#include <QCoreApplication>
#include <QTimer>

#include "hub/qt_services.h"
#include "tests/hub/hub_fixture.h"

using namespace hubtest;

namespace {

// Byte 0 is the instrument type and bytes 1-16 a zero-padded serial. Every other byte i holds i,
// so a test can tell which bytes of the block ended up where.
std::vector<std::uint8_t> block(std::uint8_t type, const std::string& serial) {
  std::vector<std::uint8_t> b(200);
  for (int i = 0; i < 200; ++i) b[i] = static_cast<std::uint8_t>(i);
  b[0] = type;
  // The serial field is cleared first so that a short serial such as "512" is followed by zeros
  // rather than by the index bytes 4, 5, and so on.
  std::fill(b.begin() + 1, b.begin() + 17, 0);
  std::copy(serial.begin(), serial.end(), b.begin() + 1);
  return b;
}

}  // namespace

// Two instruments share serial 512, and the fixture names them "512@1" and "512@2". An
// "X<serial>Y<command>" text must reach both of them and not the 600.
TEST_F(HubOnBus, AddressedCommandsReachEveryMatchingInstrument) {
  ASSERT_EQ(sim("plug 8 512"), "ok plugged 512");
  ASSERT_EQ(sim("plug 8 512"), "ok plugged 512");
  ASSERT_EQ(sim("plug 10 600"), "ok plugged 600");
  hub::Hub& hub = startHub();
  ASSERT_EQ(hub.deviceCount(), 3);
  // Reading each command queue once empties it, so that the checks below see only what the cases
  // themselves sent.
  for (const char* who : {"512@1", "512@2", "600"}) commands(who);

  struct Case { const char* text; std::string expected; };
  // The expected strings are the eight command bytes in hex. In the clock case, the six pairs "24
  // 01 31 23 59 58" appear as the digits "240131235958" after the first byte 54, followed by a
  // zero byte.
  const Case cases[] = {
      {"X512YClearMem", "4300000000000000"},
      {"X512YPb", "5062000000000000"},
      {"X512Yp", "7062000000000000"},  // byte 1 keeps its value
      {"X512YTimeZ24 01 31 23 59 58", "5424013123595800"},
  };
  for (const auto& c : cases) {
    moduleSendsText(c.text);
    EXPECT_EQ(commands("512@1"), std::vector<std::string>{c.expected}) << c.text;
    EXPECT_EQ(commands("512@2"), std::vector<std::string>{c.expected}) << c.text;
    EXPECT_TRUE(commands("600").empty()) << c.text;
    // The serial named in the text stays the hub's addressed serial after each command.
    EXPECT_EQ(hub.addressedSerial(), "512");
  }
  EXPECT_TRUE(logged("Received string \"X512YClearMem\""));
  EXPECT_TRUE(logged("s/n 512"));
  EXPECT_TRUE(dialogs.shown.empty());
}

// The clock text must be six hexadecimal pairs after "TimeZ". "3G" is not hex, "24 01 31" has only
// three pairs, and "Time" without the Z is refused as well. Each of them sends no command and
// shows one dialog containing "was not set".
TEST_F(HubOnBus, ClockTextThatIsNotHexadecimalSendsNothing) {
  ASSERT_EQ(sim("plug 8 512"), "ok plugged 512");
  startHub();
  commands("512");
  for (const char* bad : {"X512YTimeZ24 01 3G 23 59 58", "X512YTimeZ24 01 31", "X512YTime24 01 31 23 59 58"}) {
    // The dialogs are cleared for each text, so the size check counts only that text's dialog.
    dialogs.shown.clear();
    moduleSendsText(bad);
    EXPECT_TRUE(commands("512").empty()) << bad;
    ASSERT_EQ(dialogs.shown.size(), 1u) << bad;
    EXPECT_NE(dialogs.shown[0].find("was not set"), std::string::npos) << dialogs.shown[0];
  }
}

// The text "512" chooses the instrument, and the kind-1 block that follows goes to it. A later
// "bump!" sends each open module window its own instrument's 200-byte block back.
TEST_F(HubOnBus, BlockGoesToTheNamedInstrumentAndComesBackOnBump) {
  ASSERT_EQ(sim("plug 1 77"), "ok plugged 77");
  ASSERT_EQ(sim("plug 8 512"), "ok plugged 512");
  ASSERT_EQ(sim("plug 2 5"), "ok plugged 5");  // no module window for its type
  hub::Hub& hub = startHub();
  ASSERT_EQ(hub.deviceCount(), 3);
  openModule("TfrmHalden4", "Halden 4 #77 ");
  openModule("TfrmZephor", "Zephor #512 ");

  auto b = block(8, "512");
  // This text names the instrument that the next block is meant for.
  moduleSendsText("512");
  moduleSends(1, b);
  // Bytes 0-63 went to the instrument; the hub keeps all 200 for the module.
  auto state = sim("state 512");
  std::string expectedHex;
  char hex[3];
  // The expected feature bytes are written as lowercase hex pairs, the form in which the
  // simulator's state line shows them.
  for (int i = 0; i < 64; ++i) {
    std::snprintf(hex, sizeof hex, "%02x", b[i]);
    expectedHex += hex;
  }
  EXPECT_NE(state.find("feature=" + expectedHex), std::string::npos) << state;
  EXPECT_TRUE(logged("dAlarmCPM: 17 18 19 \x14"));

  moduleSendsText("bump!");
  auto& zephor = modules["Zephor #512 "];
  auto& halden = modules["Halden 4 #77 "];
  ASSERT_EQ(zephor.size(), 1u);
  ASSERT_EQ(halden.size(), 1u);
  EXPECT_EQ(zephor[0].kind, 1u);
  EXPECT_EQ(zephor[0].payload, b);
  EXPECT_EQ(halden[0].payload.size(), 200u);
  // The Halden 4 window gets its own instrument's block, whose byte 0 is 1, that instrument's
  // type.
  EXPECT_EQ(halden[0].payload[0], 1);
}

// A block of 199 or 201 bytes is dropped, as is one sent while "513", which is not plugged, is
// addressed. Neither the instrument's state nor the hub's copy of the block, which has 0 at byte
// 100, changes.
TEST_F(HubOnBus, BlocksOfTheWrongSizeOrForNobodyAreDropped) {
  ASSERT_EQ(sim("plug 8 512"), "ok plugged 512");
  hub::Hub& hub = startHub();
  const auto before = sim("state 512");
  moduleSendsText("512");
  moduleSends(1, std::vector<std::uint8_t>(199, 0xEE));
  EXPECT_EQ(lastLog(), "Refused a block of 199 bytes (200 expected)");
  moduleSends(1, std::vector<std::uint8_t>(201, 0xEE));
  moduleSendsText("513");
  moduleSends(1, block(8, "512"));
  EXPECT_EQ(sim("state 512").substr(0, 140), before.substr(0, 140));
  EXPECT_EQ(hub.instrument(0)->block[100], 0);

  // Kind 0 is only logged; kinds 2 and 4 are ignored; a text without its 0 byte is read to
  // the end of the payload.
  moduleSends(0, {58, 0, 0, 0});
  // The logged value is one less than the four-byte payload: 58 is logged as 57.
  EXPECT_EQ(lastLog(), "Received value: 57");
  const auto lines = hub.display.log.size();
  moduleSends(2, {1});
  moduleSends(4, {1});
  // A kind-0 payload of only two bytes adds no log line.
  moduleSends(0, {0, 1});
  EXPECT_EQ(hub.display.log.size(), lines);
  // With no 0 byte, the whole payload "hi" is taken as the text, and it becomes the addressed
  // serial.
  moduleSends(3, {'h', 'i'});
  EXPECT_EQ(lastLog(), "Received string \"hi\"");
  EXPECT_EQ(hub.addressedSerial(), "hi");
}

// Instruments of types 1 and 3 are attached. Only 77's Halden 4 window is open, so the first tick
// logs the miss for the type-3 instrument alone. Closing that window brings the "no H4..." line as
// well.
TEST_F(HubOnBus, MissingModuleWindowsAreLogged) {
  ASSERT_EQ(sim("plug 1 77 counts=57,60"), "ok plugged 77");
  ASSERT_EQ(sim("plug 3 78 counts=1,2"), "ok plugged 78");
  hub::Hub& hub = startHub();
  ASSERT_EQ(hub.deviceCount(), 2);
  openModule("TfrmHalden4", "Halden 4 #77 ");
  // The log is cleared so that only the ticks below are checked.
  hub.display.log.clear();
  second();
  EXPECT_TRUE(logged("no H4EC..."));
  EXPECT_FALSE(logged("no H4..."));
  closeModule("Halden 4 #77 ");
  second();
  EXPECT_TRUE(logged("no H4..."));
}

TEST_F(HubOnBus, HowdyNamesTheLastSixCharacters) {
  hub::Hub& hub = startHub();
  moduleSendsText("Howdy from 123456789");
  // Of "123456789", only the last six characters, "456789", become the addressed serial.
  EXPECT_EQ(hub.addressedSerial(), "456789");
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0], "Vantor USB: Got a howdy from 456789");
  // "bump!" with nothing attached sends nothing and beeps at nobody.
  moduleSendsText("bump!");
  // No instrument is attached, so "bump!" sends nothing and causes no beep.
  EXPECT_EQ(beeps, 0);
}

// A 200-byte block whose type byte differs from the instrument's type is logged and refused. An
// all-zero block counts as type 0.
TEST_F(HubOnBus, BlockOfAnotherTypeIsRefused) {
  ASSERT_EQ(sim("plug 8 512"), "ok plugged 512");
  hub::Hub& hub = startHub();
  const auto before = sim("state 512");
  // This copy of the hub's block shows afterwards that the refused blocks left it untouched.
  const auto kept = hub.instrument(0)->block;
  struct Case { std::vector<std::uint8_t> block; const char* log; };
  const Case cases[] = {
      {std::vector<std::uint8_t>(200, 0), "Refused a block of type 0 for instrument 512 of type 8"},
      {block(1, "512"), "Refused a block of type 1 for instrument 512 of type 8"},
  };
  for (const auto& c : cases) {
    moduleSendsText("512");
    moduleSends(1, c.block);
    EXPECT_EQ(lastLog(), c.log);
  }
  EXPECT_EQ(sim("state 512").substr(0, 140), before.substr(0, 140));
  EXPECT_EQ(hub.instrument(0)->block, kept);
}

// The waits of "RefreshFeature" lie inside the module's send: on the real event loop no
// polling tick may run there, or readings and keep-alives would slip in.
TEST_F(HubOnBus, RefreshFeatureWaitsWithoutPolling) {
  // QCoreApplication keeps references to argc and argv, so both must outlive app; they are locals
  // of the whole test for that reason.
  int argc = 1;
  char name[] = "VantorUSB";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  ASSERT_EQ(sim("plug 8 512"), "ok plugged 512");
  // With the Qt pump, the hub's waits run the real event loop, where the timer below could fire.
  hub::QtEventPump qtPump;
  hub::Hub& hub = startHub(&qtPump);
  openModule("TfrmZephor", "Zephor #512 ");
  second();
  auto& zephor = modules["Zephor #512 "];
  // The inbox is emptied so that its size counts only the reply to RefreshFeature.
  zephor.clear();
  commands("512");
  // A reading waits to be polled, and the polling timer runs on the event loop.
  simulator->call([](sim::Simulator& s) {
    s.advanceSeconds(1);
    return 0;
  });
  QTimer timer;
  timer.setInterval(10);
  // The timer polls every 10 ms whenever the loop runs. A poll during RefreshFeature's waits would
  // raise the keep-alive count and relay the pending reading, so the Zephor would get more than
  // one message.
  QObject::connect(&timer, &QTimer::timeout, [&] { hub.pollInstruments(); });
  timer.start();
  // The count is taken before the send, so an unchanged count afterwards shows that no poll ran in
  // between.
  const int keptAlive = keepalives("512");

  moduleSendsText("X512YRefreshFeature");
  ASSERT_EQ(zephor.size(), 1u);
  EXPECT_EQ(zephor[0].kind, 1u);
  EXPECT_EQ(keepalives("512"), keptAlive);
  // The only command that reached 512 during the send was this one.
  EXPECT_EQ(commands("512"), std::vector<std::string>{"4600000000000000"});
  EXPECT_TRUE(logged("RefreshFeature"));
}
