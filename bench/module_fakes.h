#pragma once
// What a module needs around it in a benchmark: no hub, a clock that never sleeps, dialogs
// nobody reads.

#include <QDateTime>
#include <chrono>

#include "modules/framework/core/clock.h"
#include "modules/framework/core/hub_link.h"
#include "platform/dialogs.h"

namespace bench {

class NoHub final : public modules::framework::HubLink {
 public:
  platform::Status sendToHub(std::uint64_t, std::span<const std::uint8_t>, std::int64_t*) override { return {}; }
};

// A second per tick of a clock that never sleeps.
class StepClock final : public modules::framework::Clock {
 public:
  QDateTime now() const override { return time; }
  void pause(std::chrono::milliseconds) override {}
  QDateTime time = QDateTime(QDate(2024, 3, 1), QTime(0, 0));
};

class QuietDialogs final : public platform::Dialogs {
 public:
  void message(const QString&, const QString&, Icon) override {}
  bool ask(const QString&, const QString&, Icon) override { return true; }
};

}  // namespace bench
