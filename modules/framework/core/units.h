#pragma once
// The unit set every rate, selector, preference value and grid option shares, and how a
// rate is written on screen.

#include <QLocale>
#include <QString>
#include <optional>
#include <string_view>

namespace modules::framework {

// In this order in every unit selector, preference value, grid option and in block offset 183.
enum UnitIndex : int { kCps = 0, kCpm = 1, kMicroRh = 2, kMilliRh = 3, kMicroSvh = 4 };
inline constexpr int kUnitCount = 5;

inline bool isUnit(int unit) { return unit >= 0 && unit < kUnitCount; }

// The five rates of one processed second. An instrument without a calibration has no
// exposure or dose rate: those three are NaN then, and shown, filed and compared as no value.
struct Rates {
  double RateCps = 0;   // averaged counts per second
  double RateCpm = 0;   // RateCps x 60
  double RateURh = 0;   // exposure rate, µR/h
  double RateMRh = 0;   // exposure rate, mR/h
  double RateUSvh = 0;  // dose rate, µSv/h

  // The rate in `unit`; 0 for anything that is not a unit, NaN for a rate there is none of.
  double in(int unit) const;
  // `unit` is a unit and this second has a rate in it.
  bool has(int unit) const;
};

// Averaged counts per second and the instrument's exposure rate (mR/h), if it has one,
// give all five.
Rates ratesFrom(double cps, std::optional<double> mRh);

// The unit's name as Windows-1252 bytes ("cps", "\xB5R/h", ...); empty for no unit.
std::string_view unitName(int unit);
// The same for a widget.
QString unitLabel(int unit);

// A rate as the screen shows it: fixed decimals with the locale's separators, one blank and
// the unit ("1,234.5 cpm").
QString formatRate(double value, int decimals, int unit, const QLocale& locale = QLocale());

// A dead time in seconds as the calibration panels show it: exponent form, four significant
// figures, at least two exponent figures, the user's decimal separator ("2.500E-04").
QString deadTimeText(double seconds);

}  // namespace modules::framework
