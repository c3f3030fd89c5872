/*
 * Corrects each arriving second's count for dead time while "Dead-time Correct" is on, passes the
 * result to the timed count and returns it to the module, and places the on/off flag in the
 * preference file as "DTC". A second that cannot be corrected keeps its raw count, and the user is
 * told once per module.
 */
#include "modules/countrate/core/ostrel_calibration.h"

#include <cmath>
#include <limits>

#include "modules/framework/core/preferences.h"

namespace modules::countrate {
namespace {

constexpr const char* kDeadTimeTooLargeText =
    "The dead time is too large for this count rate: a second in which the count times the dead time "
    "reaches 1 has no corrected count, so its raw count is recorded instead.";

}  // namespace

std::optional<std::int32_t> deadTimeCorrected(std::int32_t raw, double deadTime) {
  // Written as !(deadTime > 0) so that a NaN dead time, like 0 or a negative one, leaves the count
  // untouched.
  if (!(deadTime > 0)) return raw;
  const double n = raw;
  // Example: raw 1000 with a dead time of 0.0005 gives 1000 / 0.5 = 2000. With 0.001 the divisor
  // is 0 and the quotient is infinite. Beyond that it turns negative. Both fail the check below.
  const double corrected = n / (1.0 - n * deadTime);
  // The cap is max + 1 so that any value below it still truncates to a count that fits in 32 bits.
  if (!(corrected >= 0) || corrected >= static_cast<double>(std::numeric_limits<std::int32_t>::max()) + 1.0)
    return std::nullopt;
  return static_cast<std::int32_t>(std::trunc(corrected));
}

OstrelCalibration::OstrelCalibration(framework::Module& module)
    : Calibration(module, {QStringLiteral("frmCalOstrel"), QStringLiteral("btnCancel")}), timedCount_(module) {}

void OstrelCalibration::setCorrecting(bool on) {
  // Emits only on a real change, which ends the loop between this flag and the checkbox that both
  // follow each other.
  if (on == correcting_) return;
  correcting_ = on;
  emit correctingChanged(on);
}

std::int32_t OstrelCalibration::takeArrivedCount(std::int32_t count) {
  if (correcting_) {
    // On failure `count` stays raw, so the timed count and the caller both get the uncorrected
    // value.
    if (const auto corrected = deadTimeCorrected(count, deadTime())) {
      count = *corrected;
    } else if (!toldDeadTimeTooLarge_) {
      // Once, and without waiting: the seconds go on arriving while the notice is up.
      toldDeadTimeTooLarge_ = true;
      module_.notify(QString::fromLatin1(kDeadTimeTooLargeText));
    }
  }
  timedCount_.takeCount(count);
  return count;
}

void OstrelCalibration::adjustPreferences(framework::Preferences& preferences) {
  // Loading goes through setCorrecting, so a saved true also ticks the checkbox through
  // correctingChanged.
  preferences.insertLoadAfter("AutoRange", {"DTC", false, [this](const framework::PreferenceValue& v) {
                                              setCorrecting(std::get<bool>(v));
                                            }});
  preferences.insertSaveAfter("Units", {"DTC", [this] { return framework::PreferenceValue(correcting_); }});
}

}  // namespace modules::countrate
