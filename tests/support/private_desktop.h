#pragma once
// A desktop of one's own for tests that run the programs: a private runtime folder (mode
// 0700, as the link requires) and home, and the environment that points the programs at
// them, headless and with every dialog answered Yes.

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

namespace testing_support {

inline std::map<std::string, std::string> privateDesktop(const std::filesystem::path& run,
                                                         const std::filesystem::path& home) {
  std::filesystem::create_directories(run);
  std::filesystem::create_directories(home);
  ::chmod(run.c_str(), 0700);
  return {{"HOME", home.string()},
          {"XDG_RUNTIME_DIR", run.string()},
          {"XDG_CONFIG_HOME", (home / "config").string()},
          {"QT_QPA_PLATFORM", "offscreen"},
          {"VANTOR_DIALOGS", "yes"}};
}

}  // namespace testing_support
