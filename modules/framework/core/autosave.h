#pragma once
// A recorder saving itself into the data folder under an automatic name, and the notice of
// a failing save: shown once, without waiting for the user, and again only after a save has
// succeeded in between. Processing goes on every second meanwhile, and the data stays in
// memory until a save takes it.

#include <QString>
#include <filesystem>

#include "modules/framework/core/record_files.h"

namespace modules::framework {

class Module;

class Autosave {
 public:
  // `prefix`: "Chart " or "Grid "; `failureText`: the notice.
  Autosave(QString prefix, QString failureText) : prefix_(std::move(prefix)), failureText_(std::move(failureText)) {}

  void setFolder(const std::filesystem::path& folder) { folder_ = folder; }
  const std::filesystem::path& folder() const { return folder_; }

  // True when the file was written whole.
  bool save(Module& module, const FileWriter& write);
  bool failing() const { return failing_; }

 private:
  QString prefix_;
  QString failureText_;
  std::filesystem::path folder_;
  bool failing_ = false;
};

}  // namespace modules::framework
