#include "modules/framework/ui/grid_view.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

#include "modules/framework/core/grid_recorder.h"
#include "modules/framework/ui/placement.h"

namespace modules::framework {

// Builds a read-only table that uses GridRecorder directly as its model, with Show Grid, an
// optional Save Grid and Clear Grid in a row below it. GridRecorder's showGridChanged drives the
// checkbox and the visibility of the table and the Clear button.
GridView::GridView(GridRecorder& grid, QWidget* area, bool saveButton) : QObject(area), grid_(grid) {
  auto* column = new QVBoxLayout(area);
  column->setContentsMargins(4, 2, 4, 2);
  column->setSpacing(2);
  grdData_ = named(new QTableView(area), "grdData");
  grdData_->setModel(&grid_);
  grdData_->verticalHeader()->hide();
  grdData_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdData_->setShowGrid(true);
  grdData_->verticalHeader()->setDefaultSectionSize(18);
  // One width per column, in column order; the initializer holds four.
  const int widths[GridRecorder::kColumns] = {140, 80, 80, 80};
  for (int c = 0; c < GridRecorder::kColumns; ++c) grdData_->setColumnWidth(c, widths[c]);
  column->addWidget(grdData_, 1);

  auto* row = new QHBoxLayout;
  chkShowGrid_ = named(new QCheckBox(QStringLiteral("Show Grid"), area), "chkShowGrid");
  chkShowGrid_->setChecked(grid_.showGrid());
  btnClearGrid_ = named(new QPushButton(QStringLiteral("Clear Grid"), area), "btnClearGrid");
  row->addWidget(chkShowGrid_);
  row->addStretch(1);
  // Save Grid is only created here; the view's owner connects its click through saveButton().
  if (saveButton) {
    saveGridB_ = named(new QPushButton(QStringLiteral("Save Grid"), area), "SaveGridB");
    row->addWidget(saveGridB_);
  }
  row->addWidget(btnClearGrid_);
  column->addLayout(row);

  connect(chkShowGrid_, &QCheckBox::toggled, &grid_, &GridRecorder::setGridShown);
  connect(btnClearGrid_, &QPushButton::clicked, &grid_, &GridRecorder::clearGrid);
  // The blocker keeps setChecked from calling setGridShown back; hiding the grid also hides Clear
  // Grid, while Save Grid stays visible.
  connect(&grid_, &GridRecorder::showGridChanged, this, [this](bool shown) {
    const QSignalBlocker b(chkShowGrid_);
    chkShowGrid_->setChecked(shown);
    grdData_->setVisible(shown);
    btnClearGrid_->setVisible(shown);
  });
}

}  // namespace modules::framework
