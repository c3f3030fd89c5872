#include "modules/framework/ui/wave_alarm_sound.h"

#include <QUrl>

namespace modules::framework {

WaveAlarmSound::WaveAlarmSound(const std::filesystem::path& wave) {
  effect_.setSource(QUrl::fromLocalFile(QString::fromStdString(wave.string())));
}

void WaveAlarmSound::play() {
  // A file that cannot be decoded, or no audio device, leaves the effect silent; the alarm
  // still shows on the meter.
  if (!effect_.isPlaying()) effect_.play();
}

}  // namespace modules::framework
