#pragma once
// The kernel's HID interfaces: libudev lists the hidraw nodes and reports their arrival and
// removal; vendor and product come from the parent HID device in sysfs, so that nodes of
// other devices are never opened.

#include <string_view>

#include "platform/hid/device_source.h"

struct udev;
struct udev_monitor;

namespace platform::hid {

class HidrawSource final : public DeviceSource {
 public:
  ~HidrawSource() override;
  Status start(FdWatcher& watcher, Arrived arrived, Left left, std::vector<DeviceEntry>& present) override;
  void stop() override;
  Status open(const DeviceEntry& entry, std::unique_ptr<RawHidDevice>& device) override;

 private:
  void onMonitor();

  udev* udev_ = nullptr;
  udev_monitor* monitor_ = nullptr;
  FdWatcher* watcher_ = nullptr;
  int monitorFd_ = -1;
  Arrived arrived_;
  Left left_;
};

// HID_ID of a hid device in sysfs, "0003:00001781:000008E9" (bus:vendor:product, hex).
bool parseHidId(std::string_view hidId, std::uint16_t& vendor, std::uint16_t& product);

}  // namespace platform::hid
