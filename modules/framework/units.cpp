/*
 * Gives each rate unit an index, a Windows-1252 name and a label, and derives the rate in every
 * unit from one count rate and one exposure rate, so that a caller can pick any unit by its index.
 */
#include "modules/framework/units.h"

#include <array>

#include "platform/encoding.h"

namespace modules::framework {
namespace {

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

// For cps 5 and mRh 0.02 this gives 300 cpm, 20 in kMicroRh and 0.2 in kMicroSvh.
Rates ratesFrom(double cps, double mRh) {
  Rates r;
  r.RateCps = cps;
  r.RateCpm = cps * 60;
  r.RateMRh = mRh;
  r.RateURh = mRh * 1000;
  r.RateUSvh = mRh * 10;
  return r;
}

// An index outside the unit range gives an empty name.
std::string_view unitName(int unit) { return isUnit(unit) ? kNames[static_cast<std::size_t>(unit)] : std::string_view{}; }

QString unitLabel(int unit) { return platform::fromCp1252(unitName(unit)); }

QString formatRate(double value, int decimals, int unit, const QLocale& locale) {
  return locale.toString(value, 'f', decimals) + QLatin1Char(' ') + unitLabel(unit);
}

}  // namespace modules::framework
