#pragma once
// The simulated instrument bus: a folder watched with inotify, one socket per instrument.

#include <set>

#include "platform/hid/device_source.h"

namespace platform::hid {

class SimBusSource final : public DeviceSource {
 public:
  explicit SimBusSource(std::string folder);
  ~SimBusSource() override;
  Status start(FdWatcher& watcher, Arrived arrived, Left left, std::vector<DeviceEntry>& present) override;
  void stop() override;
  Status open(const DeviceEntry& entry, std::unique_ptr<RawHidDevice>& device) override;

 private:
  void onEvents();
  // Lists the folder and reports what changed since the last look (after a queue overflow).
  std::vector<DeviceEntry> scan();
  bool entryFor(const std::string& name, DeviceEntry& e) const;

  std::string folder_;
  FdWatcher* watcher_ = nullptr;
  int inotify_ = -1;
  Arrived arrived_;
  Left left_;
  std::set<std::string> known_;
};

}  // namespace platform::hid
