#pragma once
// One open HID interface, whatever carries it: a /dev/hidrawN node or a socket of the
// simulated instrument bus. Protocol code above this line cannot tell them apart.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/status.h"

namespace platform::hid {

class RawHidDevice {
 public:
  virtual ~RawHidDevice() = default;

  // The interface's path: "/dev/hidraw3" or the socket in the bus folder.
  virtual const std::string& path() const = 0;
  virtual std::uint16_t vendorId() const = 0;
  virtual std::uint16_t productId() const = 0;
  // The product name the device reports ("Korvane ..."), possibly empty.
  virtual const std::string& name() const = 0;
  virtual const std::vector<std::uint8_t>& reportDescriptor() const = 0;

  // Every report buffer below starts with the report ID byte, 0 when the interface does not
  // number its reports; the payload follows.

  // Waits up to timeoutMs for the next input report. Fault::Timeout when none came,
  // Fault::DeviceGone at once when the device has left (never after the time-out).
  virtual Status readInput(std::vector<std::uint8_t>& report, int timeoutMs) = 0;
  virtual Status writeOutput(std::span<const std::uint8_t> report) = 0;
  // `length` includes the ID byte. On success `report` holds what the device answered.
  virtual Status getFeature(std::uint8_t reportId, std::size_t length, std::vector<std::uint8_t>& report) = 0;
  virtual Status setFeature(std::span<const std::uint8_t> report) = 0;
};

}  // namespace platform::hid
