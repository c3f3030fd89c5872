/*
 * Picks the meter's scale maximum and decimal places for each unit, and checks a typed scale
 * maximum.
 */
#include "modules/framework/core/meter_range.h"

#include <QLocale>

#include "modules/framework/core/units.h"

namespace modules::framework {

double lowestStep(int unit) {
  switch (unit) {
    case kCps:
    case kCpm: return 5;
    case kMicroRh: return 1;
    case kMilliRh: return 0.05;
    case kMicroSvh: return 0.1;
    default: return kScaleLadder.front();
  }
}

std::optional<double> autoRangeMaximum(int unit, double v) {
  const double lowest = lowestStep(unit);
  // The first ladder step that is at or above the unit's floor and strictly above v, so a v equal
  // to a step moves to the next one; nullopt past the top.
  for (double step : kScaleLadder)
    if (step >= lowest && step > v) return step;
  return std::nullopt;
}

int meterDecimals(int unit, std::optional<double> autoScaleMax) {
  // mR/h gets three decimals only on an auto scale of 0.5 or less; on a manual scale it gets two.
  if (unit == kMilliRh && autoScaleMax && *autoScaleMax <= 0.5) return 3;
  return unit == kMilliRh || unit == kMicroSvh ? 2 : 1;
}

std::optional<double> parseScaleMax(const QString& text) {
  bool ok = false;
  // The C locale reads '.' as the decimal point, whatever the user's locale is.
  const double v = QLocale::c().toDouble(text, &ok);
  if (!ok) return std::nullopt;
  return v;
}

bool acceptsScaleMaxKey(const QString& text, QChar key) {
  if (key == QLatin1Char('\b')) return true;
  if (key != QLatin1Char('.') && (key < QLatin1Char('0') || key > QLatin1Char('9'))) return false;
  const auto v = parseScaleMax(text + key);
  // A text that does not parse yet, such as a lone '.', is let through; a number that parses must
  // stay within kScaleMaxLimit.
  return !v || *v <= kScaleMaxLimit;
}

}  // namespace modules::framework
