#pragma once
// The hub's About box. Ctrl+Shift and a click on its logo show or hide the diagnostics window.

#include <QDialog>
#include <QPixmap>
#include <functional>

class QLabel;

namespace hub {

class AboutBox : public QDialog {
  Q_OBJECT
 public:
  // `toggleMainWindow` shows or hides the diagnostics window.
  explicit AboutBox(std::function<void()> toggleMainWindow, QWidget* parent = nullptr);
  // "Version a.b.c.d" from the application version (the program file's own), "Version 1.1"
  // when the program has none.
  static QString versionLine();
  // The trefoil of radiation warning signs, also the tray icon.
  static QPixmap logo(int size);

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  std::function<void()> toggleMainWindow_;
  QLabel* version_;
  QLabel* image_;
};

}  // namespace hub
