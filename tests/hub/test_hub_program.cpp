// The real hub program with the real simulator, seen from outside as a module sees it: only
// through the link's wire format.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/link/frame.h"
#include "platform/link/link.h"
#include "tests/support/private_desktop.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using testing_support::Program;

namespace {

// Each test runs the real hub and simulator programs in a private desktop environment under a
// temporary directory. The test talks to the hub through its own Link on run/vantor-usb, pumped by
// watcher.
class HubProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    // env comes from privateDesktop, is built from run and home, and is given to both programs.
    env = testing_support::privateDesktop(run, home);
    fs::create_directories(bus);
    ASSERT_TRUE(platform::link::prepareLinkDir(run / "vantor-usb").ok());
    link = std::make_unique<platform::link::Link>(run / "vantor-usb", watcher);
    // The simulator starts in SetUp, before any hub; with --second-ms 100 a simulated second
    // passes every 100 ms.
    simulator = std::make_unique<Program>(fs::path(VANTOR_BIN_DIR) / "vantor-sim",
                                          std::vector<std::string>{"--bus", bus.string(), "--second-ms", "100"}, env,
                                          tmp.path());
  }

  // Waits up to 500 rounds of 10 ms for the hub's window class to appear. The program is returned
  // even if the window never shows up, so callers assert on findClass themselves.
  std::unique_ptr<Program> startHub() {
    auto hub = std::make_unique<Program>(fs::path(VANTOR_BIN_DIR) / "VantorUSB",
                                         std::vector<std::string>{"--sim-bus", bus.string(), "--verbose"}, env,
                                         tmp.path());
    for (int i = 0; i < 500 && !link->findClass("TVantorUSB"); ++i) watcher.runOnce(10);
    return hub;
  }
  // ms counts the 10 ms steps of runOnce, not wall-clock time.
  bool pumpUntil(const std::function<bool()>& done, int ms = 10000) {
    for (int waited = 0; waited < ms && !done(); waited += 10) watcher.runOnce(10);
    return done();
  }
  // Gives false both when no hub window is registered and when the send itself fails.
  bool send(std::uint64_t kind, std::vector<std::uint8_t> payload) {
    auto hub = link->findClass("TVantorUSB");
    return hub && link->send(*hub, kind, payload, 0).ok();
  }
  // Text goes as kind 3 with a trailing NUL, the same form in which the hub sends "EXIT\0" back.
  bool sendText(const std::string& t) {
    std::vector<std::uint8_t> p(t.begin(), t.end());
    p.push_back(0);
    return send(3, p);
  }

  testing_support::TempDir tmp;
  fs::path run = tmp.path() / "run", bus = tmp.path() / "bus", home = tmp.path() / "home";
  std::map<std::string, std::string> env;
  platform::PollFdWatcher watcher;
  std::unique_ptr<platform::link::Link> link;
  std::unique_ptr<Program> simulator;
};

}  // namespace

TEST_F(HubProgram, SecondCopyIsRefusedAndTheFirstGoesOn) {
  auto first = startHub();
  ASSERT_TRUE(link->findClass("TVantorUSB")) << first->err();
  // A second copy with the same environment must end with a non-zero status and report the refusal
  // on stderr.
  Program second(fs::path(VANTOR_BIN_DIR) / "VantorUSB", {"--sim-bus", bus.string()}, env, tmp.path());
  EXPECT_GT(second.wait(10000), 0);
  EXPECT_NE(second.err().find("dialog: Vantor USB: Vantor USB is already running"), std::string::npos) << second.err();
  EXPECT_TRUE(first->running());
  EXPECT_TRUE(link->findClass("TVantorUSB"));
  first->terminate();
  EXPECT_EQ(first->wait(10000), 0) << first->err();
}

TEST_F(HubProgram, ModuleWindowIsServedAndToldWhenTheHubEnds) {
  std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>> got;
  // Counts the received messages whose dwData equals kind.
  auto count = [&](std::uint64_t kind) {
    return std::count_if(got.begin(), got.end(), [&](const auto& m) { return m.first == kind; });
  };
  // The module window exists before its instrument is identified, so the hub starts no program.
  ASSERT_TRUE(link->registerWindow("TfrmHalden4", "Halden 4 #77 ",
                                   [&](const platform::link::Message& m) -> std::int64_t {
                                     got.emplace_back(m.dwData, std::vector<std::uint8_t>(m.payload.begin(), m.payload.end()));
                                     return 0;
                                   },
                                   nullptr)
                  .ok());
  // The instrument is plugged in only after the module window exists and before the hub starts.
  simulator->write("plug 1 77 cps=20");
  ASSERT_TRUE(simulator->waitFor("ok plugged 77", 5000));
  auto hub = startHub();
  ASSERT_TRUE(link->findClass("TVantorUSB")) << hub->err();

  // "bump!" is answered inside our own send.
  ASSERT_TRUE(sendText("bump!"));
  // The kind-1 reply is checked with no pumping in between, because the hub answers while our send
  // is still in progress.
  ASSERT_EQ(count(1), 1);
  auto block = got.back().second;
  // The reply block is 200 bytes: byte 0 holds 1 and bytes 1–2 hold the serial "77".
  ASSERT_EQ(block.size(), 200u);
  EXPECT_EQ(block[0], 1);
  EXPECT_EQ(std::string(block.begin() + 1, block.begin() + 3), "77");

  // Waits for at least three kind-0 messages before the write-back.
  ASSERT_TRUE(pumpUntil([&] { return count(0) >= 3; })) << hub->err();

  // A write-back: the serial as plain text, then the block; the instrument takes bytes 0-63.
  block[17] = '9';
  ASSERT_TRUE(sendText("77"));
  ASSERT_TRUE(send(1, block));
  // Bytes 3 to 16 are fourteen zero bytes, which makes 28 hex digits between "3737" and "39".
  simulator->write("state 77");
  // Type 1, "77", fourteen 0 bytes, then our '9' at byte 17.
  ASSERT_TRUE(simulator->waitFor("state 77 feature=013737" + std::string(28, '0') + "39", 5000)) << simulator->out();

  hub->terminate();
  ASSERT_TRUE(pumpUntil([&] { return !hub->running(); }));
  EXPECT_EQ(hub->wait(0), 0) << hub->err();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().first, 3u);
  // When the hub ends, its last message to the module is kind 3 with the text "EXIT" and its NUL.
  EXPECT_EQ(std::string(got.back().second.begin(), got.back().second.end()), std::string("EXIT\0", 5));
  simulator->write("commands 77");
  // The simulator's command list for serial 77 must contain this entry once the hub has ended.
  EXPECT_TRUE(simulator->waitFor("5800000000000000", 5000)) << simulator->out();
  // The log line is written to stderr because the hub runs with --verbose.
  EXPECT_NE(hub->err().find("Received string \"bump!\""), std::string::npos);
}

// Two outside peers the hub must outlive: one that floods its window without ever reading
// a reply, and a module window that never greets. Polling of the live module goes on.
TEST_F(HubProgram, FloodingPeerAndSilentModuleDoNotStopTheHub) {
  std::vector<std::uint32_t> counts;
  ASSERT_TRUE(link->registerWindow("TfrmHalden4", "Halden 4 #77 ",
                                   [&](const platform::link::Message& m) -> std::int64_t {
                                     // Records byte 0 of each kind-0 message, so counts grows by
                                     // one per message.
                                     if (m.dwData == 0) counts.push_back(m.payload[0]);
                                     return 0;
                                   },
                                   nullptr)
                  .ok());
  // neverServed is never run, so the window on silentLink never handles anything the hub sends it.
  platform::PollFdWatcher neverServed;
  platform::link::Link silentLink(run / "vantor-usb", neverServed);
  ASSERT_TRUE(silentLink.registerWindow("TfrmHalden4", "Halden 4 #78 ", {}, nullptr).ok());
  simulator->write("plug 1 78 cps=5");
  simulator->write("plug 1 77 cps=20");
  ASSERT_TRUE(simulator->waitFor("ok plugged 77", 5000));
  auto hub = startHub();
  ASSERT_TRUE(pumpUntil([&] { return counts.size() >= 2; })) << hub->err();

  const auto endpoint = run / "vantor-usb" / platform::link::endpointName("TVantorUSB", "Vantor USB");
  // A raw SEQPACKET socket connects straight to the hub's endpoint without going through Link, so
  // nothing on this side ever reads a reply.
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, endpoint.c_str(), sizeof a.sun_path - 1);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  std::vector<std::uint8_t> buf(platform::link::kMaxFrame);
  // The hub sends HELLO first; it is read once, and nothing after it is read.
  ASSERT_GT(::recv(fd, buf.data(), buf.size(), 0), 0);  // HELLO
  // The 5-second send timeout keeps the flood loop from blocking forever once the socket buffer
  // fills.
  timeval limit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  const std::uint8_t frame[24] = {1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  int sent = 0;
  while (sent < 100000 && ::send(fd, frame, sizeof frame, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof frame)) ++sent;
  ::close(fd);
  EXPECT_LT(sent, 100000) << "the flooding peer was never closed";

  // Polling of the live module must go on: three more readings must arrive after the flood.
  const auto before = counts.size();
  ASSERT_TRUE(pumpUntil([&] { return counts.size() >= before + 3; })) << hub->err();
  EXPECT_TRUE(hub->running());
  // The silent window is passed over at its instrument's first reading, which on a loaded
  // machine may come after the counts above.
  EXPECT_TRUE(pumpUntil([&] { return hub->err().find("Module window \"Halden 4 #78 \" does not answer") != std::string::npos; }))
      << hub->err();
  hub->terminate();
  EXPECT_EQ(hub->wait(10000), 0) << hub->err();
}
