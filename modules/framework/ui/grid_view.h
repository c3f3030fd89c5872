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
  GridView(GridRecorder& grid, QWidget* area);

 private:
  GridRecorder& grid_;
  QTableView* grdData_ = nullptr;
  QCheckBox* chkShowGrid_ = nullptr;
  QPushButton* btnClearGrid_ = nullptr;
};

}  // namespace modules::framework
