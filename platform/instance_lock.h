#pragma once
// Single instance of a program: an exclusive flock on a file in the link folder, held for
// the life of the holder. The kernel drops it when the holder dies, however it dies.

#include <filesystem>

#include "platform/status.h"

namespace platform {

class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Busy when another process holds it.
  Status acquire(const std::filesystem::path& file);
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace platform
