// What can be tested of the hidraw backend on a machine without HID devices.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "platform/fd_watcher.h"
#include "platform/hid/hidraw_device.h"
#include "platform/hid/hidraw_source.h"
#include "platform/hid/wait_readable.h"

using namespace platform::hid;
using platform::Fault;

namespace {

TEST(Hidraw, ParsesHidIdOfSysfs) {
  struct Case {
    const char* text;
    bool ok;
    std::uint16_t vendor, product;
  };
  const Case cases[] = {
      {"0003:00001781:000008E9", true, 0x1781, 0x08E9},
      {"0005:0000046d:0000b012", true, 0x046D, 0xB012},
      {"0003:00011781:000008E9", false, 0, 0},  // vendor over 16 bits
      {"0003:1781", false, 0, 0},
      {"0003::08E9", false, 0, 0},
      {"0003:1781:08E9:1", false, 0, 0},
      {"0003:17x1:08E9", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const auto& c : cases) {
    std::uint16_t v = 0, p = 0;
    EXPECT_EQ(parseHidId(c.text, v, p), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.vendor) << c.text;
      EXPECT_EQ(p, c.product) << c.text;
    }
  }
}

TEST(Hidraw, RefusesNodesThatAreNotHidraw) {
  std::unique_ptr<RawHidDevice> dev;
  EXPECT_EQ(HidrawDevice::open("/dev/null", dev).fault, Fault::BadData);
  EXPECT_EQ(HidrawDevice::open("/dev/hidraw-that-does-not-exist", dev).fault, Fault::NotFound);
  EXPECT_FALSE(dev);
}

TEST(Hidraw, EnumerationWorksWithoutDevices) {
  platform::PollFdWatcher watcher;
  HidrawSource source;
  std::vector<DeviceEntry> present;
  const auto st = source.start(watcher, {}, {}, present);
  // Containers may lack the udev netlink socket; the failure must then say so.
  if (!st) GTEST_SKIP() << platform::describe(st);
  for (const auto& e : present) EXPECT_EQ(e.path.rfind("/dev/", 0), 0u) << e.path;
  source.stop();
}

TEST(Hidraw, ShippedUdevRuleGrantsTheInstrumentsToTheDesktopUser) {
  std::ifstream f(std::string(VANTOR_SOURCE_DIR) + "/packaging/udev/70-vantor-usb.rules");
  ASSERT_TRUE(f);
  const std::string rule((std::istreambuf_iterator<char>(f)), {});
  for (const char* part : {"KERNEL==\"hidraw*\"", "ATTRS{idVendor}==\"1781\"", "ATTRS{idProduct}==\"08e9\"",
                           "TAG+=\"uaccess\""})
    EXPECT_NE(rule.find(part), std::string::npos) << part;
  // The HID device's name, upper-case hex as the kernel writes it: real and uhid-made devices.
  EXPECT_NE(rule.find("KERNELS==\"0003:1781:08E9.*\""), std::string::npos);
}

TEST(WaitReadable, KeepsTimeoutDataAndHangUpApart) {
  int p[2];
  ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
  EXPECT_EQ(waitReadable(p[0], 0, "pipe").fault, Fault::Timeout);
  EXPECT_EQ(waitReadable(p[0], 20, "pipe").fault, Fault::Timeout);
  ASSERT_EQ(::write(p[1], "x", 1), 1);
  EXPECT_TRUE(waitReadable(p[0], 0, "pipe"));
  // Gone wins over queued data: with a generous time-out it must still answer at once.
  ::close(p[1]);
  EXPECT_EQ(waitReadable(p[0], 60000, "pipe").fault, Fault::DeviceGone);
  ::close(p[0]);
}

}  // namespace
