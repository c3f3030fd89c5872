/*
 * Converts between the recording settings and what the preferences dialog shows and takes.
 * entryFromSettings writes the numbers as decimal text and maps grid codes to radio buttons.
 * takeEntry reads them back in a fixed order and stops at the first edit that is not an integer.
 * notAnIntegerText turns that edit's text into the error message.
 */
#include "modules/framework/core/recording_settings.h"

#include "modules/framework/core/units.h"

namespace modules::framework {
namespace {

// Every non-unit code, kGridBlank and any out-of-range value alike, checks the "(blank)" button 5.
int buttonOfCode(int code) { return isUnit(code) ? code : kBlankButton; }

// A unit button keeps its number as the code, and button 5 gives kGridBlank (100). Any other
// value, such as -1 for nothing checked, gives nullopt, so the setting keeps its old code.
std::optional<int> codeOfButton(int button) {
  if (isUnit(button)) return button;
  if (button == kBlankButton) return kGridBlank;
  return std::nullopt;
}

// Surrounding blanks are ignored. Empty text, non-digits or a value beyond int range fail the
// conversion.
std::optional<int> integerIn(const QString& text) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok, 10);
  return ok ? std::optional<int>(v) : std::nullopt;
}

}  // namespace

PreferencesEntry entryFromSettings(const RecordingSettings& s) {
  PreferencesEntry e;
  e.autoSaveChart = s.AutoSaveChart;
  e.autoSaveChartMin = QString::number(s.AutoSaveChartMin);
  e.writeToGrid = s.WriteToGrid;
  e.intervalSec = QString::number(s.IntervalSec);
  e.autoSaveGrid = s.AutoSaveGrid;
  e.autoSaveGridDatapoints = QString::number(s.AutoSaveGridDatapoints);
  e.value1 = buttonOfCode(s.GridOpt1);
  e.value2 = buttonOfCode(s.GridOpt2);
  e.audibleAlarm = s.AudibleAlarm;
  return e;
}

std::optional<QString> takeEntry(const PreferencesEntry& e, RecordingSettings& s) {
  if (auto code = codeOfButton(e.value1)) s.GridOpt1 = *code;
  if (auto code = codeOfButton(e.value2)) s.GridOpt2 = *code;
  // The order of this table is the order the texts are checked, so a bad interval leaves the grid
  // rows and chart minutes unchanged.
  const std::pair<const QString*, int*> numbers[] = {
      {&e.intervalSec, &s.IntervalSec},
      {&e.autoSaveGridDatapoints, &s.AutoSaveGridDatapoints},
      {&e.autoSaveChartMin, &s.AutoSaveChartMin},
  };
  for (const auto& [text, setting] : numbers) {
    const auto v = integerIn(*text);
    if (!v) return *text;
    *setting = *v;
  }
  // The four boxes are taken only once all three numbers have converted.
  s.WriteToGrid = e.writeToGrid;
  s.AutoSaveChart = e.autoSaveChart;
  s.AutoSaveGrid = e.autoSaveGrid;
  s.AudibleAlarm = e.audibleAlarm;
  return std::nullopt;
}

// For "abc" this gives "'abc' is not a valid integer value".
QString notAnIntegerText(const QString& text) {
  return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

}  // namespace modules::framework
