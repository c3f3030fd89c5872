#pragma once
// The widgets of the grid: they show what GridRecorder holds and forward the user's actions
// to it, built into their area of the main window.

#include <QObject>

class QCheckBox;
class QPushButton;
class QTableView;
class QWidget;

namespace modules::framework {

class GridRecorder;

// grdData with chkShowGrid and btnClearGrid.
class GridView : public QObject {
  Q_OBJECT

 public:
  // `saveButton`: a "Save Grid" button beside "Clear Grid"; saveButton() is null without.
  GridView(GridRecorder& grid, QWidget* area, bool saveButton = false);
  QPushButton* saveButton() const { return saveGridB_; }

 private:
  GridRecorder& grid_;
  QTableView* grdData_ = nullptr;
  QCheckBox* chkShowGrid_ = nullptr;
  QPushButton* btnClearGrid_ = nullptr;
  QPushButton* saveGridB_ = nullptr;
};

}  // namespace modules::framework
