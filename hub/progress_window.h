#pragma once
// The memory download's progress window "Retreiving Data" (widgets): a label and a bar, on
// top of everything, centred on the hub's main window. It shows Display::progress.

#include <QWidget>

class QProgressBar;

namespace hub {

class ProgressWindow : public QWidget {
  Q_OBJECT
 public:
  explicit ProgressWindow(QWidget* mainWindow);
  // Shows the progress: brought forward when it appears, then only its bar moves, so the
  // user can work elsewhere during the download.
  void showProgress(bool shown, int maximum, int position);
  QProgressBar* bar() const { return bar_; }

 private:
  void centreOn(QPoint centre);

  QWidget* mainWindow_;
  QProgressBar* bar_;
};

}  // namespace hub
