#pragma once
// How the meter's full scale is chosen: automatically from a ladder of scale maxima, or by
// hand as a scale maximum times a range factor.

#include <QString>
#include <array>
#include <optional>

namespace modules::framework {

inline constexpr std::array<double, 19> kScaleLadder = {
    0.05, 0.1, 0.5, 1, 5, 10, 50, 100, 500, 1000, 5000, 10000, 50000, 100000, 500000, 1e6, 5e6, 1e7, 5e7};

// "x1", "x10", "x100", "x1K", "x10K".
inline constexpr std::array<double, 5> kRangeFactors = {1, 10, 100, 1000, 10000};

// The largest scale maximum the edit accepts by typing.
inline constexpr double kScaleMaxLimit = 99999;

// Where the unit's part of the ladder starts.
double lowestStep(int unit);

// Auto range: the first step of the unit's ladder above v (a v equal to a step takes the
// next one); nullopt when v is at or above the top step, and the scale stays as it was.
std::optional<double> autoRangeMaximum(int unit, double v);

// Decimals of the meter's text line: 1 for cps, cpm and µR/h, 2 for mR/h and µSv/h; with
// auto range on a scale of 0.5 mR/h or less, 3.
int meterDecimals(int unit, std::optional<double> autoScaleMax = std::nullopt);

// The scale maximum edit's text as a number. Its key filter admits only digits and ".",
// so "." is the decimal point whatever the locale.
std::optional<double> parseScaleMax(const QString& text);

// The edit's key filter: backspace, "." and 0-9, and none that would make the text (with
// the key appended) a number above 99999.
bool acceptsScaleMaxKey(const QString& text, QChar key);

}  // namespace modules::framework
