// Raw-report recording: the hub writes what it exchanges with an instrument, and the
// simulator plays the file back as that instrument.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include "platform/hid/report_recording.h"
#include "tests/support/files.h"
#include "tests/support/private_desktop.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace platform::hid;
using testing_support::Program;

namespace {

TEST(ReportRecording, ReadsBackWhatIsWrittenAndNamesTheLineOfAFault) {
  const std::string good =
      "# vantor-usb report recording 1\n"
      "5 1 open 1781 08e9\n"
      "5 1 path /dev/hidraw0\n"
      "5 1 name Halden 4 USB\n"
      "5 1 descriptor 0501c0\n"
      "7 1 get-feature 0 65 000102\n"
      "9 2 open 046d c52b\n"
      "9 2 name \n"
      "12 1 output 004100000000000000\n"
      "20 1 input 0005\n"
      "21 1 fail input Device gone: /dev/hidraw0\n"
      "21 1 close\n";
  std::vector<RecordedDevice> devices;
  ASSERT_TRUE(parseRecording(good, devices).ok());
  ASSERT_EQ(devices.size(), 2u);
  const RecordedDevice& d = devices[0];
  EXPECT_EQ(d.vendorId, 0x1781);
  EXPECT_EQ(d.productId, 0x08E9);
  EXPECT_EQ(d.name, "Halden 4 USB");
  EXPECT_EQ(d.path, "/dev/hidraw0");
  EXPECT_EQ(d.descriptor, (std::vector<std::uint8_t>{0x05, 0x01, 0xC0}));
  ASSERT_EQ(d.events.size(), 4u);
  EXPECT_EQ(d.events[0].kind, RecordedEvent::Kind::GetFeature);
  EXPECT_EQ(d.events[0].length, 65u);
  EXPECT_EQ(d.events[0].report, (std::vector<std::uint8_t>{0, 1, 2}));
  EXPECT_EQ(d.events[2].ms, 20);
  EXPECT_EQ(d.events[2].report, (std::vector<std::uint8_t>{0, 5}));
  EXPECT_EQ(devices[1].name, "");

  const std::string head = "1 1 open 1781 08e9\n";
  const struct {
    const char* line;
    const char* why;
  } bad[] = {
      {"x 1 input 00", "line 2: no time and device"},
      {"5 0 input 00", "line 2: no time and device"},
      {"5 1 input 0", "line 2: bad report bytes"},
      {"5 1 input", "line 2: bad report bytes"},
      {"5 1 input zz", "line 2: bad report bytes"},
      {"5 3 input 00", "line 2: device 3 was not opened"},
      {"5 1 get-feature 0 65", "line 2: get-feature needs"},
      {"5 1 get-feature 300 65 00", "line 2: get-feature needs"},
      {"5 1 open 17810 08e9", "line 2: bad vendor or product"},
      {"5 1 sing 00", "line 2: unknown event sing"},
  };
  for (const auto& c : bad) {
    const auto st = parseRecording(head + c.line + "\n", devices);
    EXPECT_FALSE(st.ok()) << c.line;
    EXPECT_NE(st.detail.find(c.why), std::string::npos) << c.line << ": " << st.detail;
  }
}

std::vector<std::string> distinctInputs(const RecordedDevice& d) {
  std::vector<std::string> out;
  for (const auto& e : d.events)
    if (e.kind == RecordedEvent::Kind::Input) {
      std::string s(e.report.begin(), e.report.end());
      if (out.empty() || out.back() != s) out.push_back(s);
    }
  return out;
}

class Recording : public ::testing::Test {
 protected:
  void SetUp() override {
    env = testing_support::privateDesktop(run, home);
  }
  // Waits until the recording holds at least `n` different input reports of one interface.
  bool waitForInputs(const fs::path& file, std::size_t n, std::vector<RecordedDevice>& devices) {
    for (int i = 0; i < 3000; ++i) {
      if (parseRecording(testing_support::fileBytes(file), devices).ok() && !devices.empty() &&
          distinctInputs(devices[0]).size() >= n)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  testing_support::TempDir tmp;
  fs::path run = tmp.path() / "run", home = tmp.path() / "home";
  std::map<std::string, std::string> env;
};

// Recorded from a simulated instrument, played back by the simulator and recorded again: the
// hub meets the same device (identity, descriptor, record) and reads the same readings in
// the same order.
TEST_F(Recording, HubRecordsAndTheSimulatorReplaysTheInstrument) {
  const fs::path first = tmp.path() / "first.rec", second = tmp.path() / "second.rec";
  std::vector<RecordedDevice> recorded, replayed;
  {
    Program sim(fs::path(VANTOR_BIN_DIR) / "vantor-sim", {"--bus", (tmp.path() / "bus1").string(), "--second-ms", "100"},
                env, tmp.path());
    sim.write("plug 1 77 counts=3,1,4,1,5,9,2,6,5,3,5,8,9,7,9,3,2,3,8,4,6,2,6,4");
    ASSERT_TRUE(sim.waitFor("ok plugged 77", 10000));
    auto hubEnv = env;
    hubEnv["VANTOR_RECORD"] = first.string();  // the variable, as a user would set it
    Program hub(fs::path(VANTOR_BIN_DIR) / "VantorUSB", {"--sim-bus", (tmp.path() / "bus1").string()}, hubEnv,
                tmp.path());
    ASSERT_TRUE(waitForInputs(first, 16, recorded)) << hub.err() << testing_support::fileBytes(first);
    hub.terminate();
    EXPECT_EQ(hub.wait(10000), 0) << hub.err();
  }
  ASSERT_TRUE(parseRecording(testing_support::fileBytes(first), recorded).ok());
  ASSERT_EQ(recorded.size(), 1u);
  const auto& a = recorded[0];
  const bool identified = std::any_of(a.events.begin(), a.events.end(), [](const RecordedEvent& e) {
    return e.kind == RecordedEvent::Kind::Output && e.report.size() == 9 && e.report[1] == 'A';
  });
  EXPECT_TRUE(identified) << "the hub's identify command is not in the recording";

  {
    // The hub first, so that it meets the playback from its start: the recording goes on
    // at the pace it was made, whoever listens.
    Program hub(fs::path(VANTOR_BIN_DIR) / "VantorUSB",
                {"--sim-bus", (tmp.path() / "bus2").string(), "--record", second.string()}, env, tmp.path());
    for (int i = 0; i < 1000 && !fs::exists(second); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Program sim(fs::path(VANTOR_BIN_DIR) / "vantor-sim",
                {"--bus", (tmp.path() / "bus2").string(), "--second-ms", "100", "--replay", first.string()}, env,
                tmp.path());
    ASSERT_TRUE(sim.waitFor("ok plugged replay1", 10000)) << sim.out();
    ASSERT_TRUE(waitForInputs(second, 6, replayed)) << hub.err() << testing_support::fileBytes(second);
    hub.terminate();
    EXPECT_EQ(hub.wait(10000), 0) << hub.err();
  }
  ASSERT_TRUE(parseRecording(testing_support::fileBytes(second), replayed).ok());
  ASSERT_EQ(replayed.size(), 1u);
  const auto& b = replayed[0];
  EXPECT_EQ(b.vendorId, a.vendorId);
  EXPECT_EQ(b.productId, a.productId);
  EXPECT_EQ(b.name, a.name);
  EXPECT_EQ(b.descriptor, a.descriptor);
  auto firstFeature = [](const RecordedDevice& d) {
    for (const auto& e : d.events)
      if (e.kind == RecordedEvent::Kind::GetFeature) return e.report;
    return std::vector<std::uint8_t>();
  };
  EXPECT_FALSE(firstFeature(a).empty());
  EXPECT_EQ(firstFeature(b), firstFeature(a));
  // The readings the second hub read are readings the first read, in their order (it joined
  // the playback a little after it began; on a loaded machine a tick may pass over one).
  const auto was = distinctInputs(a), now = distinctInputs(b);
  auto at = was.begin();
  bool inOrder = true;
  for (const auto& report : now) {
    at = std::find(at, was.end(), report);
    if (at == was.end()) {
      inOrder = false;
      break;
    }
    ++at;
  }
  EXPECT_TRUE(inOrder) << "the replayed readings are not the recorded ones in their order";
}

}  // namespace
