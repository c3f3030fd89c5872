#pragma once
// How a plugged device meets its host: a listening socket in a simulated bus folder
// (bus_port.h) or a kernel HID device made through /dev/uhid (uhid_port.h). A port answers
// the host's requests from its device as they come, through the FdWatcher it was given;
// the simulator hands it each input report as the device produces it. Closing (destroying)
// the port is the unplug.

#include <cstdint>
#include <vector>

namespace sim {

class InstrumentPort {
 public:
  virtual ~InstrumentPort() = default;
  // A new input report (ID byte first) for every reader.
  virtual void deliver(const std::vector<std::uint8_t>& report) = 0;
  // Readers that have the device open now.
  virtual int connections() const = 0;
};

}  // namespace sim
