/*
 * Turns each second's rate into the meter's text, scale and needle, and applies the typed scale
 * when auto range is off; each change to the face emits changed.
 */
#include "modules/framework/core/meter_panel.h"

#include <limits>

#include "modules/framework/core/meter_range.h"

namespace modules::framework {

MeterPanel::MeterPanel(std::function<void()> beep) : beep_(std::move(beep)) {}

void MeterPanel::processSecond(const Second& second) {
  const int unit = second.displayUnit;
  // A second with no valid display unit changes nothing and emits nothing.
  if (!isUnit(unit)) return;
  if (!second.rates.has(unit)) {
    // No rate in this unit (an uncalibrated instrument's dose rate): no text, no needle,
    // and the scale stays as it was.
    face_.text.clear();
    face_.value = std::numeric_limits<float>::quiet_NaN();
    emit changed();
    return;
  }
  const double v = second.rates.in(unit);
  std::optional<double> autoMax;
  if (autoRange_) {
    autoMax = autoRangeMaximum(unit, v);
    // Above the ladder's top, autoMax is nullopt: the scale keeps its last maximum while the text
    // and the needle still follow v.
    if (autoMax) face_.valueTo = static_cast<float>(*autoMax);
  }
  face_.text = formatRate(v, meterDecimals(unit, autoMax), unit);
  face_.value = static_cast<float>(v);
  emit changed();
}

void MeterPanel::setAutoRange(bool checked) {
  autoRange_ = checked;
  emit changed();
  setScaleMax(scaleMaxText_);
}

void MeterPanel::selectRange(int index) {
  rangeIndex_ = index;
  setScaleMax(scaleMaxText_);
}

void MeterPanel::loadRangeIndex(int index) {
  rangeIndex_ = index;
  emit changed();
}

void MeterPanel::setScaleMax(const QString& text) {
  scaleMaxText_ = text.isEmpty() ? QStringLiteral("1") : text;
  if (text.isEmpty()) emit changed();  // the edit shows the "1"
  // The text is checked even with auto range on, so an unreadable text beeps but leaves the scale
  // unchanged.
  const auto x = parseScaleMax(scaleMaxText_);
  if (!x) {
    beep_();
    return;
  }
  // With auto range on, or with an index outside the range list, the scale is left alone; the text
  // is still kept.
  if (autoRange_ || rangeIndex_ < 0 || rangeIndex_ >= static_cast<int>(kRangeFactors.size())) return;
  face_.valueFrom = 0;
  // The manual maximum is the typed value times the chosen range's factor.
  face_.valueTo = static_cast<float>(*x * kRangeFactors[static_cast<std::size_t>(rangeIndex_)]);
  emit changed();
}

void MeterPanel::setAlarm(bool raised) {
  if (face_.alarm == raised) return;
  face_.alarm = raised;
  emit changed();
}

}  // namespace modules::framework
