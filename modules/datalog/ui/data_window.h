#pragma once
// The memory data window (TfrmData): the dump the hub wrote, in an editable monospace memo,
// with Save and Close. Created hidden; a retrieval shows it.

#include <QDialog>

#include "modules/framework/ui/file_save_dialog.h"

class QPlainTextEdit;

namespace modules::datalog {

class MemoryRetrieval;

class DataWindow : public QDialog {
  Q_OBJECT

 public:
  DataWindow(MemoryRetrieval& retrieval, const QString& objectName, QWidget* mainWindow);

 private:
  void showDump();
  void save();

  MemoryRetrieval& retrieval_;
  QPlainTextEdit* memData_ = nullptr;
  framework::FileSaveDialog saveDialog_;
};

}  // namespace modules::datalog
