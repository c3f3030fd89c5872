#pragma once
// A plugged device on the simulated bus: one listening socket in the bus folder, frames in
// platform/hid/sim_wire.h, an input queue per connection bounded as hidraw bounds a reader's.

#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/fd_watcher.h"
#include "platform/status.h"
#include "sim/instrument_port.h"
#include "sim/plugged_device.h"

namespace sim {

// Prepares the bus folder and removes sockets that dead simulators left in it.
platform::Status prepareBus(const std::string& folder);

class BusPort final : public InstrumentPort {
 public:
  // Binds the device's socket in `folder`; `plugNumber` keeps the temporary names of one
  // simulator apart.
  static platform::Status open(platform::FdWatcher& watcher, PluggedDevice& device, const std::string& folder,
                               std::uint64_t plugNumber, std::size_t inputQueue, std::unique_ptr<InstrumentPort>& out);
  ~BusPort() override;  // unlinks the name first, then hangs up on every connection
  BusPort(const BusPort&) = delete;
  BusPort& operator=(const BusPort&) = delete;

  void deliver(const std::vector<std::uint8_t>& report) override;
  int connections() const override { return static_cast<int>(connections_.size()); }

 private:
  struct Connection {
    int fd = -1;
    std::deque<std::vector<std::uint8_t>> queue;
    // A READ that found the queue empty waits here for the next report, as a read of a
    // hidraw node waits; the client has at most one outstanding.
    std::optional<std::uint32_t> pendingRead;
  };

  BusPort(platform::FdWatcher& watcher, PluggedDevice& device, std::size_t inputQueue)
      : watcher_(watcher), device_(device), inputQueue_(inputQueue) {}
  void accept();
  void serve(Connection& c);
  // False when the connection has to go.
  bool answer(Connection& c, std::span<const std::uint8_t> frame);
  bool sendInput(Connection& c, std::uint32_t seq, const std::vector<std::uint8_t>& report);
  void drop(int fd);

  platform::FdWatcher& watcher_;
  PluggedDevice& device_;
  std::size_t inputQueue_;
  std::string path_;
  int listenFd_ = -1;
  std::list<Connection> connections_;
};

}  // namespace sim
