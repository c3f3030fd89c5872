#pragma once
// Time as the module's behaviour sees it: the time stamp of a second and the one blocking
// pause of a write-back. Tests put a fake behind it.

#include <QDateTime>
#include <chrono>

namespace modules::framework {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual QDateTime now() const = 0;
  // Blocks the GUI thread; no window message or timer runs meanwhile.
  virtual void pause(std::chrono::milliseconds duration) = 0;
};

class SystemClock final : public Clock {
 public:
  QDateTime now() const override;
  void pause(std::chrono::milliseconds duration) override;
};

}  // namespace modules::framework
