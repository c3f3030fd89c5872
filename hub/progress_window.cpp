/*
 * Builds a parentless, fixed-size, stay-on-top dialog. showProgress moves its bar and places the
 * window only when it appears. Hiding resets the bar to 0, so the next showing starts empty.
 */
#include "hub/progress_window.h"

#include <QLabel>
#include <QProgressBar>

#include "hub/named_controls.h"

namespace hub {

ProgressWindow::ProgressWindow(QWidget* mainWindow)
    : QWidget(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint |
                           Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      mainWindow_(mainWindow) {
  setObjectName("frmGettingData");
  setWindowTitle("Retreiving Data");
  QFont f("Tahoma");
  f.setPixelSize(11);
  setFont(f);
  setFixedSize(482, 115);
  // Appearing does not take the focus from where the user is typing.
  setAttribute(Qt::WA_ShowWithoutActivating);
  auto* text = label(this, "Label1", "Please be patient...");
  text->setGeometry(9, 24, 464, 20);
  bar_ = new QProgressBar(this);
  bar_->setObjectName("ProgressBar1");
  bar_->setGeometry(9, 56, 464, 25);
  bar_->setTextVisible(false);
  bar_->setRange(0, 100);
  bar_->setValue(0);
}

void ProgressWindow::showProgress(bool shown, int maximum, int position) {
  if (!shown) {
    hide();
    bar_->setValue(0);
    return;
  }
  if (bar_->maximum() != maximum) bar_->setMaximum(maximum);
  bar_->setValue(position);
  // Centring and raising happen only on appearing; later calls move just the bar, so a window the
  // user has moved stays where it is.
  if (!isVisible()) {
    // Before showing, the frame is not yet known, so this first placement is approximate.
    if (mainWindow_) centreOn(mainWindow_->frameGeometry().center());
    show();
    // The frame is known once shown: centre the whole window, frame included.
    if (mainWindow_) centreOn(mainWindow_->frameGeometry().center());
    raise();
  }
}

// For a top-level window, move() positions the frame's top-left, so centring the frame rectangle
// centres the whole window.
void ProgressWindow::centreOn(QPoint centre) {
  QRect frame = frameGeometry();
  frame.moveCenter(centre);
  move(frame.topLeft());
}

}  // namespace hub
