// The simulator's control lines and its pacing, in process.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/fd_watcher.h"
#include "sim/control_lines.h"
#include "sim/simulator.h"
#include "tests/support/temp_dir.h"

using namespace sim;

namespace {

// Fixture with a temporary directory, a poll watcher and a simulator whose bus is the bus
// subdirectory, started in SetUp. The members are declared in the order dir, watcher, simulator,
// so dir and watcher already exist when the simulator's initialiser calls options() and takes
// watcher.
class SimControl : public ::testing::Test {
 protected:
  SimControl() : simulator(watcher, options()) {}
  SimOptions options() {
    SimOptions o;
    o.bus = (dir.path() / "bus").string();
    return o;
  }
  void SetUp() override { ASSERT_TRUE(simulator.start()); }
  // run returns only the reply text; tests that need the quit flag call runControlLine directly.
  std::string run(const std::string& line) { return runControlLine(simulator, line).text; }
  // sockets counts the socket files in the bus directory, which in these tests matches the number
  // of plugged instruments.
  std::size_t sockets() {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path() / "bus")) n += e.is_socket();
    return n;
  }

  testing_support::TempDir dir;
  platform::PollFdWatcher watcher;
  Simulator simulator;
};

TEST_F(SimControl, AnswersEveryLine) {
  const std::string memory = (dir.path() / "mem.bin").string();
  // 48 bytes of 0x02 make one whole memory page for the type 6 plug in the script.
  std::ofstream(memory, std::ios::binary) << std::string(48, '\x02');
  // An instrument can be named by serial alone, meaning the first with that serial, or as serial@N
  // for the Nth one; 77@3 fails because only two 77s were plugged. Plugs that fail leave nothing
  // behind.
  const std::vector<std::pair<std::string, std::string>> script = {
      {"plug 8 512 cps=12.5 counts=1,2,3", "ok plugged 512"},
      {"plug 6 31 memory=" + memory, "ok plugged 31"},
      {"plug 1 77 vid=1234 pid=abcd", "ok plugged 77"},
      {"plug 1 77", "ok plugged 77"},  // several instruments may share a serial number
      {"rate 512 0", "ok"},
      {"counts 512 4,5", "ok"},
      {"counts 77@2 9", "ok"},
      {"state 77@3", "error no instrument 77@3"},
      {"commands 512", "commands 512"},
      {"unplug 77", "ok unplugged 77"},
      {"", "error empty line"},
      {"   ", "error empty line"},
      {"dance 512", "error unknown command: dance"},
      {"plug", "error usage: plug TYPE SERIAL [cps=R] [counts=A,B,...] [memory=FILE]"},
      {"plug 256 1", "error type must be a number from 0 to 255: 256"},
      {"plug x 1", "error type must be a number from 0 to 255: x"},
      {"plug 1 1 cps=-1", "error bad rate: -1"},
      {"plug 1 1 cps=nan", "error bad rate: nan"},
      {"plug 1 1 counts=1,,2", "error bad count list: 1,,2"},
      {"plug 1 1 counts=4294967296", "error bad count list: 4294967296"},
      {"plug 1 1 vid=12345", "error bad vendor ID: 12345"},
      {"plug 1 1 colour=red", "error unknown option: colour=red"},
      {"plug 1 1 memory=/no/such/file", "error cannot read /no/such/file"},
      {"plug 1 1 memory=" + memory, "error Invalid data: type 1 keeps no memory"},
      {"plug 8 123456789", "error Too large: serial number over 8 characters for type 8"},
      {"rate 512", "error usage: rate SERIAL R (0 to 10000000)"},
      {"rate 999 1", "error no instrument 999"},
      {"unplug 999", "error Not found: no instrument 999"},
      {"state", "error usage: state SERIAL ..."},
      {"quit", "ok bye"},
  };
  for (const auto& [line, want] : script) EXPECT_EQ(run(line), want) << line;
  // runControlLine only reports quit; the simulator and its sockets stay until the caller acts on
  // it.
  EXPECT_TRUE(runControlLine(simulator, "quit").quit);
  // Four plugs succeeded (512, 31 and two 77s) and one 77 was unplugged, leaving three sockets.
  EXPECT_EQ(sockets(), 3u);
  simulator.advanceSeconds(1);
  // With rate 0, the counts list alone drives 512, so the first simulated second reports 4, the
  // first entry of 4,5.
  EXPECT_EQ(simulator.find("512")->lastCounts(), 4u);
  EXPECT_EQ(simulator.find("77")->lastCounts(), 9u);  // the second 77 became the first
  // The 77 with vid=1234 was the one unplugged; the one left was plugged without vid and so has
  // the default vendor ID.
  EXPECT_EQ(simulator.find("77")->vendorId(), 0x1781);
}

// A memory file that is not a regular file of whole pages within the model's memory gets an
// error line: a directory used to end the simulator, /dev/zero to exhaust it, a FIFO to block it.
TEST_F(SimControl, RefusesMemoryFilesItCannotHold) {
  const auto file = [&](const std::string& name, std::size_t bytes) {
    const std::string path = (dir.path() / name).string();
    std::ofstream(path, std::ios::binary) << std::string(bytes, '\x02');
    return path;
  };
  const std::string fifo = (dir.path() / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Type 6 holds 678 pages of 48 bytes, so 678 * 48 bytes fit and one page more is refused.
  const std::string full = file("full.bin", 678 * 48), over = file("over.bin", 679 * 48);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/", "error memory file is not a regular file: /"},
      {"/dev/zero", "error memory file is not a regular file: /dev/zero"},
      {fifo, "error memory file is not a regular file: " + fifo},
      {file("odd.bin", 47), "error memory file is not whole 48-byte pages: " + dir.path().string() + "/odd.bin"},
      {over, "error memory file of 679 pages; type 6 holds 678: " + over},
      {file("empty.bin", 0), "ok plugged 31"},
      {full, "ok plugged 31"},
  };
  // Every refused plug leaves nothing; the empty file and the full file each become another
  // instrument with serial 31.
  for (const auto& [path, want] : cases) EXPECT_EQ(run("plug 6 31 memory=" + path), want) << path;
  // 31@2 is the second successful plug, the full file. Its pointer counts 24-byte records, two per
  // page, so 678 full pages put it at 1356.
  EXPECT_EQ(simulator.find("31@2")->memory().pointer(), 678u * 2);
}

TEST_F(SimControl, StateShowsRecordCommandAndKeepAlives) {
  ASSERT_EQ(run("plug 1 77"), "ok plugged 77");
  SimulatedInstrument* in = simulator.find("77");
  in->command({0});
  in->command({'b'});
  in->command({0});
  // type 1, serial "77", alarm 0 2 0 'M', calibration factor "1600", dead time 10000
  const std::string want = "state 77 feature=013737" + std::string(28, '0') + "0002004d" + "31363030" + "2710" +
                           std::string(74, '0') + " command=0000000000000000 keepalives=2";
  // The feature field is the 64-byte record in hex: 3 bytes of type and serial, 14 zero bytes, 4
  // alarm, 4 factor, 2 dead time and 37 zero bytes. command shows the last command received, the
  // final keep-alive; keepalives counts the two all-zero commands.
  EXPECT_EQ(run("state 77"), want);
  // commands lists only the 'b' command (0x62), because keep-alives are kept out of the log.
  EXPECT_EQ(run("commands 77"), "commands 77 6200000000000000");
}

TEST_F(SimControl, UnplugRemovesTheSocketAndQuitLeavesNone) {
  ASSERT_EQ(run("plug 1 77"), "ok plugged 77");
  ASSERT_EQ(run("plug 8 512"), "ok plugged 512");
  EXPECT_EQ(sockets(), 2u);
  ASSERT_EQ(run("unplug 77"), "ok unplugged 77");
  EXPECT_EQ(sockets(), 1u);
  // unplugAll removes every remaining socket, as unplug did for one.
  simulator.unplugAll();
  EXPECT_EQ(sockets(), 0u);
}

// With secondMs 250, seconds() is worked out from the time since start, so 249 ms is still second
// 0 and 250 is second 1. advanceTo(2490) jumps straight to 9 because 2490 / 250 = 9.96, and 2500
// reaches 10.
TEST_F(SimControl, PacingCountsSecondsFromTheStartNotFromTheLastCall) {
  SimOptions o = options();
  o.secondMs = 250;
  Simulator paced(watcher, o);
  ASSERT_TRUE(paced.start());
  paced.advanceTo(249);
  EXPECT_EQ(paced.seconds(), 0);
  paced.advanceTo(250);
  EXPECT_EQ(paced.seconds(), 1);
  EXPECT_EQ(paced.nextDueMs(), 275);  // the next repeated report, a tenth of a second on
  paced.advanceTo(2490);  // a late wake-up catches up in one go
  EXPECT_EQ(paced.seconds(), 9);
  paced.advanceTo(2500);
  EXPECT_EQ(paced.seconds(), 10);
  EXPECT_EQ(paced.now().second, 10);
}

}  // namespace
