/*
 * Builds the chart, grid and alarm widgets into areas handed in by the main window and keeps them
 * in step with ChartRecorder, GridRecorder and Alarm. Each view is a QObject parented to its area,
 * so it goes with the area. User actions are connected straight to the recorder's slots, and the
 * recorder's change signal calls back into the view to copy its state into the controls, under
 * QSignalBlocker so the copy does not echo back.
 */
#include "modules/framework/ui/recorder_views.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include "modules/framework/core/alarm.h"
#include "modules/framework/core/chart_recorder.h"
#include "modules/framework/core/chart_series_view.h"
#include "modules/framework/core/grid_recorder.h"
#include "modules/framework/core/units.h"
#include "modules/framework/ui/digit_key_filter.h"
#include "platform/widgets/strip_chart.h"

namespace modules::framework {
namespace {

// Local C-string helpers; this placed always sets the full geometry and has no natural-size case.
template <typename W>
W* named(W* w, const char* name) {
  w->setObjectName(QLatin1String(name));
  return w;
}

template <typename W>
W* placed(W* w, const char* name, int x, int y, int width, int height) {
  w->setGeometry(x, y, width, height);
  return named(w, name);
}

}  // namespace

ChartView::ChartView(ChartRecorder& chart, QWidget* chartArea, QWidget* controlsArea)
    : QObject(chartArea), chart_(chart) {
  auto* fill = new QVBoxLayout(chartArea);
  fill->setContentsMargins(0, 0, 0, 0);
  plot_ = named(new platform::widgets::StripChart(chartArea), "Chart1");
  fill->addWidget(plot_);

  auto* row = new QHBoxLayout(controlsArea);
  row->setContentsMargins(8, 4, 8, 4);
  chkScroll_ = named(new QCheckBox(QStringLiteral("Scroll"), controlsArea), "chkScroll");
  edtScrollWidth_ = named(new QLineEdit(QStringLiteral("2"), controlsArea), "edtScrollWidth");
  edtScrollWidth_->setFixedWidth(40);
  edtScrollWidth_->installEventFilter(new DigitKeyFilter(edtScrollWidth_));
  auto* minutes = named(new QLabel(QStringLiteral("minutes"), controlsArea), "lblMinutes");
  auto* clear = named(new QPushButton(QStringLiteral("Clear Chart"), controlsArea), "btnClearChart");
  row->addWidget(chkScroll_);
  row->addWidget(edtScrollWidth_);
  row->addWidget(minutes);
  row->addStretch(1);
  row->addWidget(clear);

  // setScrollWidth gets the raw text on every keystroke; the recorder's changed signal brings its
  // state back through show.
  connect(chkScroll_, &QCheckBox::toggled, &chart_, &ChartRecorder::setScroll);
  connect(edtScrollWidth_, &QLineEdit::textChanged, &chart_, &ChartRecorder::setScrollWidth);
  connect(clear, &QPushButton::clicked, &chart_, &ChartRecorder::clearChart);
  connect(&chart_, &ChartRecorder::changed, this, &ChartView::show);
  show();
}

ChartView::~ChartView() {
  // The plot keeps a pointer to the series view, and may outlive this object by a moment.
  plot_->setSeries(nullptr);
}

void ChartView::show() {
  // The series view is rebuilt only when the shown index changes or none exists. Example:
  // shownSeries going from 0 to 1 builds a view over series 1 and hands the plot the new pointer.
  // A -1 leaves series_ null, so this branch runs on each call and sets the plot's series to null
  // again.
  if (chart_.shownSeries() != shownSeries_ || !series_) {
    shownSeries_ = chart_.shownSeries();
    series_ = shownSeries_ >= 0 ? std::make_unique<ChartSeriesView>(chart_.points(), shownSeries_) : nullptr;
    plot_->setSeries(series_.get());
  }
  plot_->setAxes(chart_.axes());
  // Without the blockers the write-back would fire toggled and textChanged and send the same
  // values back into the recorder.
  const QSignalBlocker b1(chkScroll_), b2(edtScrollWidth_);
  chkScroll_->setChecked(chart_.scroll());
  // setText only on a real difference: it moves the cursor and clears undo, which would disturb an
  // edit the user is typing in.
  if (edtScrollWidth_->text() != chart_.scrollWidth()) edtScrollWidth_->setText(chart_.scrollWidth());
}

GridView::GridView(GridRecorder& grid, QWidget* area) : QObject(area), grid_(grid) {
  auto* column = new QVBoxLayout(area);
  column->setContentsMargins(4, 2, 4, 2);
  column->setSpacing(2);
  grdData_ = named(new QTableView(area), "grdData");
  grdData_->setModel(&grid_);
  grdData_->verticalHeader()->hide();
  grdData_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdData_->setShowGrid(true);
  grdData_->verticalHeader()->setDefaultSectionSize(18);
  const int widths[GridRecorder::kColumns] = {140, 80, 80, 80};
  for (int c = 0; c < GridRecorder::kColumns; ++c) grdData_->setColumnWidth(c, widths[c]);
  column->addWidget(grdData_, 1);

  auto* row = new QHBoxLayout;
  chkShowGrid_ = named(new QCheckBox(QStringLiteral("Show Grid"), area), "chkShowGrid");
  // Only the checkbox is set from showGrid here; the table and button visibility follow
  // showGridChanged.
  chkShowGrid_->setChecked(grid_.showGrid());
  btnClearGrid_ = named(new QPushButton(QStringLiteral("Clear Grid"), area), "btnClearGrid");
  row->addWidget(chkShowGrid_);
  row->addStretch(1);
  row->addWidget(btnClearGrid_);
  column->addLayout(row);

  connect(chkShowGrid_, &QCheckBox::toggled, &grid_, &GridRecorder::setGridShown);
  connect(btnClearGrid_, &QPushButton::clicked, &grid_, &GridRecorder::clearGrid);
  // The blocker keeps the checkbox from calling setGridShown again with the value that just came
  // from the recorder.
  connect(&grid_, &GridRecorder::showGridChanged, this, [this](bool shown) {
    const QSignalBlocker b(chkShowGrid_);
    chkShowGrid_->setChecked(shown);
    grdData_->setVisible(shown);
    btnClearGrid_->setVisible(shown);
  });
}

AlarmView::AlarmView(Alarm& alarm, QWidget* area) : QObject(area), alarm_(alarm) {
  // Fixed positions and sizes, with no layout: the controls span 120 pixels and the Reset button
  // ends at y 95.
  chkAlarm_ = placed(new QCheckBox(QStringLiteral("Enable Alarm at"), area), "chkAlarm", 0, 0, 120, 20);
  edtAlarmVal_ = placed(new QLineEdit(area), "edtAlarmVal", 2, 22, 54, 22);
  edtAlarmVal_->installEventFilter(new DigitKeyFilter(edtAlarmVal_));
  cmbAlarmUnits_ = placed(new QComboBox(area), "cmbAlarmUnits", 60, 22, 60, 22);
  // One item per unit in unit order, so the combo index is the unit index chooseAlarmUnit receives
  // and alarmUnit gives back.
  for (int u = 0; u < kUnitCount; ++u) cmbAlarmUnits_->addItem(unitLabel(u));
  chkLatch_ = placed(new QCheckBox(QStringLiteral("Latch Alarm"), area), "chkLatch", 0, 48, 120, 20);
  btbtnReset_ = placed(new QPushButton(QStringLiteral("Reset"), area), "btbtnReset", 2, 70, 80, 25);
  btbtnReset_->setIcon(area->style()->standardIcon(QStyle::SP_DialogResetButton));

  connect(chkAlarm_, &QCheckBox::toggled, &alarm_, &Alarm::setAlarmEnabled);
  connect(edtAlarmVal_, &QLineEdit::textChanged, &alarm_, &Alarm::setThreshold);
  connect(cmbAlarmUnits_, &QComboBox::currentIndexChanged, &alarm_, &Alarm::chooseAlarmUnit);
  connect(chkLatch_, &QCheckBox::toggled, &alarm_, &Alarm::setLatch);
  connect(btbtnReset_, &QPushButton::clicked, &alarm_, &Alarm::resetAlarm);
  connect(&alarm_, &Alarm::changed, this, &AlarmView::show);
  show();
}

void AlarmView::show() {
  const QSignalBlocker b1(chkAlarm_), b2(edtAlarmVal_), b3(cmbAlarmUnits_), b4(chkLatch_);
  chkAlarm_->setChecked(alarm_.enabled());
  if (edtAlarmVal_->text() != alarm_.threshold()) edtAlarmVal_->setText(alarm_.threshold());
  cmbAlarmUnits_->setCurrentIndex(alarm_.alarmUnit());
  chkLatch_->setChecked(alarm_.latch());
  // The reset button needs no blocker: setEnabled emits none of the signals connected to the
  // alarm.
  btbtnReset_->setEnabled(alarm_.resetEnabled());
}

}  // namespace modules::framework
