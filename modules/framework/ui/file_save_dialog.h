#pragma once
// The file dialog behind "Save Chart..." and "Save Grid...".

#include <QString>

#include "modules/framework/core/save_dialog.h"

class QWidget;

namespace modules::framework {

// A file dialog for tab-delimited text files, starting in the user's documents folder and
// then in the folder last chosen; ".txt" is added to a name typed without an extension.
class FileSaveDialog final : public SaveDialog {
 public:
  explicit FileSaveDialog(QWidget* parent) : parent_(parent) {}
  std::optional<std::filesystem::path> choose(const QString& proposedName) override;
  // The folder the dialog starts in until the user chooses another.
  void setFolder(const QString& folder) { folder_ = folder; }

 private:
  QWidget* parent_;
  QString folder_;
};

}  // namespace modules::framework
