// The agent against simulated instruments: the hub's view of the bus, end to end through
// the simulated-bus backend's sockets.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <malloc.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include "platform/hid/hid_agent.h"
#include "platform/hid/sim_bus_device.h"
#include "platform/hid/sim_bus_source.h"
#include "sim/sim_thread.h"
#include "tests/hid/memory_device.h"
#include "tests/support/temp_dir.h"

using namespace platform::hid;
using platform::Fault;

namespace {

// Runs a simulator thread on a bus folder inside a temporary directory; each test plugs
// instruments through the simulator's control lines, then starts the agent on that folder and
// turns the poll watcher to deliver its events.
class AgentOnBus : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::SimOptions o;
    o.bus = bus;
    sim = std::make_unique<sim::SimThread>(o);
    // started() yields a status, so a failing start is reported with its description.
    ASSERT_TRUE(sim->started()) << platform::describe(sim->started());
  }

  void startAgent() {
    // The agent gets a single source, the simulated bus, so every device it sees is one the
    // simulator plugged.
    std::vector<std::unique_ptr<DeviceSource>> sources;
    sources.push_back(std::make_unique<SimBusSource>(bus));
    agent = std::make_unique<HidAgent>(watcher, std::move(sources));
    // Vendor 0x1781, product 0x08E9 and a read time-out of 3000 ms, the field tests later change
    // as settings.timeoutMs; devices with other IDs are connected but not opened.
    agent->settings = {0x1781, 0x08E9, true, true, 3000};
    auto& e = agent->events;
    // Each handler appends a short text to events, so a test compares the order of connects,
    // opens, closes and disconnects in one vector.
    e.onConnect = [this](int n, const std::string&) { events.push_back("connect " + std::to_string(n)); };
    e.onDisconnect = [this](int n, const std::string&) { events.push_back("disconnect " + std::to_string(n)); };
    e.onOpenIntf = [this](int, int openIndex, int numOpen, const std::string&) {
      // The interface just opened is the current one while the handler runs.
      EXPECT_EQ(agent->currentInterface(), openIndex);
      EXPECT_EQ(agent->currentVid(), 0x1781);
      events.push_back("open " + std::to_string(numOpen));
    };
    e.onIntfClosed = [this](int n, const std::string&, int handle) {
      events.push_back("closed " + std::to_string(n) + " handle " + std::to_string(handle));
    };
    // Report arrivals are only counted, keeping events free of an entry per read.
    e.onRptArrival = [this](int, int) { ++arrivals; };
    // Started only after every handler is set, so the connects of instruments already on the bus
    // reach them.
    const auto st = agent->startup();
    ASSERT_TRUE(st) << platform::describe(st);
  }

  std::string control(const std::string& line) { return sim->control(line); }

  // Turns the watcher in 20 ms slices until done holds, giving up after 10 s; hot-plug events
  // reach the handlers only during these turns.
  bool pumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      watcher.runOnce(20);
    }
    return true;
  }

  // Selects the interface, finds the variable, selects and reads its report, then selects the
  // variable so currentVarValArray indexes its items; returns all count items and leaves
  // interface, report and variable current, which FeatureWritesReachTheInstrument relies on.
  std::vector<std::int64_t> readArray(int openIndex, ReportKind kind, int usage) {
    EXPECT_TRUE(agent->setCurrentInterface(openIndex));
    const int var = agent->findVariable(kind, 1, usage);
    EXPECT_GE(var, 0);
    EXPECT_TRUE(agent->setCurrentReport(agent->reportOfVariable(var)));
    EXPECT_TRUE(agent->readCurrentReport()) << platform::describe(agent->lastStatus());
    EXPECT_TRUE(agent->setCurrentVariable(var));
    std::vector<std::int64_t> out(agent->variableInfo(var)->count);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = agent->currentVarValArray(static_cast<int>(i));
    return out;
  }

  std::string serialOf(int openIndex) {
    std::string s;
    // The serial follows the type byte in items 1 to 16 and ends at the first zero item; the whole
    // feature report is read again for each character.
    for (int i = 1; i <= 16; ++i) {
      const auto b = readArray(openIndex, ReportKind::Feature, 0x44)[i];
      if (!b) break;
      s += static_cast<char>(b);
    }
    return s;
  }

  int openIndexOf(const std::string& serial) {
    // Open order is not assumed, so instruments are found by serial; -1 when no open interface has
    // it.
    for (int i = 0; i < agent->openCount(); ++i)
      if (serialOf(i) == serial) return i;
    return -1;
  }

  // Input items by usage, read as the hub reads them.
  std::int64_t item(int usage) { return agent->variableValue(agent->findVariable(ReportKind::Input, 1, usage)); }

  // Selects the report holding input usage 0x30 and reads one report, waiting up to
  // settings.timeoutMs; false on time-out or departure, with the fault in lastStatus.
  bool readInput(int openIndex) {
    agent->setCurrentInterface(openIndex);
    agent->setCurrentReport(agent->reportOfVariable(agent->findVariable(ReportKind::Input, 1, 0x30)));
    return agent->readCurrentReport();
  }

  bool sendCommand(int openIndex, std::vector<std::uint8_t> bytes) {
    // Commands are zero-padded to the eight items of output usage 0x43, which also overwrites
    // values left from the previous command; a longer one is cut to eight.
    bytes.resize(8, 0);
    agent->setCurrentInterface(openIndex);
    const int var = agent->findVariable(ReportKind::Output, 1, 0x43);
    agent->setCurrentVariable(var);
    for (int i = 0; i < 8; ++i) agent->setCurrentVarValArray(i, bytes[i]);
    // The report is selected only after the items are set, and writeCurrentReport is skipped if
    // that selection fails.
    return agent->setCurrentReport(agent->reportOfVariable(var)) && agent->writeCurrentReport();
  }

  testing_support::TempDir dir;
  // The simulator and the agent both use this path as the bus folder.
  std::string bus = (dir.path() / "bus").string();
  std::unique_ptr<sim::SimThread> sim;
  platform::PollFdWatcher watcher;
  std::unique_ptr<HidAgent> agent;
  std::vector<std::string> events;
  int arrivals = 0;
};

TEST_F(AgentOnBus, OpensEveryMatchingInstrumentAndIgnoresOtherIds) {
  // plug takes a type and a serial; the last two override vid or pid, so four instruments connect
  // but only the first two match the agent's IDs.
  ASSERT_EQ(control("plug 8 512"), "ok plugged 512");
  ASSERT_EQ(control("plug 1 77"), "ok plugged 77");
  ASSERT_EQ(control("plug 1 99 vid=1234"), "ok plugged 99");
  ASSERT_EQ(control("plug 1 98 pid=0001"), "ok plugged 98");
  startAgent();
  EXPECT_EQ(agent->connectedCount(), 4);
  EXPECT_TRUE(agent->openAll());
  // Connect events fire for all four at startup; opens come only from openAll and only for the
  // matching two.
  EXPECT_EQ(events, (std::vector<std::string>{"connect 1", "connect 2", "connect 3", "connect 4", "open 1", "open 2"}));
  ASSERT_EQ(agent->openCount(), 2);
  EXPECT_FALSE(agent->openAll());  // nothing left to open

  const int zephor = openIndexOf("512"), halden = openIndexOf("77");
  ASSERT_GE(zephor, 0);
  ASSERT_GE(halden, 0);
  // Feature item 0 holds the type given to plug: 8 for serial 512, 1 for 77.
  EXPECT_EQ(readArray(zephor, ReportKind::Feature, 0x44)[0], 8);
  EXPECT_EQ(readArray(halden, ReportKind::Feature, 0x44)[0], 1);
  EXPECT_NE(agent->openHandle(0), agent->openHandle(1));
  // currentPid and currentProductName describe the current interface, which the last readArray
  // left at the instrument with serial 77.
  EXPECT_EQ(agent->currentPid(), 0x08E9);
  EXPECT_EQ(agent->currentProductName(), "Halden 4 USB");
}

TEST_F(AgentOnBus, ReadingsCarryChangingTimeStampsAndTheQueueIsBounded) {
  ASSERT_EQ(control("plug 8 512 counts=65541,57"), "ok plugged 512");
  startAgent();
  ASSERT_TRUE(agent->openAll());
  // A read waits for a report, as a hidraw read does; between readings the instrument
  // repeats its current report every tenth of a second.
  agent->settings.timeoutMs = 50;
  // With 50 ms and nothing queued the read times out: a freshly plugged instrument sends nothing
  // until time advances or it repeats.
  EXPECT_FALSE(readInput(0));
  EXPECT_EQ(agent->lastStatus().fault, Fault::Timeout);
  agent->settings.timeoutMs = 3000;
  // repeatReports makes the instrument send its current report once, so the next read gets stamp 0
  // and no reading.
  sim->call([](sim::Simulator& s) { s.repeatReports(); });
  ASSERT_TRUE(readInput(0));
  EXPECT_EQ(item(0x32), 0);  // no reading yet

  sim->call([](sim::Simulator& s) { s.advanceSeconds(1); });
  ASSERT_TRUE(readInput(0));
  EXPECT_EQ(item(0x32), 1);
  EXPECT_EQ(item(0x30), 5);  // 65541 = 1 * 65536 + 5
  // The part above 16 bits, 1, is in usage 0x31.
  EXPECT_EQ(item(0x31), 1);
  sim->call([](sim::Simulator& s) { s.advanceSeconds(1); });
  ASSERT_TRUE(readInput(0));
  EXPECT_EQ(item(0x32), 2);
  EXPECT_EQ(item(0x30), 57);
  // Three reports read so far, the repeat and one per second, each raising one arrival event.
  EXPECT_EQ(arrivals, 3);
  sim->call([](sim::Simulator& s) { s.repeatReports(); });
  ASSERT_TRUE(readInput(0));  // nothing new: the instrument's current report again
  EXPECT_EQ(item(0x32), 2);

  // Unread, the queue keeps the first 64 new reports and drops the rest, as hidraw does.
  sim->call([](sim::Simulator& s) { s.advanceSeconds(100); });
  for (int stamp = 3; stamp < 3 + 64; ++stamp) {
    ASSERT_TRUE(readInput(0));
    ASSERT_EQ(item(0x32), stamp);
  }
  sim->call([](sim::Simulator& s) { s.repeatReports(); });
  // After the drops the repeated current report carries the newest stamp, 102, not 67.
  ASSERT_TRUE(readInput(0));
  EXPECT_EQ(item(0x32), 102);
}

TEST_F(AgentOnBus, AReadThatMayNotWaitTakesOnlyWhatIsQueued) {
  ASSERT_EQ(control("plug 1 77"), "ok plugged 77");
  std::string path;
  // The bus folder holds one entry per plugged instrument, so with one plugged this leaves its
  // socket path.
  for (const auto& e : std::filesystem::directory_iterator(bus)) path = e.path().string();
  std::unique_ptr<RawHidDevice> device;
  // Connects the device directly, without the agent, so time-outs of a single read are seen as
  // they are.
  ASSERT_TRUE(SimBusDevice::connect(path, device));
  std::vector<std::uint8_t> report;
  auto stampOfRead = [&](int timeoutMs) {
    const auto st = device->readInput(report, timeoutMs);
    EXPECT_TRUE(st) << platform::describe(st);
    return report.empty() ? -1 : report.back();  // bTS, the last byte
  };
  // A time-out of 0 does not wait: with nothing queued it fails with Timeout at once.
  EXPECT_EQ(device->readInput(report, 0).fault, Fault::Timeout);
  sim->call([](sim::Simulator& s) { s.advanceSeconds(3); });
  // Three seconds queue stamps 1 to 3; non-waiting reads take them in order.
  for (int stamp = 1; stamp <= 3; ++stamp) EXPECT_EQ(stampOfRead(0), stamp);
  EXPECT_EQ(device->readInput(report, 0).fault, Fault::Timeout);

  // A waiting read given up on stays outstanding; the report that answers it is the next
  // one taken, by a read that waits or one that does not.
  EXPECT_EQ(device->readInput(report, 20).fault, Fault::Timeout);
  sim->call([](sim::Simulator& s) { s.advanceSeconds(2); });
  // Stamp 4 answers the abandoned read yet is still delivered, to this non-waiting read, followed
  // by 5.
  EXPECT_EQ(stampOfRead(0), 4);
  EXPECT_EQ(stampOfRead(0), 5);
  EXPECT_EQ(device->readInput(report, 0).fault, Fault::Timeout);
  sim->call([](sim::Simulator& s) { s.advanceSeconds(1); });
  // A waiting read returns as soon as the next second's report, stamp 6, arrives.
  EXPECT_EQ(stampOfRead(3000), 6);
}

TEST_F(AgentOnBus, CommandsArriveAsTheInstrumentsCommandRecord) {
  ASSERT_EQ(control("plug 8 512"), "ok plugged 512");
  startAgent();
  ASSERT_TRUE(agent->openAll());
  // An all-zero command counts as a keepalive and enters neither the command record nor the
  // command list.
  ASSERT_TRUE(sendCommand(0, {0x00}));
  ASSERT_TRUE(sendCommand(0, {'T', 0x24, 0x01, 0x31, 0x23, 0x59, 0x58}));
  ASSERT_TRUE(sendCommand(0, {0x00}));
  ASSERT_TRUE(sendCommand(0, {'P', 'b'}));
  const std::string state = control("state 512");
  // The state shows the last command as the hex of its eight bytes, P and b then zero padding, and
  // the keepalive count, 2.
  EXPECT_NE(state.find("command=5062000000000000 keepalives=2"), std::string::npos) << state;
  // The feature record starts with type 8, then the characters of serial 512 in hex.
  EXPECT_EQ(state.rfind("state 512 feature=08353132", 0), 0u) << state;
  // Each non-zero command since the last query is listed as 16 hex digits and the list then
  // empties, so the second query returns none.
  EXPECT_EQ(control("commands 512"), "commands 512 5424013123595800 5062000000000000");
  EXPECT_EQ(control("commands 512"), "commands 512");
  // The pulse generator now drives the count.
  sim->call([](sim::Simulator& s) { s.advanceSeconds(1); });
  ASSERT_TRUE(readInput(0));
  // One second after the P command the count in usage 0x30 is 100.
  EXPECT_EQ(item(0x30), 100);
}

TEST_F(AgentOnBus, MemoryPagesEchoTheirNumber) {
  ASSERT_EQ(control("plug 10 4711"), "ok plugged 4711");
  startAgent();
  ASSERT_TRUE(agent->openAll());
  // Pages go low byte first; 0x0102 echoes as 2 and 1, 2725 as 165 and 10.
  for (int page : {0, 5, 0x0102, 2725}) {
    ASSERT_TRUE(sendCommand(0, {'M', static_cast<std::uint8_t>(page), static_cast<std::uint8_t>(page >> 8)}));
    const auto f = readArray(0, ReportKind::Feature, 0x44);
    EXPECT_EQ(f[48], page & 0xFF) << page;
    EXPECT_EQ(f[49], page >> 8) << page;
    if (page == 0) {
      EXPECT_EQ(f[0], 3);  // the memory opens with a clock-set record
    }
  }
  // After F, item 0 of the record is again the type 10 given to plug.
  ASSERT_TRUE(sendCommand(0, {'F'}));
  EXPECT_EQ(readArray(0, ReportKind::Feature, 0x44)[0], 10);  // the record again
}

TEST_F(AgentOnBus, FeatureWritesReachTheInstrument) {
  ASSERT_EQ(control("plug 1 77"), "ok plugged 77");
  startAgent();
  ASSERT_TRUE(agent->openAll());
  // readArray leaves the feature report and usage 0x44 current, so the writes below go to that
  // report without selecting it again.
  auto record = readArray(0, ReportKind::Feature, 0x44);
  record[1] = '8';
  record[2] = '8';
  // Writes the first 64 items back, serial 77 now reading 88.
  for (int i = 0; i < 64; ++i) agent->setCurrentVarValArray(i, record[i]);
  ASSERT_TRUE(agent->writeCurrentReport()) << platform::describe(agent->lastStatus());
  EXPECT_EQ(serialOf(0), "88");
  // The first 23 characters cover the type and the two serial characters in hex.
  EXPECT_EQ(control("state 77").substr(0, 23), "state 77 feature=013838");
}

TEST_F(AgentOnBus, UnplugClosesTheInterfaceThenDisconnects) {
  ASSERT_EQ(control("plug 8 512"), "ok plugged 512");
  ASSERT_EQ(control("plug 1 77"), "ok plugged 77");
  startAgent();
  ASSERT_TRUE(agent->openAll());
  const int gone = openIndexOf("77");
  // Handle and variable index are taken while the interface is open, to check them after it
  // departs.
  const int goneHandle = agent->openHandle(gone);
  // Making the departing interface current shows that departure clears the current selection.
  agent->setCurrentInterface(gone);
  const int goneVar = agent->findVariable(ReportKind::Input, 1, 0x30);
  events.clear();

  ASSERT_EQ(control("unplug 77"), "ok unplugged 77");
  // The unplug is seen only on watcher turns, so the test turns it until both events arrive.
  ASSERT_TRUE(pumpUntil([&] { return events.size() >= 2; }));
  // The interface closes before the device disconnects, and the close reports the handle it had
  // while open.
  EXPECT_EQ(events, (std::vector<std::string>{"closed 1 handle " + std::to_string(goneHandle), "disconnect 1"}));
  EXPECT_EQ(agent->openCount(), 1);
  EXPECT_EQ(agent->currentInterface(), -1);
  // The departed interface's indexes now name nothing; the other instrument still reads.
  EXPECT_EQ(agent->reportOfVariable(goneVar), -1);
  EXPECT_FALSE(agent->setCurrentVariable(goneVar));
  // The remaining instrument is now open index 0.
  EXPECT_EQ(serialOf(0), "512");
  // One more turn brings no further events for the same departure.
  watcher.runOnce(50);
  EXPECT_EQ(events.size(), 2u);
}

TEST_F(AgentOnBus, AReadNoticesADepartedInstrumentAtOnce) {
  ASSERT_EQ(control("plug 1 77"), "ok plugged 77");
  startAgent();
  ASSERT_TRUE(agent->openAll());
  const int handle = agent->openHandle(0);
  events.clear();
  ASSERT_EQ(control("unplug 77"), "ok unplugged 77");
  // No watcher turn yet: only the read can tell. It must say "gone", not wait out 3 s.
  EXPECT_FALSE(readInput(0));
  EXPECT_EQ(agent->lastStatus().fault, Fault::DeviceGone);
  EXPECT_TRUE(events.empty());  // never from inside the read
  // The close the read held back is delivered here, outside the read.
  agent->closeGoneInterfaces();
  EXPECT_EQ(events, (std::vector<std::string>{"closed 0 handle " + std::to_string(handle)}));
  ASSERT_TRUE(pumpUntil([&] { return events.size() >= 2; }));
  EXPECT_EQ(events.back(), "disconnect 0");  // the folder's removal closes nothing twice
}

TEST_F(AgentOnBus, ArrivalsAfterStartupOpenFromTheConnectEvent) {
  startAgent();
  // Replacing the connect handler means events gets no connect texts here, only the open made from
  // inside the handler.
  agent->events.onConnect = [this](int, const std::string&) { agent->openAll(); };
  EXPECT_FALSE(agent->openAll());
  ASSERT_EQ(control("plug 11 1000"), "ok plugged 1000");
  // The plug reaches the agent on a watcher turn, which calls onConnect and with it openAll.
  ASSERT_TRUE(pumpUntil([&] { return agent->openCount() == 1; }));
  EXPECT_EQ(events, (std::vector<std::string>{"open 1"}));
  EXPECT_EQ(serialOf(0), "1000");
}

TEST_F(AgentOnBus, ASocketNobodyAnswersIsTakenAsDeparted) {
  // What a simulator that was killed leaves behind.
  const std::string path = bus + "/1781-08e9-dead-1";
  // Binds a seqpacket socket at a name in the bus folder and closes it at once, leaving a socket
  // file with no listener.
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
  startAgent();
  EXPECT_FALSE(agent->openAll());
  // The file is counted as a connected device, then found unanswerable and disconnected without an
  // open.
  EXPECT_EQ(events, (std::vector<std::string>{"connect 1", "disconnect 0"}));
}

TEST_F(AgentOnBus, RefusesABusFolderOthersCanWrite) {
  // Making the folder writable by group and others makes startup refuse it with Fault::Insecure.
  ASSERT_EQ(::chmod(bus.c_str(), 0777), 0);
  // A separate agent, not startAgent, so no handlers are set.
  HidAgent a(watcher, [&] {
    std::vector<std::unique_ptr<DeviceSource>> s;
    s.push_back(std::make_unique<SimBusSource>(bus));
    return s;
  }());
  EXPECT_EQ(a.startup().fault, Fault::Insecure);
}

// The agent on one interface in memory, for descriptors no simulated instrument has.
class AgentOnMemory : public ::testing::Test {
 protected:
  // MemoryDevice ignores the time-out and fails a read at once when its input queue is empty, so
  // the 0 below costs no waiting.
  void open(testing_support::Bytes descriptor) {
    intf->descriptor = std::move(descriptor);
    std::vector<std::unique_ptr<DeviceSource>> sources;
    sources.push_back(std::make_unique<testing_support::MemorySource>(intf));
    agent = std::make_unique<HidAgent>(watcher, std::move(sources));
    agent->settings = {0x1781, 0x08E9, true, true, 0};
    ASSERT_TRUE(agent->startup());
    // The memory source lists its one interface with the IDs the settings ask for, so openAll
    // opens it.
    ASSERT_TRUE(agent->openAll()) << platform::describe(agent->lastStatus());
  }
  int use(ReportKind kind, int usage) {
    const int var = agent->findVariable(kind, 1, usage);
    // Leaves both the variable and its report current, so the next read or write acts on that
    // report.
    EXPECT_TRUE(agent->setCurrentVariable(var));
    EXPECT_TRUE(agent->setCurrentReport(agent->reportOfVariable(var)));
    return var;
  }

  std::shared_ptr<testing_support::MemoryInterface> intf = std::make_shared<testing_support::MemoryInterface>();
  platform::PollFdWatcher watcher;
  std::unique_ptr<HidAgent> agent;
};

// A signed field takes its sign from its own top bit, wherever it starts; padding beside it
// counts for nothing.
TEST_F(AgentOnMemory, SignedFieldsExtendFromTheirTopBit) {
  open(testing_support::numberedSignedDescriptor());
  const struct {
    testing_support::Bytes report;
    std::int64_t small, wide;
  } cases[] = {
      {{1, 0xFF, 0x00, 0x08}, -1, -2048},
      {{1, 0x7F, 0xFF, 0x07}, 127, 2047},
      {{1, 0x80, 0xFF, 0xF7}, -128, 2047},
      {{1, 0x00, 0x01, 0xF8}, 0, -2047},
  };
  // All four reports are queued first; each read takes the next one.
  for (const auto& c : cases) intf->inputs.push_back(c.report);
  // Both fields are in report 1, so each read fills small and wide together.
  const int small = use(ReportKind::Input, 0x30), wide = agent->findVariable(ReportKind::Input, 1, 0x31);
  // In the third case the padding nibble is set, 0xF7, yet the wide field reads 2047: bits beyond
  // its twelve never reach its sign.
  for (const auto& c : cases) {
    ASSERT_TRUE(agent->readCurrentReport()) << platform::describe(agent->lastStatus());
    EXPECT_EQ(agent->variableValue(small), c.small) << int(c.report[1]);
    EXPECT_EQ(agent->variableValue(wide), c.wide) << int(c.report[2]);
  }
}

// Reports of a device that numbers them go out with their number in front.
TEST_F(AgentOnMemory, NumberedOutputAndFeatureReportsKeepTheirId) {
  open(testing_support::numberedSignedDescriptor());
  use(ReportKind::Output, 0x43);
  for (int i = 0; i < 4; ++i) agent->setCurrentVarValArray(i, 250 + i);
  ASSERT_TRUE(agent->writeCurrentReport());
  use(ReportKind::Feature, 0x44);
  for (int i = 0; i < 8; ++i) agent->setCurrentVarValArray(i, i + 1);
  ASSERT_TRUE(agent->writeCurrentReport());
  // Each report goes out with its ID byte first: 2 and four items, 3 and eight.
  EXPECT_EQ(intf->sent, (std::vector<testing_support::Bytes>{{2, 250, 251, 252, 253}, {3, 1, 2, 3, 4, 5, 6, 7, 8}}));

  // Feature answers are keyed by ID and start with the ID byte, which the agent strips: item 0
  // reads 9.
  intf->features[3] = {3, 9, 8, 7, 6, 5, 4, 3, 2};
  // The feature report is still current, so this read asks the device for feature 3.
  ASSERT_TRUE(agent->readCurrentReport());
  EXPECT_EQ(agent->currentVarValArray(0), 9);
  EXPECT_EQ(agent->currentVarValArray(7), 2);
}

// A device claiming the instruments' IDs may declare every report the kernel allows: 255
// numbered reports of each kind, each an array of 12288 one-bit fields, in 2 KiB. Opening it
// must not cost the hub more than the reports' own bytes.
TEST_F(AgentOnMemory, AHostileDescriptorHoldsLittleMemory) {
  testing_support::Bytes d = {0x05, 0x01, 0x75, 0x01, 0x96, 0x00, 0x30};
  // Appends 255 declarations of 13 bytes, 3315 bytes after the 7-byte header, under the 4096
  // asserted next.
  for (int id = 1; id <= 255; ++id)
    d.insert(d.end(), {0x85, std::uint8_t(id), 0x19, 0x00, 0x2A, 0xFF, 0x2F, 0x81, 0x00, 0x91, 0x00, 0xB1, 0x00});
  ASSERT_LT(d.size(), 4096u);
  // uordblks is glibc's count of allocated bytes in use, so the difference measures what opening
  // kept.
  const std::size_t before = mallinfo2().uordblks;
  open(d);
  // An input report of 12288 one-bit fields takes 12288 / 8 = 1536 bytes.
  EXPECT_EQ(agent->reportInfo(agent->reportOfVariable(use(ReportKind::Input, 0)))->bytes(), 1536u);
  // 4u << 20 is 4 MiB.
  EXPECT_LT(mallinfo2().uordblks - before, 4u << 20);
}

}  // namespace
