#include "modules/framework/ui/chart_view.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "modules/framework/core/chart_recorder.h"
#include "modules/framework/core/chart_series_view.h"
#include "modules/framework/ui/digit_key_filter.h"
#include "modules/framework/ui/placement.h"
#include "platform/widgets/strip_chart.h"

namespace modules::framework {

// Puts the strip chart in the chart area, with the scroll controls and Clear Chart in the row
// beneath it; user changes go to ChartRecorder, and each changed signal makes show() redraw from
// it. The plot reads its points through a ChartSeriesView that this object owns and replaces when
// the shown series changes.
ChartView::ChartView(ChartRecorder& chart, QWidget* chartArea, QWidget* controlsArea, bool keyFilter)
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
  if (keyFilter) edtScrollWidth_->installEventFilter(new DigitKeyFilter(edtScrollWidth_));
  auto* minutes = named(new QLabel(QStringLiteral("minutes"), controlsArea), "lblMinutes");
  auto* clear = named(new QPushButton(QStringLiteral("Clear Chart"), controlsArea), "btnClearChart");
  row->addWidget(chkScroll_);
  row->addWidget(edtScrollWidth_);
  row->addWidget(minutes);
  row->addStretch(1);
  row->addWidget(clear);

  connect(chkScroll_, &QCheckBox::toggled, &chart_, &ChartRecorder::setScroll);
  connect(edtScrollWidth_, &QLineEdit::textChanged, &chart_, &ChartRecorder::setScrollWidth);
  connect(clear, &QPushButton::clicked, &chart_, &ChartRecorder::clearChart);
  connect(&chart_, &ChartRecorder::changed, this, &ChartView::show);
  show();
}

// series_ is destroyed only after this body runs, so clearing the plot's pointer here means the
// plot never points at a freed view.
ChartView::~ChartView() {
  // The plot keeps a pointer to the series view, and may outlive this object by a moment.
  plot_->setSeries(nullptr);
}

void ChartView::show() {
  // A new view is made only when the shown series changes or none exists yet; shownSeries_ starts
  // at -1 with no view, so the first show() always gets here. A negative series leaves the plot
  // with no series.
  if (chart_.shownSeries() != shownSeries_ || !series_) {
    shownSeries_ = chart_.shownSeries();
    series_ = shownSeries_ >= 0 ? std::make_unique<ChartSeriesView>(chart_.points(), shownSeries_) : nullptr;
    plot_->setSeries(series_.get());
  }
  plot_->setAxes(chart_.axes());
  const QSignalBlocker b1(chkScroll_), b2(edtScrollWidth_);
  chkScroll_->setChecked(chart_.scroll());
  // Replaced only when it differs, so typing in the width edit keeps its cursor.
  if (edtScrollWidth_->text() != chart_.scrollWidth()) edtScrollWidth_->setText(chart_.scrollWidth());
}

}  // namespace modules::framework
