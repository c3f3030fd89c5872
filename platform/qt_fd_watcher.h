#pragma once
// FdWatcher on the Qt event loop: one QSocketNotifier per descriptor.

#include <QObject>
#include <QSocketNotifier>
#include <map>
#include <memory>

#include "platform/fd_watcher.h"

namespace platform {

class QtFdWatcher final : public FdWatcher {
 public:
  ~QtFdWatcher() override;
  void watch(int fd, std::function<void()> onReadable) override;
  void unwatch(int fd) override;

 private:
  std::map<int, QSocketNotifier*> notifiers_;
};

}  // namespace platform
