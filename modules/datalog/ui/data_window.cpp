/*
 * Shows the memory dump that a MemoryRetrieval loads, in a top-staying window owned by the main
 * window. The constructor builds a non-wrapping monospace text edit with Save and Close, and
 * connects the retrieval's dumpLoaded signal to showDump. showDump places and shows the window
 * only when it is hidden, then replaces the text with the retrieval's text. Save hands the edited
 * text, not the loaded one, to the retrieval, with the save dialog pointed at the data folder.
 * Close only hides the window, so it and its text survive until the next dump.
 */
#include "modules/datalog/ui/data_window.h"

#include <QHBoxLayout>
#include <QScreen>
#include <algorithm>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "modules/datalog/core/memory_retrieval.h"
#include "modules/framework/ui/placement.h"

namespace modules::datalog {
namespace {

using framework::named;

// A font of the given family sized in pixels rather than points.
QFont pixelFont(const QString& family, int pixels) {
  QFont f(family);
  f.setPixelSize(pixels);
  return f;
}

}  // namespace

DataWindow::DataWindow(MemoryRetrieval& retrieval, const QString& objectName, QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Window | Qt::WindowStaysOnTopHint), retrieval_(retrieval), saveDialog_(this) {
  setObjectName(objectName);
  setWindowTitle(QStringLiteral("Memory Data"));
  setFont(pixelFont(QStringLiteral("Tahoma"), 11));
  resize(780, 713);
  auto* column = new QVBoxLayout(this);
  memData_ = named(new QPlainTextEdit(this), QStringLiteral("memData"));
  QFont mono = pixelFont(QStringLiteral("Courier New"), 11);
  // Where Courier New is missing, the desktop's monospace face: the dump's columns need one.
  mono.setStyleHint(QFont::TypeWriter);
  mono.setFixedPitch(true);
  memData_->setFont(mono);
  memData_->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Both scroll bars always show, so the edit's visible area does not change size as dumps of
  // different lengths load.
  memData_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memData_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memData_->setTabChangesFocus(false);  // the Tab key types a tab, as the dump's columns need
  column->addWidget(memData_, 1);
  auto* buttons = new QHBoxLayout;
  auto* btnSave = named(new QPushButton(QStringLiteral("Save"), this), QStringLiteral("btnSave"));
  auto* btnClose = named(new QPushButton(QStringLiteral("Close"), this), QStringLiteral("btnClose"));
  buttons->addStretch(1);
  buttons->addWidget(btnSave);
  buttons->addWidget(btnClose);
  column->addLayout(buttons);

  connect(btnSave, &QPushButton::clicked, this, &DataWindow::save);
  // Close only hides the window. It is not destroyed, and the next dump or the Functions action
  // reuses it.
  connect(btnClose, &QPushButton::clicked, this, &QWidget::hide);
  connect(&retrieval_, &MemoryRetrieval::dumpLoaded, this, &DataWindow::showDump);
}

// Placement happens only when the window is hidden, so a window the user has moved keeps its
// position across later dumps.
void DataWindow::showDump() {
  if (!isVisible()) {
    if (QWidget* main = parentWidget()) {
      QRect frame = frameGeometry();
      frame.moveCenter(main->frameGeometry().center());
      // Centred on a main window near the screen's edge, it would start off the screen.
      if (const QScreen* screen = main->screen()) {
        const QRect room = screen->availableGeometry();
        // For example, with an available area from left 0 to right 1919 and a frame 780 wide, the
        // highest left edge allowed is 1139, so a frame centred at left 1500 moves to 1139. The
        // std::max keeps clamp's upper bound from falling below its lower bound when the frame is
        // wider than the screen, which pins such a frame to the left edge.
        frame.moveLeft(std::clamp(frame.left(), room.left(), std::max(room.left(), room.right() - frame.width())));
        frame.moveTop(std::clamp(frame.top(), room.top(), std::max(room.top(), room.bottom() - frame.height())));
      }
      move(frame.topLeft());
    }
    show();
  }
  // Every load overwrites the memo, so any edits made since the last dump are lost.
  memData_->setPlainText(retrieval_.text());
}

void DataWindow::save() {
  // The folder is set on each save from the retrieval's current data folder.
  saveDialog_.setFolder(QString::fromStdString(retrieval_.dataFolder().string()));
  // The memo's current text is what gets saved, including anything the user typed into it.
  retrieval_.saveAs(memData_->toPlainText(), saveDialog_);
}

}  // namespace modules::datalog
