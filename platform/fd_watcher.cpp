#include "platform/fd_watcher.h"

#include <poll.h>

#include <vector>

namespace platform {

void PollFdWatcher::watch(int fd, std::function<void()> onReadable) { callbacks_[fd] = std::move(onReadable); }

void PollFdWatcher::unwatch(int fd) { callbacks_.erase(fd); }

int PollFdWatcher::runOnce(int timeoutMs) {
  std::vector<pollfd> fds;
  fds.reserve(callbacks_.size());
  for (const auto& [fd, cb] : callbacks_) fds.push_back({fd, POLLIN, 0});
  if (::poll(fds.data(), fds.size(), timeoutMs) <= 0) return 0;
  int ran = 0;
  for (const auto& p : fds) {
    if (!p.revents) continue;
    // A callback may have unwatched this descriptor (or another) meanwhile.
    auto it = callbacks_.find(p.fd);
    if (it == callbacks_.end()) continue;
    auto cb = it->second;  // copy: the callback may unwatch itself
    cb();
    ++ran;
  }
  return ran;
}

}  // namespace platform
