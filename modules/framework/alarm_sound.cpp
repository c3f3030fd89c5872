#include "modules/framework/alarm_sound.h"

#include <QUrl>
#include <system_error>

namespace modules::framework {

std::optional<std::filesystem::path> findAlarmWave(const std::filesystem::path& currentFolder,
                                                   const std::filesystem::path& installedFolder) {
  for (const char* name : kAlarmWaves) {
    for (const auto& folder : {currentFolder, installedFolder}) {
      std::error_code ec;
      const auto wave = folder / name;
      if (!folder.empty() && std::filesystem::is_regular_file(wave, ec)) return wave;
    }
  }
  return std::nullopt;
}

WaveAlarmSound::WaveAlarmSound(const std::filesystem::path& wave) {
  effect_.setSource(QUrl::fromLocalFile(QString::fromStdString(wave.string())));
}

void WaveAlarmSound::play() {
  // A file that cannot be decoded, or no audio device, leaves the effect silent; the alarm
  // still shows on the meter.
  if (!effect_.isPlaying()) effect_.play();
}

}  // namespace modules::framework
