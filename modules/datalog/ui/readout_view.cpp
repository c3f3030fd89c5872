/*
 * Draws the Readout on the meter panel. A raised frame holds a large, right-aligned, read-only
 * line edit and a unit label that starts hidden, with the echo check box below the frame. Toggling
 * the box calls Readout::setEcho, and every Readout::changed signal calls show, which redraws all
 * of these controls from the Readout. The constructor calls show once so the first state appears
 * before any change. The view is a plain QObject owned by the area; the widgets belong to the
 * frame and the area.
 */
#include "modules/datalog/ui/readout_view.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

#include "modules/datalog/core/readout.h"
#include "modules/framework/ui/placement.h"

namespace modules::datalog {
namespace {

using framework::placed;

// With echo on, the memo narrows from 334 to 246, so it ends at 17 + 246 = 263, just left of the
// unit label placed at x = 264.
constexpr int kMemoWidth = 334;
constexpr int kMemoEchoWidth = 246;  // room for the echoed unit at its right

// Arial Narrow at the given pixel size, optionally bold.
QFont narrowFont(int pixels, bool bold) {
  QFont f(QStringLiteral("Arial Narrow"));
  f.setStretch(QFont::Condensed);  // where Arial Narrow is missing, a condensed face
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

}  // namespace

ReadoutView::ReadoutView(Readout& readout, const QString& echoCaption, QWidget* area)
    : QObject(area), readout_(readout) {
  auto* panel = placed(new QFrame(area), QStringLiteral("Panel1"), 4, 2, 368, 108);
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  memo1_ = placed(new QLineEdit(panel), QStringLiteral("Memo1"), 17, 12, kMemoWidth, 84);
  memo1_->setReadOnly(true);
  memo1_->setFocusPolicy(Qt::NoFocus);
  memo1_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  memo1_->setFont(narrowFont(64, false));
  memo1_->setFrame(true);
  QPalette pal = memo1_->palette();
  // Only the Base colour changes; the rest of the palette stays as the widget had it.
  pal.setColor(QPalette::Base, QColor(192, 192, 192));  // silver
  memo1_->setPalette(pal);
  // "Bq C-14" is only the starting text; show replaces it with Readout::echoUnits before the label
  // can appear.
  lblEchoUnits_ = placed(new QLabel(QStringLiteral("Bq C-14"), panel), QStringLiteral("lblEchoUnits"), 264, 7, 100, 95);
  lblEchoUnits_->setAlignment(Qt::AlignCenter);
  lblEchoUnits_->setWordWrap(true);
  lblEchoUnits_->setFont(narrowFont(35, true));
  lblEchoUnits_->hide();
  chkEchoDisplay_ = placed(new QCheckBox(echoCaption, area), QStringLiteral("chkEchoDisplay"), 8, 112, 240, 20);

  // Only the box's toggles reach the Readout. The box's state then comes back from the Readout
  // through show.
  connect(chkEchoDisplay_, &QCheckBox::toggled, &readout_, &Readout::setEcho);
  connect(&readout_, &Readout::changed, this, &ReadoutView::show);
  show();
}

void ReadoutView::show() {
  // Without the blocker, setChecked would emit toggled and feed the Readout's own value back into
  // setEcho.
  const QSignalBlocker block(chkEchoDisplay_);
  chkEchoDisplay_->setChecked(readout_.echo());
  memo1_->resize(readout_.echo() ? kMemoEchoWidth : kMemoWidth, memo1_->height());
  memo1_->setText(readout_.text());
  // Moving the cursor to the start makes a text wider than the edit show its beginning.
  memo1_->setCursorPosition(0);
  lblEchoUnits_->setText(readout_.echoUnits());
  // The unit label appears only in echo mode, which is also when the memo is narrowed to make room
  // for it.
  lblEchoUnits_->setVisible(readout_.echo());
}

}  // namespace modules::datalog
