#pragma once
// Where HID interfaces come from: the kernel's hidraw nodes or a simulated instrument bus.
// A source lists what is present, reports arrivals and removals through an FdWatcher, and
// opens an entry on request.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/fd_watcher.h"
#include "platform/hid/raw_hid_device.h"
#include "platform/status.h"

namespace platform::hid {

// What can be known about an interface without opening it (as sysfs tells for hidraw).
struct DeviceEntry {
  std::string path;
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
};

class DeviceSource {
 public:
  using Arrived = std::function<void(const DeviceEntry&)>;
  using Left = std::function<void(const std::string& path)>;

  virtual ~DeviceSource() = default;
  // Starts watching for changes (callbacks run from `watcher`) and returns what is present
  // now. Watching starts first, so nothing that arrives meanwhile is missed; a device may be
  // both listed and reported as arrived, which the caller tolerates.
  virtual Status start(FdWatcher& watcher, Arrived arrived, Left left, std::vector<DeviceEntry>& present) = 0;
  virtual void stop() = 0;
  virtual Status open(const DeviceEntry& entry, std::unique_ptr<RawHidDevice>& device) = 0;
};

}  // namespace platform::hid
