#pragma once
// Readiness of file descriptors, so that the link and the HID layer can run inside the Qt
// event loop of a program and inside a plain poll loop of a test with the same code.

#include <functional>
#include <map>

namespace platform {

class FdWatcher {
 public:
  virtual ~FdWatcher() = default;
  // Calls onReadable whenever fd is readable (or hung up) until unwatch(fd). A callback may
  // watch and unwatch descriptors, its own included.
  virtual void watch(int fd, std::function<void()> onReadable) = 0;
  virtual void unwatch(int fd) = 0;
};

// poll(2)-based watcher for code that runs without an event loop (tests, tools, benchmarks).
class PollFdWatcher final : public FdWatcher {
 public:
  void watch(int fd, std::function<void()> onReadable) override;
  void unwatch(int fd) override;
  // Waits up to timeoutMs (-1: forever) for readiness and runs the callbacks of the ready
  // descriptors. Returns the number of callbacks run.
  int runOnce(int timeoutMs);

 private:
  std::map<int, std::function<void()>> callbacks_;
};

}  // namespace platform
