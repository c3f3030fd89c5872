#pragma once
// What a host sees of a plugged device and does with it, whatever carries the reports (a
// socket of the simulated bus or a kernel HID device made through /dev/uhid): its identity,
// its report descriptor and its reports. Every report buffer here starts with the report-ID
// byte, 0 for a device that numbers none of its reports, as hidraw hands them over.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sim {

class PluggedDevice {
 public:
  virtual ~PluggedDevice() = default;

  virtual std::uint16_t vendorId() const = 0;
  virtual std::uint16_t productId() const = 0;
  virtual std::string productName() const = 0;
  virtual std::string serialNumber() const = 0;
  virtual const std::vector<std::uint8_t>& descriptor() const = 0;

  // One simulated second passed / `ms` simulated milliseconds have passed since plugging.
  virtual void second() {}
  virtual void elapsed(std::int64_t ms) { (void)ms; }
  // The input report the device presents now.
  virtual std::vector<std::uint8_t> inputReport() const = 0;
  // An output report from the host: the bytes taken, or -errno.
  virtual int takeOutput(std::span<const std::uint8_t> report) = 0;
  // The feature report asked for, at most `length` bytes with the ID byte; empty when the
  // device does not answer.
  virtual std::vector<std::uint8_t> featureReport(std::uint8_t reportId, std::size_t length) = 0;
  // A feature report from the host: the bytes taken, or -errno.
  virtual int takeFeature(std::span<const std::uint8_t> report) = 0;
};

}  // namespace sim
