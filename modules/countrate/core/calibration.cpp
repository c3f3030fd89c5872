#include "modules/countrate/core/calibration.h"

#include <QLocale>
#include <cmath>
#include <stdexcept>

#include "modules/countrate/core/block_layout.h"
#include "platform/encoding.h"

namespace modules::countrate {
namespace {

constexpr double kCalFactorMin = 0.01;
constexpr double kCalFactorMax = 99.99;

constexpr const char* kUncalibratedText =
    "This instrument is not calibrated (its calibration factor is 0): it shows counts, cps and cpm, "
    "but no exposure or dose rate until a calibration factor is set in the Cal Panel.";

}  // namespace

Calibration::Calibration(framework::Module& module, CalPanelNames panelNames, bool focusesPanelOnBlock)
    : module_(module), panelNames_(std::move(panelNames)), focusesPanelOnBlock_(focusesPanelOnBlock) {}

void Calibration::applyBlock() {
  // The panel is repainted when the fields change; waiting messages are not run from here,
  // because this runs inside the hub's send and they would nest one level deeper for nothing.
  if (focusesPanelOnBlock_) emit cancelFocusRequested();
  const framework::ConfigBlock& block = module_.block();
  const std::string serial = serialOf(block);
  fields_.serial = platform::fromCp1252(serial);
  fields_.caption = QStringLiteral("Calibration Panel");
  module_.setSerialText(serial);

  if (const std::uint16_t n = deadTimeReciprocal(block)) {
    deadTime_ = 1.0 / n;
    fields_.deadTime = framework::deadTimeText(deadTime_);
  } else {
    deadTime_ = 0;
    fields_.deadTime = QStringLiteral("0");
  }

  const std::optional<int> hundredths = calFactorHundredths(block);
  if (!hundredths) {
    // What was taken so far stays, and is shown; the calibration factor keeps its value.
    emit fieldsChanged();
    throw std::runtime_error("calibration factor characters are not four digits");
  }
  calFactor_ = *hundredths / 100.0;
  fields_.calFactor = calFactor_;
  emit fieldsChanged();
  // Blocks keep arriving (every module's "bump!" brings them): say it once, and without
  // waiting, so that the counts go on being processed while the notice is up.
  if (calFactor_ == 0 && !toldUncalibrated_) {
    toldUncalibrated_ = true;
    module_.notify(QString::fromLatin1(kUncalibratedText));
  }
}

std::optional<double> Calibration::exposureRate(double cps, double) const {
  // An instrument that was never calibrated carries "0000": any exposure rate would be made up.
  if (!(calFactor_ > 0)) return std::nullopt;
  return cps / calFactor_;
}

void Calibration::updateSettings(const Entry& entry) {
  framework::ConfigBlock& block = module_.block();
  if (entry.updateSerial) {
    if (entry.serial.size() > static_cast<qsizetype>(kSerialSize)) {
      module_.report(QStringLiteral("Entered Serial Number exceeds 16 characters! Operatation canceled."));
      return;
    }
    putSerial(block, platform::toCp1252(entry.serial));
    module_.setPendingUpdate(true);
  }
  if (entry.updateDeadTime) {
    double seconds = 0;
    const auto reciprocal = deadTimeReciprocalOf(entry.deadTime, &seconds);
    if (!reciprocal) {
      module_.report(QStringLiteral("Dead time must be between 3.921E-6 and 0.001 seconds!"));
      return;
    }
    deadTime_ = seconds;
    putDeadTimeReciprocal(block, *reciprocal);
    module_.setPendingUpdate(true);
  }
  if (entry.updateCalFactor) {
    const double v = entry.calFactor;
    if (!(v >= kCalFactorMin && v <= kCalFactorMax)) {
      module_.report(QStringLiteral("Cal Factor must be between 0 and 10"));
      return;
    }
    calFactor_ = v;
    putCalFactorHundredths(block, static_cast<int>(std::lround(v * 100)));
    module_.setPendingUpdate(true);
  }
  if (module_.pendingUpdate()) {
    module_.writeBack();
    module_.setPendingUpdate(false);
  }
}

void Calibration::cancelPanel() {
  emit hideRequested();
  fields_.serial = platform::fromCp1252(serialOf(module_.block()));
  fields_.caption = fields_.serial;
  fields_.deadTime = framework::deadTimeText(deadTime_);
  fields_.calFactor = calFactor_;
  emit fieldsChanged();
}

std::optional<std::uint16_t> Calibration::deadTimeReciprocalOf(const QString& text, double* seconds) {
  bool ok = false;
  const double t = QLocale().toDouble(text.trimmed(), &ok);
  if (!ok || !std::isfinite(t) || t == 0) return std::nullopt;
  const double reciprocal = std::trunc(1.0 / t);
  // The block holds 1..65535; anything else (dead times under about 15 µs, above 1 s, or
  // negative) would put a different dead time into the instrument than the one entered.
  if (!(reciprocal >= 1 && reciprocal <= 65535)) return std::nullopt;
  *seconds = t;
  return static_cast<std::uint16_t>(reciprocal);
}

}  // namespace modules::countrate
