/*
 * Derives the five rates from counts and exposure, and gives the names and screen texts of the
 * units. Rates::in selects one rate by unit index, and has() also rules out rates that are NaN.
 * The unit names are held as Windows-1252 bytes and converted for widgets.
 */
#include "modules/framework/core/units.h"

#include <array>
#include <cmath>
#include <limits>

#include "platform/encoding.h"

namespace modules::framework {
namespace {

// Indexed by UnitIndex, so the order must match the enum.
constexpr std::array<std::string_view, kUnitCount> kNames = {"cps", "cpm", "\xB5R/h", "mR/h", "\xB5Sv/h"};

}  // namespace

double Rates::in(int unit) const {
  switch (unit) {
    case kCps: return RateCps;
    case kCpm: return RateCpm;
    case kMicroRh: return RateURh;
    case kMilliRh: return RateMRh;
    case kMicroSvh: return RateUSvh;
    default: return 0;
  }
}

// A unit without calibration is NaN and so counts as absent, not as zero.
bool Rates::has(int unit) const { return isUnit(unit) && !std::isnan(in(unit)); }

Rates ratesFrom(double cps, std::optional<double> mRh) {
  // With no exposure rate, NaN makes all three exposure and dose rates NaN together.
  const double exposure = mRh.value_or(std::numeric_limits<double>::quiet_NaN());
  Rates r;
  r.RateCps = cps;
  // For example, 2 cps gives 120 cpm, and 0.5 mR/h gives 500 µR/h and 5 µSv/h.
  r.RateCpm = cps * 60;
  r.RateMRh = exposure;
  r.RateURh = exposure * 1000;
  r.RateUSvh = exposure * 10;
  return r;
}

std::string_view unitName(int unit) { return isUnit(unit) ? kNames[static_cast<std::size_t>(unit)] : std::string_view{}; }

QString unitLabel(int unit) { return platform::fromCp1252(unitName(unit)); }

QString formatRate(double value, int decimals, int unit, const QLocale& locale) {
  return locale.toString(value, 'f', decimals) + QLatin1Char(' ') + unitLabel(unit);
}

QString deadTimeText(double seconds) {
  QString text = QString::number(seconds, 'E', 3);  // Qt writes two exponent digits at least
  // The number is formatted with '.', then the locale's separator is swapped in, giving
  // "2,500E-04" under a comma locale.
  text.replace(QLatin1Char('.'), QLocale().decimalPoint());
  return text;
}

}  // namespace modules::framework
