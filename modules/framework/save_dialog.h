#pragma once
// "Save Chart..." and "Save Grid...": where the user wants a file. Tests put a fake behind it.

#include <QString>
#include <filesystem>
#include <optional>

class QWidget;

namespace modules::framework {

class SaveDialog {
 public:
  virtual ~SaveDialog() = default;
  // The file chosen for a file proposed as `proposedName`; nullopt on Cancel.
  virtual std::optional<std::filesystem::path> choose(const QString& proposedName) = 0;
};

// A file dialog for tab-delimited text files, starting in the user's documents folder and
// then in the folder last chosen; ".txt" is added to a name typed without an extension.
class FileSaveDialog final : public SaveDialog {
 public:
  explicit FileSaveDialog(QWidget* parent) : parent_(parent) {}
  std::optional<std::filesystem::path> choose(const QString& proposedName) override;

 private:
  QWidget* parent_;
  QString folder_;
};

}  // namespace modules::framework
