/*
 * Searches the folders in order for a help file and hands it to the opener, reporting when none is
 * found or when it will not open.
 */
#include "modules/framework/core/help.h"

#include <system_error>

#include "modules/framework/core/module.h"

namespace modules::framework {

std::optional<std::filesystem::path> findHelpFile(const std::vector<std::filesystem::path>& folders,
                                                  const std::vector<std::string>& files) {
  for (const auto& folder : folders) {
    if (folder.empty()) continue;
    for (const auto& file : files) {
      std::error_code ec;
      const auto path = folder / file;
      // With the error code, an unreadable path does not throw; it counts as absent.
      if (std::filesystem::is_regular_file(path, ec)) return path;
    }
  }
  return std::nullopt;
}

void Help::showHelp() {
  const auto file = findHelpFile(folders_, files_);
  if (!file) {
    module_.report(QString::fromLatin1(kNoHelpText));
    return;
  }
  // With no opener set, a found file is neither opened nor reported.
  if (opener_ && !opener_->open(*file))
    module_.report(QStringLiteral("Unable to open %1").arg(QString::fromStdString(file->string())));
}

}  // namespace modules::framework
