#pragma once
// The count-rate family's part of a module: the calibration values its configuration block
// carries (serial number, dead time, calibration factor) and the calibration panel's
// behaviour. The panel's dialog (CalPanel) shows fields() and forwards its two buttons.

#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

#include "modules/framework/core/model_family_part.h"
#include "modules/framework/core/module.h"

namespace modules::countrate {

// Object names that differ between the models' calibration panels.
struct CalPanelNames {
  QString panel = QStringLiteral("frmCal");
  QString cancel = QStringLiteral("btnCancel");
};

class Calibration : public QObject, public framework::ModelFamilyPart {
  Q_OBJECT

 public:
  // What the panel's three fields and its caption show.
  struct Fields {
    QString serial = QStringLiteral("edtSN");
    QString deadTime = QStringLiteral("edtDeadTime");
    double calFactor = 16.0;
    QString caption = QStringLiteral("Calibration Panel");
  };

  // What "Update Settings" takes from the panel: the three Update boxes and the fields.
  struct Entry {
    bool updateSerial = false;
    bool updateDeadTime = false;
    bool updateCalFactor = false;
    QString serial;
    QString deadTime;
    double calFactor = 0;
  };

  // `focusesPanelOnBlock`: each arriving block gives the panel's cancel button the focus and
  // repaints the panel (all but Pallas).
  explicit Calibration(framework::Module& module, CalPanelNames panelNames = {}, bool focusesPanelOnBlock = true);

  // Counts per second per mR/h; 0 until a block names it.
  double calFactor() const { return calFactor_; }
  // Seconds; 0 for none.
  double deadTime() const { return deadTime_; }
  const Fields& fields() const { return fields_; }
  const CalPanelNames& panelNames() const { return panelNames_; }

  // "Update Settings": takes the ticked values in the order serial number, dead time,
  // calibration factor; the first that fails its check ends it with a message, leaving what
  // was taken before in the block for the next timer tick. Writes back at once otherwise.
  void updateSettings(const Entry& entry);
  // "Cancel": hides the panel and refills its fields from what the module holds.
  void cancelPanel();

  // ModelFamilyPart.
  void applyBlock() override;  // subclasses add their own values after the calibration factor
  // None for a factor of 0: an instrument that was never calibrated.
  std::optional<double> exposureRate(double cps, double cpm) const override;
  void showPanel() override { emit showRequested(); }

  // The block's reciprocal for a dead-time entry in the user's locale (exponents accepted),
  // nullopt when the entry has none the block can hold.
  static std::optional<std::uint16_t> deadTimeReciprocalOf(const QString& text, double* seconds);

 signals:
  void fieldsChanged();
  void showRequested();
  void hideRequested();
  // A block arrived: the panel's focus goes to its cancel button.
  void cancelFocusRequested();

 protected:
  framework::Module& module_;

 private:
  CalPanelNames panelNames_;
  bool focusesPanelOnBlock_;
  double calFactor_ = 0;
  double deadTime_ = 0;
  Fields fields_;
  bool toldUncalibrated_ = false;
};

}  // namespace modules::countrate
