#pragma once
// One HID interface held in memory, so that the agent can be driven with any descriptor and
// any report bytes; and a descriptor that numbers its reports and has signed fields.

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/hid/device_source.h"

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

// Report 1 input: an 8-bit field -128..127 (usage 0x30), a 12-bit field -2048..2047 with unit
// exponent 0x08 (usage 0x31), 4 bits of padding. Report 2 output: four bytes (usage 0x43).
// Report 3 feature: eight bytes (usage 0x44). Usage page 1 throughout.
inline const Bytes& numberedSignedDescriptor() {
  static const Bytes d = {
      0x05, 0x01, 0x09, 0x00, 0xA1, 0x01,                                      //
      0x85, 0x01, 0x15, 0x80, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x01, 0x09, 0x30, 0x81, 0x02,  //
      0x16, 0x00, 0xF8, 0x26, 0xFF, 0x07, 0x55, 0x08, 0x75, 0x0C, 0x09, 0x31, 0x81, 0x02,  //
      0x75, 0x04, 0x81, 0x03,                                                  //
      0x85, 0x02, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x55, 0x00, 0x75, 0x08, 0x95, 0x04, 0x09, 0x43, 0x91, 0x02,  //
      0x85, 0x03, 0x95, 0x08, 0x09, 0x44, 0xB1, 0x02,                          //
      0xC0};
  return d;
}

// What the device holds and what it was sent; shared between the source and its devices.
struct MemoryInterface {
  Bytes descriptor;
  std::uint16_t vendorId = 0x1781, productId = 0x08E9;
  std::deque<Bytes> inputs;          // each with its ID byte first; none left: a time-out
  std::map<std::uint8_t, Bytes> features;  // answers to a feature read, ID byte first
  std::vector<Bytes> sent;           // outputs and feature writes, as they reached the device
};

class MemoryDevice : public platform::hid::RawHidDevice {
 public:
  explicit MemoryDevice(std::shared_ptr<MemoryInterface> intf) : intf_(std::move(intf)) {}
  const std::string& path() const override { return path_; }
  std::uint16_t vendorId() const override { return intf_->vendorId; }
  std::uint16_t productId() const override { return intf_->productId; }
  const std::string& name() const override { return path_; }
  const Bytes& reportDescriptor() const override { return intf_->descriptor; }

  platform::Status readInput(Bytes& report, int) override {
    if (intf_->inputs.empty()) return platform::Status::fail(platform::Fault::Timeout, path_);
    report = std::move(intf_->inputs.front());
    intf_->inputs.pop_front();
    return {};
  }
  platform::Status writeOutput(std::span<const std::uint8_t> report) override {
    intf_->sent.emplace_back(report.begin(), report.end());
    return {};
  }
  platform::Status getFeature(std::uint8_t id, std::size_t length, Bytes& report) override {
    const auto it = intf_->features.find(id);
    if (it == intf_->features.end()) return platform::Status::fail(platform::Fault::NotFound, path_);
    report.assign(it->second.begin(), it->second.begin() + std::min(length, it->second.size()));
    return {};
  }
  platform::Status setFeature(std::span<const std::uint8_t> report) override { return writeOutput(report); }

 private:
  std::shared_ptr<MemoryInterface> intf_;
  std::string path_ = "memory";
};

class MemorySource : public platform::hid::DeviceSource {
 public:
  explicit MemorySource(std::shared_ptr<MemoryInterface> intf) : intf_(std::move(intf)) {}
  platform::Status start(platform::FdWatcher&, Arrived, Left, std::vector<platform::hid::DeviceEntry>& present) override {
    present = {{"memory", intf_->vendorId, intf_->productId}};
    return {};
  }
  void stop() override {}
  platform::Status open(const platform::hid::DeviceEntry&, std::unique_ptr<platform::hid::RawHidDevice>& device) override {
    device = std::make_unique<MemoryDevice>(intf_);
    return {};
  }

 private:
  std::shared_ptr<MemoryInterface> intf_;
};

}  // namespace testing_support
