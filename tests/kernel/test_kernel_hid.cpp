// The HID layer and the hub against real kernel HID devices: simulated instruments made
// through /dev/uhid, found through libudev and served through hidraw. It runs where /dev/uhid
// can be opened: in the VM of tests/kernel/vm_test, or on a desktop as root. Elsewhere it is
// skipped, unless VANTOR_KERNEL_TEST=1 says that it has to run.

#include <gtest/gtest.h>
#include <libudev.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "models/instrument_model.h"
#include "platform/fd_watcher.h"
#include "platform/hid/hidraw_source.h"
#include "platform/link/link.h"
#include "sim/sim_thread.h"
#include "sim/uhid_port.h"
#include "tests/support/private_desktop.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace platform::hid;
using platform::Fault;
using testing_support::Program;

namespace {

bool mustRun() {
  const char* v = std::getenv("VANTOR_KERNEL_TEST");
  return v && std::string(v) == "1";
}

#define REQUIRE_UHID()                                                                              \
  do {                                                                                              \
    if (platform::Status st = sim::checkUhid(); !st) {                                              \
      if (mustRun()) FAIL() << platform::describe(st);                                              \
      GTEST_SKIP() << platform::describe(st) << "; the kernel test runs in a VM (tests/kernel/vm_test)"; \
    }                                                                                               \
  } while (0)

sim::SimOptions uhidOptions() {
  sim::SimOptions o;
  o.uhid = true;
  return o;
}

bool pumpUntil(platform::PollFdWatcher& watcher, const std::function<bool()>& done, int ms = 10000) {
  for (int waited = 0; waited < ms && !done(); waited += 10) watcher.runOnce(10);
  return done();
}

std::vector<std::uint8_t> withId(std::vector<std::uint8_t> payload) {
  payload.insert(payload.begin(), 0);
  return payload;
}

// Every report the instrument exchanges, through the kernel's hidraw node, as the hub's
// backend sees it: found by vendor and product, its descriptor, input, output, feature get
// and set, a memory page, the unplug and a replug.
TEST(KernelHid, HidrawNodesServeTheSimulatedInstruments) {
  REQUIRE_UHID();
  sim::SimThread sim(uhidOptions());
  ASSERT_TRUE(sim.started().ok()) << platform::describe(sim.started());
  ASSERT_EQ(sim.control("plug 1 77 counts=5,6,7"), "ok plugged 77");
  ASSERT_EQ(sim.control("plug 6 2001 cps=0"), "ok plugged 2001");
  const std::string node77 = sim.call([](sim::Simulator& s) { return s.hidrawNode("77"); });
  const std::string node2001 = sim.call([](sim::Simulator& s) { return s.hidrawNode("2001"); });
  ASSERT_FALSE(node77.empty()) << "no hidraw node for the instrument (hid-generic loaded?)";
  ASSERT_FALSE(node2001.empty());

  platform::PollFdWatcher watcher;
  HidrawSource source;
  std::vector<std::string> arrivals, departures;
  std::vector<DeviceEntry> present;
  ASSERT_TRUE(source
                  .start(
                      watcher, [&](const DeviceEntry& e) { arrivals.push_back(e.path); },
                      [&](const std::string& path) { departures.push_back(path); }, present)
                  .ok());
  std::vector<DeviceEntry> ours;
  std::copy_if(present.begin(), present.end(), std::back_inserter(ours), [](const DeviceEntry& e) {
    return e.vendorId == models::kVendorId && e.productId == models::kProductId;
  });
  // Both, by vendor and product (a desktop may have a real instrument attached as well).
  for (const auto& node : {node77, node2001})
    EXPECT_TRUE(std::any_of(ours.begin(), ours.end(), [&](const DeviceEntry& e) { return e.path == node; })) << node;

  std::unique_ptr<RawHidDevice> h4, n200;
  ASSERT_TRUE(source.open({node77, models::kVendorId, models::kProductId}, h4).ok());
  ASSERT_TRUE(source.open({node2001, models::kVendorId, models::kProductId}, n200).ok());
  EXPECT_EQ(h4->vendorId(), models::kVendorId);
  EXPECT_EQ(h4->productId(), models::kProductId);
  EXPECT_EQ(h4->name(), "Halden 4 USB");
  EXPECT_EQ(n200->name(), "Nimbrel 200");
  EXPECT_EQ(h4->reportDescriptor(), sim::instrumentDescriptor());

  // Input: one reading a second; the kernel delivers it without an ID byte, the backend adds 0.
  sim.call([](sim::Simulator& s) { s.advanceSeconds(1); return 0; });
  std::vector<std::uint8_t> report;
  ASSERT_TRUE(h4->readInput(report, 5000).ok());
  EXPECT_EQ(report, sim.call([](sim::Simulator& s) { return s.find("77")->inputReport(); }));
  EXPECT_EQ(report[1], 5);  // the first of the exact counts

  // Output: a command record reaches the instrument.
  ASSERT_TRUE(h4->writeOutput(withId({'P', 'a', 0, 0, 0, 0, 0, 0})).ok());
  // The kernel passes an output report on without waiting for the device to take it.
  EXPECT_TRUE(pumpUntil(watcher, [&] { return sim.call([](sim::Simulator& s) { return s.find("77")->pulseRate(); }) == 10; }));

  // Feature get and set: the record, and a record written back.
  ASSERT_TRUE(h4->getFeature(0, 1 + sim::kFeatureBytes, report).ok());
  const auto record = sim.call([](sim::Simulator& s) { return s.find("77")->record(); });
  ASSERT_EQ(report.size(), 1 + sim::kFeatureBytes);
  EXPECT_TRUE(std::equal(record.begin(), record.end(), report.begin() + 1));
  report[18] = '9';
  ASSERT_TRUE(h4->setFeature(report).ok());
  EXPECT_EQ(sim.call([](sim::Simulator& s) { return s.find("77")->record()[17]; }), '9');

  // A memory page: asked for by command, read as the feature report with its number echoed.
  ASSERT_TRUE(n200->writeOutput(withId({'M', 2, 0, 0, 0, 0, 0, 0})).ok());
  ASSERT_TRUE(n200->getFeature(0, 1 + sim::kFeatureBytes, report).ok());
  const auto page = sim.call([](sim::Simulator& s) { return s.find("2001")->memory().page(2); });
  ASSERT_EQ(report.size(), 1 + sim::kFeatureBytes);
  EXPECT_TRUE(std::equal(page.begin(), page.end(), report.begin() + 1));
  EXPECT_EQ(report[49], 2);
  EXPECT_EQ(report[50], 0);

  // Unplugged: the open node answers "gone" at once, and the monitor reports the departure.
  ASSERT_EQ(sim.control("unplug 77"), "ok unplugged 77");
  EXPECT_EQ(h4->readInput(report, 5000).fault, Fault::DeviceGone);
  EXPECT_EQ(h4->writeOutput(withId({0, 0, 0, 0, 0, 0, 0, 0})).fault, Fault::DeviceGone);
  auto has = [](const std::vector<std::string>& list, const std::string& path) {
    return std::find(list.begin(), list.end(), path) != list.end();
  };
  ASSERT_TRUE(pumpUntil(watcher, [&] { return has(departures, node77); })) << "no removal from udev (is udevd running?)";
  EXPECT_FALSE(has(departures, node2001));

  // Plugged again: a new arrival, a node that serves. (Arrivals that udevd announced after
  // the listing above may come first: a source may report a listed device again.)
  ASSERT_EQ(sim.control("plug 1 77"), "ok plugged 77");
  const std::string again = sim.call([](sim::Simulator& s) { return s.hidrawNode("77"); });
  ASSERT_TRUE(pumpUntil(watcher, [&] { return has(arrivals, again); })) << "no arrival from udev";
  ASSERT_TRUE(source.open({again, models::kVendorId, models::kProductId}, h4).ok());
  EXPECT_TRUE(h4->getFeature(0, 1 + sim::kFeatureBytes, report).ok());
  source.stop();
}

// The rule the project ships for /etc/udev/rules.d tags the instrument's node for the
// desktop user (uaccess). Checked where udevd runs with that rule installed, as in the VM.
TEST(KernelHid, ShippedUdevRuleTagsTheInstrumentsNode) {
  REQUIRE_UHID();
  if (!std::getenv("VANTOR_UDEV_RULE_INSTALLED")) GTEST_SKIP() << "udevd with the shipped rule is not running here";
  sim::SimThread sim(uhidOptions());
  ASSERT_EQ(sim.control("plug 4 3301"), "ok plugged 3301");
  const std::string node = sim.call([](sim::Simulator& s) { return s.hidrawNode("3301"); });
  ASSERT_FALSE(node.empty());
  struct stat st {};
  ASSERT_EQ(::stat(node.c_str(), &st), 0);

  udev* u = udev_new();
  ASSERT_TRUE(u);
  bool tagged = false;
  std::string tags;
  for (int i = 0; i < 500 && !tagged; ++i) {
    if (udev_device* d = udev_device_new_from_devnum(u, 'c', st.st_rdev)) {
      tags.clear();
      for (udev_list_entry* e = udev_device_get_tags_list_entry(d); e; e = udev_list_entry_get_next(e)) {
        tags += std::string(udev_list_entry_get_name(e)) + " ";
        if (std::strcmp(udev_list_entry_get_name(e), "uaccess") == 0) tagged = true;
      }
      udev_device_unref(d);
    }
    if (!tagged) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  udev_unref(u);
  EXPECT_TRUE(tagged) << node << " carries the tags: " << tags;
}

// The real programs: vantor-sim --uhid and the unmodified hub on its hidraw backend, seen
// from outside as the module windows see them.
class KernelHub : public ::testing::Test {
 protected:
  void SetUp() override {
    env = testing_support::privateDesktop(run, home);
    ASSERT_TRUE(platform::link::prepareLinkDir(run / "vantor-usb").ok());
    link = std::make_unique<platform::link::Link>(run / "vantor-usb", watcher);
  }
  bool pump(const std::function<bool()>& done, int ms = 20000) { return pumpUntil(watcher, done, ms); }
  bool sendToHub(std::uint64_t kind, std::vector<std::uint8_t> payload) {
    auto hub = link->findClass("TVantorUSB");
    return hub && link->send(*hub, kind, payload, 0).ok();
  }
  bool sendText(const std::string& t) {
    std::vector<std::uint8_t> p(t.begin(), t.end());
    p.push_back(0);
    return sendToHub(3, p);
  }
  // A connection keeps the caption of its greeting; a new one hears the caption now.
  std::string hubCaption() {
    platform::PollFdWatcher unused;
    platform::link::Link fresh(run / "vantor-usb", unused);
    auto hub = fresh.findClass("TVantorUSB");
    return hub ? hub->caption : std::string();
  }
  // A module window for the instrument, counting the readings relayed to it.
  void moduleWindow(int type, const std::string& serial, std::vector<std::uint32_t>& counts,
                    std::vector<std::uint8_t>* block = nullptr) {
    const auto& module = models::modelFor(type).module;
    ASSERT_TRUE(link->registerWindow(module.windowClass, module.caption(serial),
                                     [&counts, block](const platform::link::Message& m) -> std::int64_t {
                                       if (m.dwData == 0 && m.payload.size() >= 1) counts.push_back(m.payload[0]);
                                       if (m.dwData == 1 && block) block->assign(m.payload.begin(), m.payload.end());
                                       return 0;
                                     },
                                     nullptr)
                    .ok());
  }

  testing_support::TempDir tmp;
  fs::path run = tmp.path() / "run", home = tmp.path() / "home";
  std::map<std::string, std::string> env;
  platform::PollFdWatcher watcher;
  std::unique_ptr<platform::link::Link> link;
};

TEST_F(KernelHub, HubFindsIdentifiesAndServesInstrumentsThroughHidraw) {
  REQUIRE_UHID();
  // Module windows for a count-rate and a data-logging instrument: the hub starts no program
  // for them, and each is found only by the model and serial the hub read through the kernel.
  std::vector<std::uint32_t> h4Counts, n200Counts;
  std::vector<std::uint8_t> block;
  moduleWindow(1, "77", h4Counts, &block);
  moduleWindow(6, "2001", n200Counts);

  Program simulator(fs::path(VANTOR_BIN_DIR) / "vantor-sim", {"--uhid", "--second-ms", "200"}, env, tmp.path());
  simulator.write("plug 1 77 cps=20");
  simulator.write("plug 6 2001 cps=30");
  ASSERT_TRUE(simulator.waitFor("ok plugged 2001", 10000)) << simulator.out() << simulator.err();
  Program hub(fs::path(VANTOR_BIN_DIR) / "VantorUSB", {"--verbose"}, env, tmp.path());

  ASSERT_TRUE(pump([&] { return h4Counts.size() >= 3 && n200Counts.size() >= 3; })) << hub.err();
  EXPECT_EQ(hubCaption(), "Vantor USB -- 2 Devices Connected");
  simulator.write("commands 77");
  EXPECT_TRUE(simulator.waitFor(" 4100000000000000", 5000)) << simulator.out();  // identify

  // A command from the module reaches the instrument: test pulses, 10 a second, come back.
  ASSERT_TRUE(sendText("X77YPa"));
  simulator.write("commands 77");
  EXPECT_TRUE(simulator.waitFor("5061000000000000", 5000)) << simulator.out();
  EXPECT_TRUE(pump([&] { return h4Counts.size() >= 2 && h4Counts.back() == 11 && h4Counts[h4Counts.size() - 2] == 11; }))
      << hub.err();

  // A record written back: the serial as text, then the block; the instrument takes bytes 0-63.
  ASSERT_TRUE(sendText("bump!"));
  ASSERT_EQ(block.size(), 200u) << hub.err();
  block[17] = '9';
  ASSERT_TRUE(sendText("77"));
  ASSERT_TRUE(sendToHub(1, block));
  simulator.write("state 77");
  EXPECT_TRUE(simulator.waitFor("state 77 feature=013737" + std::string(28, '0') + "39", 5000)) << simulator.out();

  // Unplugged: a departure; plugged again: a new arrival, relayed again.
  simulator.write("unplug 77");
  ASSERT_TRUE(pump([&] { return hubCaption() == "Vantor USB Beta -- 1 Devices Connected"; })) << hubCaption() << hub.err();
  EXPECT_TRUE(pump([&] { return hub.err().find("Device disconnected") != std::string::npos; })) << hub.err();
  const auto before = h4Counts.size();
  simulator.write("plug 1 77 counts=41,42,43,44,45,46,47,48,49,50");
  ASSERT_TRUE(pump([&] { return hubCaption() == "Vantor USB -- 2 Devices Connected"; })) << hubCaption() << hub.err();
  EXPECT_TRUE(pump([&] {
    return std::any_of(h4Counts.begin() + static_cast<std::ptrdiff_t>(before), h4Counts.end(),
                       [](std::uint32_t c) { return c >= 42 && c <= 51; });
  })) << hub.err();

  hub.terminate();
  EXPECT_TRUE(pump([&] { return !hub.running(); }));
  EXPECT_EQ(hub.wait(0), 0) << hub.err();
  simulator.write("quit");
  EXPECT_EQ(simulator.wait(10000), 0);
}

}  // namespace
