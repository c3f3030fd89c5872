#pragma once
// An interface of a report recording (platform/hid/report_recording.h) played back as a
// plugged device: the recorded identity and descriptor, the recorded input reports at their
// recorded times after plugging, and the recorded answers to feature requests in the order
// they were given. Output and feature reports from the host are taken; one the recording
// also holds moves the playback of answers to the place after it, so that a host repeating
// the recorded conversation (a memory page asked for, then read) gets the recorded answers.

#include <cstdint>
#include <string>

#include "platform/hid/report_recording.h"
#include "sim/plugged_device.h"

namespace sim {

class ReplayedDevice final : public PluggedDevice {
 public:
  ReplayedDevice(platform::hid::RecordedDevice recording, std::string serial);

  std::uint16_t vendorId() const override { return rec_.vendorId; }
  std::uint16_t productId() const override { return rec_.productId; }
  std::string productName() const override { return rec_.name; }
  std::string serialNumber() const override { return serial_; }
  const std::vector<std::uint8_t>& descriptor() const override { return rec_.descriptor; }

  void elapsed(std::int64_t ms) override;
  // Empty before the first recorded input report is due.
  std::vector<std::uint8_t> inputReport() const override;
  int takeOutput(std::span<const std::uint8_t> report) override;
  std::vector<std::uint8_t> featureReport(std::uint8_t reportId, std::size_t length) override;
  int takeFeature(std::span<const std::uint8_t> report) override;

 private:
  using Kind = platform::hid::RecordedEvent::Kind;
  // Moves the playback past the next recorded event of `kind` carrying `report`, if one
  // follows within a short look-ahead.
  void follow(Kind kind, std::span<const std::uint8_t> report);

  platform::hid::RecordedDevice rec_;
  std::string serial_;
  std::int64_t now_ = 0;         // ms since plugging
  std::size_t nextInput_ = 0;    // index into rec_.events of the next input not yet due
  std::ptrdiff_t current_ = -1;  // index of the input report presented now
  std::size_t cursor_ = 0;       // where the exchange with the host stands in rec_.events
  std::vector<std::uint8_t> lastFeature_;
};

}  // namespace sim
