/*
 * Builds the timed-count dialog and the Ostrel additions to the main window. The dialog forwards
 * Start, Stop and Clear to TimedCount and redraws from it on each changed signal. It passes typed
 * characters in the preset field through TimedCount::acceptPresetKey. addOstrelPanels adds the
 * calibration panel, a "Count..." button that shows the dialog, and a "Dead-time Correct" checkbox
 * that stays linked both ways with OstrelCalibration's correcting flag.
 */
#include "modules/countrate/ui/count_window.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "modules/countrate/core/ostrel_calibration.h"
#include "modules/countrate/ui/cal_panel.h"
#include "modules/framework/ui/module_window.h"
#include "modules/framework/ui/placement.h"

namespace modules::countrate {
namespace {

using framework::placed;

QLineEdit* readOnlyField(QLineEdit* edit) {
  edit->setReadOnly(true);
  QPalette pal = edit->palette();
  pal.setColor(QPalette::Base, pal.color(QPalette::Button));  // the design's scroll-bar colour
  edit->setPalette(pal);
  return edit;
}

}  // namespace

CountWindow::CountWindow(TimedCount& count, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      count_(count) {
  setObjectName(QStringLiteral("frmCount"));
  setWindowTitle(QStringLiteral("Count"));
  QFont f(QStringLiteral("Tahoma"));
  f.setPointSize(8);
  setFont(f);
  setFixedSize(222, 232);

  placed(new QLabel(QStringLiteral("Total Counts"), this), QStringLiteral("lbl"), 24, 8);
  // Display only: the text comes from TimedCount's totalText and elapsedText.
  edtCounts_ = readOnlyField(placed(new QLineEdit(this), QStringLiteral("edtCounts"), 24, 23, 171, 43));
  QFont big(QStringLiteral("Tahoma"));
  big.setPixelSize(29);
  edtCounts_->setFont(big);
  placed(new QLabel(QStringLiteral("Elapsed Time (sec)"), this), QStringLiteral("Label2"), 24, 72);
  edtTotalTime_ = readOnlyField(placed(new QLineEdit(this), QStringLiteral("edtTotalTime"), 24, 87, 121, 21));
  btnStart_ = placed(new QPushButton(QStringLiteral("Start"), this), QStringLiteral("btnStart"), 24, 122, 75, 25);
  placed(new QLabel(QStringLiteral("Preset Time (sec)"), this), QStringLiteral("Label3"), 112, 116);
  // The field starts at "60", but TimedCount's preset stays 0 until a digit is typed or Start
  // parses this text.
  edtPresetTime_ = placed(new QLineEdit(QStringLiteral("60"), this), QStringLiteral("edtPresetTime"), 112, 133,
                          83, 21);
  // Through the filter, each accepted digit updates the preset at once.
  edtPresetTime_->installEventFilter(this);
  btnStop_ = placed(new QPushButton(QStringLiteral("Stop"), this), QStringLiteral("btnStop"), 24, 153, 75, 25);
  auto* btnClear = placed(new QPushButton(QStringLiteral("Clear"), this), QStringLiteral("btnClear"), 24, 184, 75, 25);
  // No auto-default button, so Enter in the preset field presses neither Start, Stop nor Clear.
  for (QPushButton* b : {btnStart_, btnStop_, btnClear}) b->setAutoDefault(false);

  setTabOrder(edtTotalTime_, btnStart_);
  setTabOrder(btnStart_, edtCounts_);
  setTabOrder(edtCounts_, btnStop_);
  setTabOrder(btnStop_, btnClear);
  setTabOrder(btnClear, edtPresetTime_);

  // Start parses the field again, which also covers text that reached it without passing the key
  // filter, such as a paste.
  connect(btnStart_, &QPushButton::clicked, this, [this] { count_.start(edtPresetTime_->text()); });
  connect(btnStop_, &QPushButton::clicked, &count_, &TimedCount::stop);
  connect(btnClear, &QPushButton::clicked, &count_, &TimedCount::clear);
  connect(&count_, &TimedCount::changed, this, &CountWindow::showState);
  // Runs after the changed connection, so it empties both fields and sets the buttons at once:
  // Start enabled, Stop disabled.
  count_.clear();
}

void CountWindow::showCount() {
  // Centred only when opening; a window already shown stays where the user moved it.
  if (!isVisible()) {
    QRect frame = frameGeometry();
    // Needs a parent: the window is centred on the parent's frame.
    frame.moveCenter(parentWidget()->frameGeometry().center());
    move(frame.topLeft());
  }
  show();
  raise();
}

void CountWindow::showState() {
  edtCounts_->setText(count_.totalText());
  edtTotalTime_->setText(count_.elapsedText());
  // The buttons follow running, so exactly one of them is enabled.
  btnStart_->setEnabled(!count_.running());
  btnStop_->setEnabled(count_.running());
}

bool CountWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edtPresetTime_ && event->type() == QEvent::KeyPress) {
    // Typed characters only; editing keys and control chords carry none and go through.
    const QString typed = static_cast<QKeyEvent*>(event)->text();
    if (typed.size() == 1 && (typed[0] == QLatin1Char('\b') || typed[0].isPrint()))
      return !count_.acceptPresetKey(edtPresetTime_->text(), typed[0]);
  }
  return QDialog::eventFilter(watched, event);
}

void addOstrelPanels(framework::ModelFamilyPart& part, QWidget* window) {
  // Paired only with the Ostrel profile, whose family part is an OstrelCalibration.
  auto& ostrel = static_cast<OstrelCalibration&>(part);
  // The Ostrel window also gets the ordinary calibration panel.
  addCalPanel(part, window);
  // Created hidden and owned by the window; only "Count..." shows it.
  auto* count = new CountWindow(ostrel.timedCount(), window);

  // The window must be a ModuleWindow; the new controls go on its model area.
  QWidget* area = static_cast<framework::ModuleWindow*>(window)->modelArea();
  auto* btnCount = placed(new QPushButton(QStringLiteral("Count..."), area), QStringLiteral("btnCount"), 18, 3, 75, 25);
  auto* chkDTC = placed(new QCheckBox(QStringLiteral("Dead-time Correct"), area), QStringLiteral("chkDTC"), 0, 34, 120, 17);
  QObject::connect(btnCount, &QPushButton::clicked, count, &CountWindow::showCount);
  // Together with the next line this forms a loop: toggled, then setCorrecting, then
  // correctingChanged, then setChecked. It ends because setCorrecting emits only on a change and
  // setChecked does not emit toggled for the same state. A loaded DTC value ticks the box through
  // this path.
  QObject::connect(chkDTC, &QCheckBox::toggled, &ostrel, &OstrelCalibration::setCorrecting);
  QObject::connect(&ostrel, &OstrelCalibration::correctingChanged, chkDTC, &QCheckBox::setChecked);
}

}  // namespace modules::countrate
