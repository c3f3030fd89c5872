#pragma once
// The data-logging modules' numeric readout, without widgets: the module's averaged rate in
// the display unit, or, with the echo on, the instrument's own display as the hub relays it.
// It takes the meter's stage of every processed second.

#include <QObject>
#include <QString>

#include "modules/datalog/core/display_echo.h"
#include "modules/framework/core/module_part.h"

namespace modules::framework {
class Module;
}

namespace modules::datalog {

class Readout : public QObject, public framework::ModulePart {
  Q_OBJECT

 public:
  explicit Readout(framework::Module& module);

  // Memo1's first line; lblEchoUnits' caption and whether it shows.
  const QString& text() const { return text_; }
  const QString& echoUnits() const { return echoUnits_; }
  bool echo() const { return echo_; }

  // chkEchoDisplay, by the user or by the preferences at start: the readout is rewritten.
  void setEcho(bool checked);
  // A display message from the instrument: kept, and shown at once with the echo on.
  void takeDisplay(const DisplayEcho& display);

  void processSecond(const framework::Second& second) override;

 signals:
  void changed();

 private:
  // Rewrites the readout from the echo or from the module's rates in `unit`.
  void refresh(const framework::Rates& rates, int unit);

  framework::Module& module_;
  DisplayEcho display_;  // the last display message
  QString text_;
  QString echoUnits_ = QStringLiteral("Bq C-14");  // as designed, until a message names a unit
  bool echo_ = false;
};

}  // namespace modules::datalog
