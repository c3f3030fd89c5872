#pragma once
// FdWatcher on epoll, for the simulator's own loop: with hundreds of instruments it watches
// hundreds of sockets, and a poll(2) loop would rescan all of them for every request.

#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "platform/fd_watcher.h"

namespace sim {

class EpollFdWatcher final : public platform::FdWatcher {
 public:
  EpollFdWatcher();
  ~EpollFdWatcher() override;
  EpollFdWatcher(const EpollFdWatcher&) = delete;
  EpollFdWatcher& operator=(const EpollFdWatcher&) = delete;

  void watch(int fd, std::function<void()> onReadable) override;
  void unwatch(int fd) override;
  // Waits up to timeoutMs (-1: forever) and runs the callbacks of the ready descriptors.
  // Returns the number of callbacks run.
  int runOnce(int timeoutMs);

 private:
  int epoll_ = -1;
  std::unordered_map<int, std::shared_ptr<std::function<void()>>> callbacks_;
  // Regular files and devices such as /dev/null that epoll refuses; poll(2) calls them
  // always readable, and so does this watcher.
  std::unordered_set<int> alwaysReady_;
};

}  // namespace sim
