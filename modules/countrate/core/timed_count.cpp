/*
 * Runs the timed count. takeCount adds each second's count while running and ends the run once the
 * preset is reached. start checks the preset text before running. stop and clear act at once.
 * Every change of state emits changed, which the count window redraws from.
 */
#include "modules/countrate/core/timed_count.h"

#include <limits>

#include "modules/framework/core/module.h"

namespace modules::countrate {

void TimedCount::takeCount(std::int32_t count) {
  if (!running_) return;
  // Elapsed stops at the 32-bit maximum rather than overflowing; the 64-bit total needs no cap.
  if (elapsed_ < std::numeric_limits<std::int32_t>::max()) ++elapsed_;
  total_ += count;
  elapsedText_ = QString::number(elapsed_);
  totalText_ = QString::number(total_);
  // Example: with a preset of 60, the count that brings elapsed from 59 to 60 is added, and then
  // the run ends.
  if (elapsed_ >= preset_) running_ = false;
  emit changed();
}

void TimedCount::start(const QString& presetText) {
  bool ok = false;
  const int preset = presetText.toInt(&ok);
  if (!ok) {
    module_.report(QStringLiteral("Preset time must be an integer"));
    return;
  }
  // Stored even when one of the branches below then refuses to start.
  preset_ = preset;
  if (preset_ < 1) {
    module_.report(QStringLiteral("Preset time must be an integer greater than zero"));
  } else if (elapsed_ < preset_) {
    running_ = true;
    emit changed();
  } else {
    module_.report(QStringLiteral("Preset time has already been met"));
  }
}

void TimedCount::stop() {
  running_ = false;
  emit changed();
}

void TimedCount::clear() {
  elapsed_ = 0;
  total_ = 0;
  elapsedText_.clear();
  totalText_.clear();
  emit changed();
}

bool TimedCount::acceptPresetKey(const QString& text, QChar key) {
  // Backspace is always allowed and leaves the preset as it was.
  if (key == QLatin1Char('\b')) return true;
  if (key < QLatin1Char('0') || key > QLatin1Char('9')) return false;
  bool ok = false;
  const int preset = (text + key).toInt(&ok);
  // Text too long for an int fails toInt, so the key is refused and the preset is kept.
  if (!ok) return false;
  preset_ = preset;
  return true;
}

}  // namespace modules::countrate
