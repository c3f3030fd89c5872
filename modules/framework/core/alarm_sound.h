#pragma once
// The alarm's sound and the wave file it plays. The program plays the file through Qt
// Multimedia (WaveAlarmSound), tests put a fake behind it.

#include <filesystem>
#include <optional>

namespace modules::framework {

class AlarmSound {
 public:
  virtual ~AlarmSound() = default;
  // Plays the sound unless it is playing already, so a sound shorter than a second is heard
  // once a second and a longer one plays on and starts again when it has ended.
  virtual void play() = 0;
};

// The wave files tried, in this order.
inline constexpr const char* kAlarmWaves[] = {"H4Alarm.wav", "Alarm.wav"};

// The first of the alarm wave files found: each looked for in `currentFolder`, then in
// `installedFolder`.
std::optional<std::filesystem::path> findAlarmWave(const std::filesystem::path& currentFolder,
                                                   const std::filesystem::path& installedFolder);

// The message when neither file is found; the alarm then runs without sound.
inline constexpr const char* kNoAlarmWaveText = "Unable to find Alarm.wav file!";

}  // namespace modules::framework
