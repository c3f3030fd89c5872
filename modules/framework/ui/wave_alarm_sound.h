#pragma once
// The alarm's sound: a wave file played through Qt Multimedia.

#include <QSoundEffect>
#include <filesystem>

#include "modules/framework/core/alarm_sound.h"

namespace modules::framework {

class WaveAlarmSound final : public AlarmSound {
 public:
  explicit WaveAlarmSound(const std::filesystem::path& wave);
  void play() override;

 private:
  QSoundEffect effect_;
};

}  // namespace modules::framework
