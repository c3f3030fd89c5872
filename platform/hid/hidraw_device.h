#pragma once
// A /dev/hidrawN node: thin, defensive, nothing cached but what the node told at opening.

#include <memory>

#include "platform/hid/raw_hid_device.h"

namespace platform::hid {

class HidrawDevice final : public RawHidDevice {
 public:
  // Opens with O_CLOEXEC and confirms the node is hidraw (HIDIOCGRDESCSIZE) before asking
  // for its descriptor, IDs and name. A node that is not hidraw fails with Fault::BadData.
  static Status open(const std::string& path, std::unique_ptr<RawHidDevice>& out);
  ~HidrawDevice() override;

  const std::string& path() const override { return path_; }
  std::uint16_t vendorId() const override { return vendor_; }
  std::uint16_t productId() const override { return product_; }
  const std::string& name() const override { return name_; }
  const std::vector<std::uint8_t>& reportDescriptor() const override { return descriptor_; }

  Status readInput(std::vector<std::uint8_t>& report, int timeoutMs) override;
  Status writeOutput(std::span<const std::uint8_t> report) override;
  Status getFeature(std::uint8_t reportId, std::size_t length, std::vector<std::uint8_t>& report) override;
  Status setFeature(std::span<const std::uint8_t> report) override;

 private:
  HidrawDevice() = default;
  Status failure(int err) const;

  int fd_ = -1;
  std::string path_;
  std::uint16_t vendor_ = 0, product_ = 0;
  std::string name_;
  std::vector<std::uint8_t> descriptor_;
  bool numbered_ = false;  // read() leaves the ID byte out for interfaces that have none
};

}  // namespace platform::hid
