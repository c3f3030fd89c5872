#include "modules/framework/ui/file_save_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace modules::framework {

// Opens a modal save dialog with the proposed name filled in, in the remembered folder, which is
// the documents folder the first time; Cancel or an empty selection gives nullopt.
std::optional<std::filesystem::path> FileSaveDialog::choose(const QString& proposedName) {
  if (folder_.isEmpty()) folder_ = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  QFileDialog dialog(parent_);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(QStringLiteral("Tab-delimited Text files (*.txt)"));
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  dialog.setDirectory(folder_);
  dialog.selectFile(proposedName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const QString file = dialog.selectedFiles().front();
  // Only an accepted choice moves folder_; cancelling keeps the previous starting folder.
  folder_ = QFileInfo(file).absolutePath();
  return std::filesystem::path(file.toStdString());
}

}  // namespace modules::framework
