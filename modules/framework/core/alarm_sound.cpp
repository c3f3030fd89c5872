/*
 * Finds the alarm wave file by trying each name in turn, in both folders, before moving to the
 * next name.
 */
#include "modules/framework/core/alarm_sound.h"

#include <system_error>

namespace modules::framework {

std::optional<std::filesystem::path> findAlarmWave(const std::filesystem::path& currentFolder,
                                                   const std::filesystem::path& installedFolder) {
  for (const char* name : kAlarmWaves) {
    for (const auto& folder : {currentFolder, installedFolder}) {
      std::error_code ec;
      const auto wave = folder / name;
      // An empty folder is skipped, because folder / name would be a bare relative name resolved
      // against the working directory; the error code keeps a failed check from throwing.
      if (!folder.empty() && std::filesystem::is_regular_file(wave, ec)) return wave;
    }
  }
  return std::nullopt;
}

}  // namespace modules::framework
