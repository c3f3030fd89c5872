#pragma once
// The data-logging instruments' settings panel without widgets: the values its controls
// show, loaded from the module's configuration block and written back into it. The dialog
// (SettingsPanelDialog) shows fields(), writes the user's edits into them, and forwards the
// buttons to the actions here.
//
// Service mode adds the pulse generator and lets the serial number be rewritten. It is on
// after a load that finds the marker file kServiceMarkerFile in the program's folder, and
// the dialog's key chord toggles it until the next load.

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "modules/datalog/core/block_layout.h"
#include "modules/datalog/core/panel_host.h"
#include "modules/datalog/core/variant.h"
#include "modules/framework/core/module.h"

namespace modules::datalog {

// An empty file of this name beside the program switches service mode on.
inline constexpr const char* kServiceMarkerFile = "ServiceMode";

// What the numeric edits accept. A loaded value outside is shown at the nearest end, as the
// edits show it, and written so by the next update.
struct PanelRange {
  double min;
  double max;
};
// From 0, not 1: an instrument that was never calibrated carries sensitivity 0, and showing
// (and writing back) 1 instead would make up a dose rate.
inline constexpr PanelRange kSensitivityRange{0, 65534};
// 16 bits of ten-thousandths hold no more than 6.5535.
inline constexpr PanelRange kEfficiencyRange{0.01, kEfficiencyMax};
inline constexpr PanelRange kAlarmRange{1, 160000};
inline constexpr PanelRange kPresetRange{1, 65534};
inline constexpr PanelRange kIntervalRange{1, 65534};
inline constexpr PanelRange kBacklightRange{1, 30};
inline constexpr PanelRange kContrastRange{18, 40};
inline constexpr PanelRange kByteFlagsContrastRange{0, 7};  // the Nimbrel 200's display

inline constexpr int kDisplayModeCount = 6;
inline constexpr int kIsotopeCount = 9;
inline constexpr int kNamedIsotopeEntry = 7;  // the isotope list entry the name replaces

// Pulse generator choices, in the order of its radio buttons.
enum Pulse : int { kPulseOff, kPulse10, kPulse100, kPulse1000, kPulse2000 };
inline constexpr int kPulseCount = 5;

class SettingsPanel : public QObject {
  Q_OBJECT

 public:
  struct Fields {
    QString caption = QStringLiteral("Calibration Panel");
    QString serial;                       // edtSN
    bool serviceMode = false;             // pulse generator shown, serial number editable
    bool editCalibration = false;         // "Edit Calibration Values" ticked
    // The calibration controls enabled (after Yes); always on for a byte-flags instrument,
    // whose panel has no "Edit Calibration Values".
    bool calibrationEnabled = false;
    std::optional<QDate> calibrationDate;  // none: the block carries no valid date
    QString deadTime;                     // edtDeadTime, seconds as text
    int sensitivity = 3600;
    QStringList isotopeEntries;           // cmbAppliedIsotope's list
    int isotope = 0;                      // -1: none selected
    std::array<double, kEfficiencyCount> efficiencies;  // in the block's order (Efficiency)
    bool nameEditable = false;            // chkEditName ticked
    QString name;                         // edtName
    int alarmLevel = 3600;
    bool alarmEnabled = false;
    int presetTime = 30;
    bool datalogging = false;
    bool bufferFull = false;              // lblBufferFull shown
    int loggingInterval = 30;
    bool circularBuffer = false;
    int backlight = 30;
    int displayMode = 0;                  // -1: none selected
    int contrast = 25;                    // trkContrast
    QString contrastLabel = QStringLiteral("Contrast: 25");
    bool autoAveraging = false;
    bool american = false;                // byte-flags only: "American" units, else "Metric"
    bool clicksEnabled = false;
    bool quietMode = false;
    int pulse = kPulseOff;
    QString expectedCps, expectedCpm, expectedMRh, expectedUSvh;

    Fields();
  };

  // `programFolder`: where the service marker file is looked for.
  SettingsPanel(framework::Module& module, const Variant& variant, PanelHost& host,
                std::filesystem::path programFolder);
  SettingsPanel(framework::Module& module, const Variant& variant, PanelHost& host);

  const Variant& variant() const { return variant_; }
  // The track bar's range: the display contrast the instrument takes.
  PanelRange contrastRange() const;
  const Fields& fields() const { return fields_; }
  // The dialog writes the user's plain edits here (no signal); edits with consequences go
  // through the setters below.
  Fields& edits() { return fields_; }
  // Seconds; 0 for no dead-time correction. As last loaded or applied.
  double deadTime() const { return deadTime_; }

  // Loads every field from the module's block: when the panel is shown and whenever a block
  // arrives, so it replaces edits not yet applied.
  void load();
  void show();
  // Between show() and close(): the memory retrieval refuses to run meanwhile.
  bool isShown() const { return shown_; }
  // "Update Settings": checks every entry, then writes them all into the module's block and
  // marks it for sending; a refused entry leaves the block as it was.
  void update();
  // "Close": hides the panel; the serial number and the dead time go back to what the
  // module holds, other edits stay until the next load.
  void close();

  // "Edit Calibration Values": ticking asks first; Yes enables the calibration controls.
  void setCalibrationEditing(bool ticked);
  void setNameEditing(bool ticked);
  void setName(const QString& name);
  void setContrast(int position);
  void clearMemory();
  // A pulse generator radio button: sends its command, then works out the expected readings.
  void choosePulse(int pulse);
  void refresh();
  // "1 sec...": the main window averages over 1 second.
  void chooseOneSecondAveraging();
  void toggleServiceMode();

 signals:
  void fieldsChanged();
  void showRequested();
  void hideRequested();
  // A load puts the keyboard focus on "Close".
  void closeFocusRequested();

 private:
  void loadPacked();
  void loadByteFlags();
  // What both layouts hold under the same names: the serial number and dead time first, the
  // counting and sensitivity settings last.
  template <typename Settings>
  void loadIdentity(const Settings& s);
  template <typename Settings>
  void loadSettingsTail(const Settings& s);
  template <typename Settings>
  void writeShared(Settings& s, std::uint16_t deadTimeReciprocal) const;
  // False when an efficiency cannot be written (reported).
  bool writePacked(framework::ConfigBlock& block, std::uint16_t deadTimeReciprocal);
  void writeByteFlags(framework::ConfigBlock& block, std::uint16_t deadTimeReciprocal) const;
  std::size_t serialMax() const;
  void fillExpectedValues();
  bool markerFilePresent() const;

  framework::Module& module_;
  const Variant& variant_;
  PanelHost& host_;
  std::filesystem::path programFolder_;
  Fields fields_;
  double deadTime_ = 0;
  std::uint8_t unitCode_ = 0;  // as received, for a display mode with none selected
  bool shown_ = false;
};

// Text read as a number in the user's locale, then in the C locale; none for anything else.
std::optional<double> numberFromText(const QString& text);

}  // namespace modules::datalog
