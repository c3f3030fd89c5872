#pragma once
// The Ostrel module's additions to the count-rate family: the dead-time correction of each
// second's count ("Dead-time Correct", saved as "DTC") and the timed count. The raw count is
// shown as it arrived; the corrected one is what the timed count, the rates, the grid, the
// chart and the alarm see.

#include <optional>

#include "modules/countrate/core/calibration.h"
#include "modules/countrate/core/timed_count.h"

namespace modules::countrate {

// The non-paralysable dead-time model for one second: n / (1 - n * deadTime), cut toward
// zero; the raw count for a dead time of 0. None when the second has no finite corrected
// count that fits (n * deadTime of 1 or more).
std::optional<std::int32_t> deadTimeCorrected(std::int32_t raw, double deadTime);

class OstrelCalibration : public Calibration {
  Q_OBJECT

 public:
  explicit OstrelCalibration(framework::Module& module);

  bool correcting() const { return correcting_; }
  void setCorrecting(bool on);
  TimedCount& timedCount() { return timedCount_; }

  std::int32_t takeArrivedCount(std::int32_t count) override;
  void adjustPreferences(framework::Preferences& preferences) override;

 signals:
  void correctingChanged(bool on);

 private:
  bool correcting_ = false;
  bool toldDeadTimeTooLarge_ = false;
  TimedCount timedCount_;
};

}  // namespace modules::countrate
