#include "platform/qt_fd_watcher.h"

namespace platform {

QtFdWatcher::~QtFdWatcher() {
  for (auto& [fd, n] : notifiers_) delete n;
}

void QtFdWatcher::watch(int fd, std::function<void()> onReadable) {
  unwatch(fd);
  auto* n = new QSocketNotifier(fd, QSocketNotifier::Read);
  QObject::connect(n, &QSocketNotifier::activated, n, [cb = std::move(onReadable)] { cb(); });
  notifiers_[fd] = n;
}

void QtFdWatcher::unwatch(int fd) {
  auto it = notifiers_.find(fd);
  if (it == notifiers_.end()) return;
  // The notifier may be the one whose signal is running right now; the descriptor is
  // closed by the caller right after, so stop it now and delete it later.
  it->second->setEnabled(false);
  it->second->deleteLater();
  notifiers_.erase(it);
}

}  // namespace platform
