#pragma once
// The Pallas module keeps its averaging time and display unit in the instrument's
// configuration block (bytes 182 and 183) instead of its preference file: every arriving
// block restores them, and a choice goes back to the hub with the block at the next
// one-second tick. While the hub runs, a restarted module comes back with what it had.

#include "modules/countrate/core/calibration.h"

namespace modules::countrate {

inline constexpr std::size_t kAveragingTimeOffset = 182;

class PallasCalibration : public Calibration {
 public:
  // The unit selector starts with no entry until the first block names one.
  explicit PallasCalibration(framework::Module& module);

  void applyBlock() override;
  void adjustPreferences(framework::Preferences& preferences) override;
  void averagingTimeChosen() override;
  void displayUnitApplied() override;
};

}  // namespace modules::countrate
