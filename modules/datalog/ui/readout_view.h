#pragma once
// The readout on the main window's meter panel: Panel1 with the readout Memo1 and the echoed
// unit lblEchoUnits, and chkEchoDisplay below it. Shows the Readout and forwards the box.

#include <QObject>

class QCheckBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace modules::datalog {

class Readout;

class ReadoutView : public QObject {
  Q_OBJECT

 public:
  // `area`: the meter panel's top, 376 x 136.
  ReadoutView(Readout& readout, const QString& echoCaption, QWidget* area);

 private:
  void show();

  Readout& readout_;
  QLineEdit* memo1_ = nullptr;
  QLabel* lblEchoUnits_ = nullptr;
  QCheckBox* chkEchoDisplay_ = nullptr;
};

}  // namespace modules::datalog
