#pragma once
// One connection to a simulated instrument on the bus folder (frames in sim_wire.h).

#include <deque>
#include <memory>
#include <optional>

#include "platform/hid/raw_hid_device.h"
#include "platform/hid/sim_wire.h"

namespace platform::hid {

class SimBusDevice final : public RawHidDevice {
 public:
  // Connects to the socket and waits for its HELLO. A socket nobody listens on any more
  // (a simulator that died) fails with Fault::DeviceGone.
  static Status connect(const std::string& path, std::unique_ptr<RawHidDevice>& out);
  ~SimBusDevice() override;

  const std::string& path() const override { return path_; }
  std::uint16_t vendorId() const override { return hello_.vendor; }
  std::uint16_t productId() const override { return hello_.product; }
  const std::string& name() const override { return hello_.name; }
  const std::vector<std::uint8_t>& reportDescriptor() const override { return hello_.descriptor; }

  Status readInput(std::vector<std::uint8_t>& report, int timeoutMs) override;
  Status writeOutput(std::span<const std::uint8_t> report) override;
  Status getFeature(std::uint8_t reportId, std::size_t length, std::vector<std::uint8_t>& report) override;
  Status setFeature(std::span<const std::uint8_t> report) override;

 private:
  SimBusDevice() = default;
  Status send(const simwire::Frame& f);
  // Waits for the answer to `seq`, skipping answers to requests given up on.
  Status answer(std::uint32_t seq, int timeoutMs, simwire::Frame& out);
  Status receive(int timeoutMs, simwire::Frame& out);
  Status broken(const std::string& why);

  int fd_ = -1;
  std::string path_;
  simwire::Hello hello_;
  std::uint32_t seq_ = 0;
  // The READ or POLL awaiting its answer. The simulator holds a READ until a report comes,
  // as a hidraw read waits. One whose caller gave up stays outstanding and its report, when
  // it comes, is kept for the next read instead of being lost; so there is never more than
  // one outstanding.
  std::optional<std::uint32_t> inputPending_;
  bool pendingIsPoll_ = false;
  std::deque<std::vector<std::uint8_t>> early_;
};

}  // namespace platform::hid
