#pragma once
// "Save Chart..." and "Save Grid...": where the user wants a file. The window puts a file
// dialog behind it (FileSaveDialog), tests a fake.

#include <QString>
#include <filesystem>
#include <optional>

namespace modules::framework {

class SaveDialog {
 public:
  virtual ~SaveDialog() = default;
  // The file chosen for a file proposed as `proposedName`; nullopt on Cancel.
  virtual std::optional<std::filesystem::path> choose(const QString& proposedName) = 0;
};

}  // namespace modules::framework
