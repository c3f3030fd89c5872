#pragma once
// The settings of recording and saving that are no control of the main window: the ones the
// preferences dialog edits, and how the dialog's entries become settings.

#include <QString>
#include <optional>

namespace modules::framework {

// Grid value codes: a UnitIndex, or this for a blank column.
inline constexpr int kGridBlank = 100;

struct RecordingSettings {
  int GridOpt1 = 0;  // cps
  int GridOpt2 = 1;  // cpm
  int IntervalSec = 60;
  int AutoSaveGridDatapoints = 100;
  int AutoSaveChartMin = 60;
  bool WriteToGrid = true;
  bool AutoSaveChart = false;
  bool AutoSaveGrid = true;
  bool AudibleAlarm = true;
};

// What the preferences dialog shows and takes.
struct PreferencesEntry {
  bool autoSaveChart = false;
  QString autoSaveChartMin;
  bool writeToGrid = false;
  QString intervalSec;
  bool autoSaveGrid = false;
  QString autoSaveGridDatapoints;
  // The checked radio button of "Value 1" and "Value 2": 0 "cps" .. 4 "µSv/h", 5 "(blank)";
  // -1 when none is checked.
  int value1 = -1;
  int value2 = -1;
  bool audibleAlarm = false;
};

inline constexpr int kBlankButton = 5;

// The dialog filled from the settings; a code other than 0..4 checks "(blank)".
PreferencesEntry entryFromSettings(const RecordingSettings& settings);

// "OK": takes the grid values, then the three numbers in the order interval, grid rows,
// chart minutes, then the four boxes. An edit that does not hold an integer stops it there:
// its text is returned, and what was taken before it keeps its new value.
std::optional<QString> takeEntry(const PreferencesEntry& entry, RecordingSettings& settings);

// The text of the conversion error, naming the text that is not an integer.
QString notAnIntegerText(const QString& text);

}  // namespace modules::framework
