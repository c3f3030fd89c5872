#include "sim/epoll_fd_watcher.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace sim {

EpollFdWatcher::EpollFdWatcher() : epoll_(::epoll_create1(EPOLL_CLOEXEC)) {
  if (epoll_ < 0) throw std::system_error(errno, std::generic_category(), "epoll_create1");
}

EpollFdWatcher::~EpollFdWatcher() { ::close(epoll_); }

void EpollFdWatcher::watch(int fd, std::function<void()> onReadable) {
  const bool known = callbacks_.count(fd) > 0;
  callbacks_[fd] = std::make_shared<std::function<void()>>(std::move(onReadable));
  epoll_event ev{};
  ev.events = EPOLLIN;  // level-triggered, like poll: hang-ups and errors come regardless
  ev.data.fd = fd;
  if (alwaysReady_.count(fd)) return;
  if (::epoll_ctl(epoll_, known ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &ev) == 0) return;
  if (errno != EPERM) throw std::system_error(errno, std::generic_category(), "epoll_ctl");
  alwaysReady_.insert(fd);
}

void EpollFdWatcher::unwatch(int fd) {
  if (!callbacks_.erase(fd)) return;
  if (alwaysReady_.erase(fd)) return;
  // Fails only for a descriptor already closed, which epoll has forgotten by itself.
  (void)::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
}

int EpollFdWatcher::runOnce(int timeoutMs) {
  epoll_event events[64];
  const int n = ::epoll_wait(epoll_, events, 64, alwaysReady_.empty() ? timeoutMs : 0);
  int ran = 0;
  const std::vector<int> ready(alwaysReady_.begin(), alwaysReady_.end());
  for (int fd : ready) {
    auto it = callbacks_.find(fd);
    if (it == callbacks_.end()) continue;
    auto cb = it->second;
    (*cb)();
    ++ran;
  }
  for (int i = 0; i < n; ++i) {
    // An earlier callback of this batch may have unwatched the descriptor. If it also
    // watched a new one under the same number, that one gets a spurious call, which every
    // callback here tolerates (they all read without blocking).
    auto it = callbacks_.find(events[i].data.fd);
    if (it == callbacks_.end()) continue;
    auto cb = it->second;  // keeps the callback alive if it unwatches itself
    (*cb)();
    ++ran;
  }
  return ran;
}

}  // namespace sim
