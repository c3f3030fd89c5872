#pragma once
// A plugged device as a kernel HID device, made through /dev/uhid: USB bus, the device's
// vendor, product, name, serial (uniq) and report descriptor. The kernel's hidraw node then
// serves it to any program as a real instrument would be served: input reports go in as
// UHID_INPUT2, output reports come out as UHID_OUTPUT, feature reads and writes as
// UHID_GET_REPORT and UHID_SET_REPORT answered from the device. Closing the port destroys
// the kernel device (UHID_DESTROY), which hidraw's readers see as an unplug.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/fd_watcher.h"
#include "platform/status.h"
#include "sim/instrument_port.h"
#include "sim/plugged_device.h"

namespace sim {

inline constexpr const char* kUhidPath = "/dev/uhid";

// Whether uhid can be used here: a clear error (missing module, no permission) before any plug.
platform::Status checkUhid(const std::string& uhidPath = kUhidPath);

class UhidPort final : public InstrumentPort {
 public:
  // Creates the kernel device. `phys` names it uniquely among this machine's HID devices
  // (the kernel's HID_PHYS), so that its hidraw node can be found. Waits up to `nodeWait`
  // for that node, which the kernel makes asynchronously; hidrawNode() is empty when it
  // did not come (no hid-generic, say), which is not a failure of the device itself.
  static platform::Status open(platform::FdWatcher& watcher, PluggedDevice& device, const std::string& phys,
                               std::chrono::milliseconds nodeWait, std::unique_ptr<InstrumentPort>& out,
                               const std::string& uhidPath = kUhidPath);
  ~UhidPort() override;
  UhidPort(const UhidPort&) = delete;
  UhidPort& operator=(const UhidPort&) = delete;

  void deliver(const std::vector<std::uint8_t>& report) override;
  int connections() const override { return opened_ ? 1 : 0; }
  // "/dev/hidrawN", or empty when the node did not appear in time.
  const std::string& hidrawNode() const { return node_; }

 private:
  UhidPort(platform::FdWatcher& watcher, PluggedDevice& device) : watcher_(watcher), device_(device) {}
  void serve();

  platform::FdWatcher& watcher_;
  PluggedDevice& device_;
  int fd_ = -1;
  bool numbered_ = false;  // the descriptor numbers its reports
  bool opened_ = false;  // some program has the hidraw node open
  std::string node_;
};

// The hidraw node of the HID device whose HID_PHYS is `phys`, or empty.
std::string hidrawNodeOf(const std::string& phys);

}  // namespace sim
