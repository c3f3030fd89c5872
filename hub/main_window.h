#pragma once
// The hub's main window (widgets): a diagnostics and service window that stays hidden in
// normal use, the tray icon with its menu, and the About box. It shows the hub's Display
// and forwards user actions to the Hub.

#include <QMainWindow>
#include <QSystemTrayIcon>
#include <vector>

#include "hub/about_box.h"
#include "hub/progress_window.h"
#include "platform/status.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QTableWidget;
class QTimer;

namespace hub {

class Hub;

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(Hub& hub);
  ~MainWindow() override;

  // The tray icon, its balloon and the polling timer first, then the hub's start-up, whose
  // module launches let polling ticks run. Fails as Hub::start fails.
  platform::Status start();
  // Ends the program: the farewell, then the event loop.
  void exitProgram();
  void toggleVisible();
  AboutBox* aboutBox() const { return about_; }
  ProgressWindow* progressWindow() const { return progress_; }

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void buildControls();
  void buildMenus();
  void refreshPart(int part, int column);
  void fitGridHeight();
  // The service panel's entries into the hub's display, before the hub acts on them.
  void takeEntries();
  void alignRowLabels();

  Hub& hub_;
  QTableWidget* grid_ = nullptr;
  QWidget* rowLabels_ = nullptr;
  std::vector<QLabel*> rowCaptions_;
  QPlainTextEdit* devices_ = nullptr;
  QPlainTextEdit* log_ = nullptr;
  QComboBox* devNum_ = nullptr;
  QLineEdit* serialEntry_ = nullptr;  // edtSN
  QLineEdit* pageIndex_ = nullptr;    // edtIdx
  QLineEdit* frequency_ = nullptr;    // edtFreq
  QList<QWidget*> serialControls_;
  QTimer* timer_ = nullptr;
  QSystemTrayIcon* tray_ = nullptr;
  QMenu* trayMenu_ = nullptr;
  AboutBox* about_ = nullptr;
  ProgressWindow* progress_ = nullptr;  // TfrmGettingData
  bool exiting_ = false;
  bool clicksJustSent_ = false;  // cmbClicks: a change was sent, its "chosen" must not send again
};

}  // namespace hub
