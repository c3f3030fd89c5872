/*
 * Keeps the averaging time and display unit in the configuration block rather than in the
 * preference file. Each applied block loads both into the module, with fallbacks for values out of
 * range. A user's choice is written into the block and marked as a pending update.
 */
#include "modules/countrate/core/pallas_calibration.h"

#include "modules/framework/core/count_ring.h"
#include "modules/framework/core/preferences.h"
#include "modules/framework/core/units.h"

namespace modules::countrate {
namespace {

constexpr int kDefaultAveragingIndex = 9;  // "10" seconds

}  // namespace

PallasCalibration::PallasCalibration(framework::Module& module)
    : Calibration(module, {QStringLiteral("frmCalPallas"), QStringLiteral("Button1")}, false) {
  module_.loadDisplayUnit(-1);
}

void PallasCalibration::applyBlock() {
  Calibration::applyBlock();
  const framework::ConfigBlock& block = module_.block();
  const int seconds = block[kAveragingTimeOffset];
  // The byte holds seconds, and the index is one less: 5 seconds loads index 4. Zero, or anything
  // above CountRing::kSize, loads the default index 9, which is 10 seconds.
  module_.loadAveragingIndex(seconds >= 1 && seconds <= framework::CountRing::kSize ? seconds - 1
                                                                                     : kDefaultAveragingIndex);
  const int unit = block[framework::kDisplayUnitOffset];
  // An unknown unit code falls back to kCpm.
  module_.loadDisplayUnit(framework::isUnit(unit) ? unit : framework::kCpm);
}

void PallasCalibration::adjustPreferences(framework::Preferences& preferences) {
  // Both values come from the block, so their preference entries are dropped rather than saved or
  // loaded.
  preferences.remove("AveragingTime");
  preferences.remove("Units");
}

void PallasCalibration::averagingTimeChosen() {
  const int index = module_.averagingIndex();
  // An index outside the ring writes nothing and leaves no update pending.
  if (index < 0 || index >= framework::CountRing::kSize) return;
  // Stores seconds, the index plus one, which is the inverse of applyBlock's mapping.
  module_.block()[kAveragingTimeOffset] = static_cast<std::uint8_t>(index + 1);
  module_.setPendingUpdate(true);
}

void PallasCalibration::displayUnitApplied() {
  // Also with no unit selected; applying an arriving block clears it again afterwards.
  module_.setPendingUpdate(true);
}

}  // namespace modules::countrate
