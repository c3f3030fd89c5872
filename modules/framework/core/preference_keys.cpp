/*
 * Builds the framework's two preference lists: loads, each a key, its default and a handler that
 * applies the value read to the module, alarm, chart, meter panel, grid, recording settings or
 * window layout; and saves, each a key and a getter of the value to write. Every handler and
 * getter captures its target by reference, so the returned Preferences must not outlive the
 * targets. With a meter, its keys head the load list and follow "Units" in the save list. Without
 * one, they appear in neither list.
 */
#include "modules/framework/core/preference_keys.h"

#include <algorithm>

#include "modules/framework/core/alarm.h"
#include "modules/framework/core/chart_recorder.h"
#include "modules/framework/core/count_ring.h"
#include "modules/framework/core/grid_recorder.h"
#include "modules/framework/core/meter_panel.h"
#include "modules/framework/core/meter_range.h"
#include "modules/framework/core/module.h"
#include "modules/framework/core/recording_settings.h"

namespace modules::framework {
namespace {

// A handler's value always has its default's type, because readPreference answers in the
// fallback's alternative, so these std::get calls match the defaults given below.
bool asBool(const PreferenceValue& v) { return std::get<bool>(v); }
int asInt(const PreferenceValue& v) { return std::get<int>(v); }
const QString& asText(const PreferenceValue& v) { return std::get<QString>(v); }

// An item index as written: -1 (no entry selected) or an entry of the list. Anything else
// cannot have come from the list and reads as unreadable, that is as the default.
int itemIndex(int v, int count, int fallback) { return v >= -1 && v < count ? v : fallback; }

constexpr int kDefaultAveragingIndex = 9;  // "10" seconds
// The bound for a saved "Range": an index from -1 to kRangeCount - 1 is kept, and anything else
// reads as 0.
constexpr int kRangeCount = static_cast<int>(kRangeFactors.size());

}  // namespace

Preferences frameworkPreferences(const PreferenceTargets& t) {
  Preferences p;
  RecordingSettings& s = t.settings;
  // Binds a recording setting whose current value becomes its default. The field's own type picks
  // the alternative, so it must be bool, int or QString, and the handler writes straight into
  // t.settings.
  auto setting = [&p](const char* key, auto& field) {
    using Field = std::remove_reference_t<decltype(field)>;
    p.loads.push_back({key, Field(field), [&field](const PreferenceValue& v) { field = std::get<Field>(v); }});
  };

  p.loads = {
      {"AveragingTime", kDefaultAveragingIndex,
       [&m = t.module](const PreferenceValue& v) {
         // An averaging index outside -1 to CountRing::kSize - 1 falls back to index 9.
         m.loadAveragingIndex(itemIndex(asInt(v), CountRing::kSize, kDefaultAveragingIndex));
       }},
      {"Units", int{kCpm},
       [&m = t.module](const PreferenceValue& v) { m.loadDisplayUnit(itemIndex(asInt(v), kUnitCount, kCpm)); }},
      {"Alarm", false,
       [&a = t.alarm](const PreferenceValue& v) {
         // The alarm is switched only on a change, so a saved state equal to the current one runs
         // no handler.
         if (asBool(v) != a.enabled()) a.setAlarmEnabled(asBool(v));
       }},
      {"ScaleMax", QStringLiteral("100"), [&a = t.alarm](const PreferenceValue& v) { a.setThreshold(asText(v)); }},
      {"AlarmUnits", int{kCps},
       [&a = t.alarm](const PreferenceValue& v) { a.setAlarmUnit(itemIndex(asInt(v), kUnitCount, kCps)); }},
      {"Latch", false, [&a = t.alarm](const PreferenceValue& v) { a.setLatch(asBool(v)); }},
      // Runs its handler with the width the edit holds at this point, before "ScrollWidth".
      {"Scroll", false,
       [&c = t.chart](const PreferenceValue& v) {
         if (asBool(v) != c.scroll()) c.setScroll(asBool(v));
       }},
      {"ScrollWidth", QStringLiteral("2"), [&c = t.chart](const PreferenceValue& v) { c.setScrollWidth(asText(v)); }},
  };
  // Inserted as one block in this order: "AutoRange" is restored before "Range", whose handler
  // tests autoRange() and so sees the saved mode.
  if (t.meter) {
    // Read before everything else: the alarm's threshold below shares "ScaleMax".
    p.loads.insert(p.loads.begin(), {
      {"AutoRange", true,
       [&m = *t.meter](const PreferenceValue& v) {
         if (asBool(v) != m.autoRange()) m.setAutoRange(asBool(v));
       }},
      {"Range", 0,
       [&m = *t.meter](const PreferenceValue& v) {
         // -1 also passes itemIndex; an index equal to kRangeCount, for example, reads as range 0.
         m.loadRangeIndex(itemIndex(asInt(v), kRangeCount, 0));
         // The manual scale goes with the range it was saved with, not only with a scale
         // maximum text that happens to differ from the edit's.
         if (!m.autoRange()) m.setScaleMax(m.scaleMaxText());
       }},
      {"ScaleMax", QStringLiteral("100"),
       [&m = *t.meter](const PreferenceValue& v) {
         // setScaleMax runs only when the saved text differs from the one the meter holds after
         // its range was loaded.
         if (asText(v) != m.scaleMaxText()) m.setScaleMax(asText(v));
       }},
    });
  }
  // The recording settings follow the controls, in the same order as in the save list.
  setting("GridOpt1", s.GridOpt1);
  setting("GridOpt2", s.GridOpt2);
  setting("IntervalSec", s.IntervalSec);
  setting("AutoSaveGridDatapoints", s.AutoSaveGridDatapoints);
  setting("AutoSaveChartMin", s.AutoSaveChartMin);
  setting("WriteToGrid", s.WriteToGrid);
  setting("AutoSaveChart", s.AutoSaveChart);
  setting("AutoSaveGrid", s.AutoSaveGrid);
  setting("AudibleAlarm", s.AudibleAlarm);
  p.loads.push_back({"ShowGrid", true, [&g = t.grid](const PreferenceValue& v) {
                       if (asBool(v) != g.showGrid()) g.setGridShown(asBool(v));
                     }});
  // A stored layout outside 0 to 2, for example 5, gives layout 0.
  p.loads.push_back({"WindowState", 0, [set = t.setWindowState](const PreferenceValue& v) {
                       const int layout = asInt(v);
                       set(layout >= 0 && layout <= 2 ? layout : 0);
                     }});

  // Written in this order. "ScaleMax" is written from the alarm's threshold, so with a meter the
  // file's one "ScaleMax" is read first by the meter and then by the alarm.
  p.saves = {
      {"AveragingTime", [&m = t.module] { return PreferenceValue(m.averagingIndex()); }},
      {"Units", [&m = t.module] { return PreferenceValue(m.displayUnit()); }},
      {"Alarm", [&a = t.alarm] { return PreferenceValue(a.enabled()); }},
      {"ScaleMax", [&a = t.alarm] { return PreferenceValue(a.threshold()); }},
      {"AlarmUnits", [&a = t.alarm] { return PreferenceValue(a.alarmUnit()); }},
      {"Latch", [&a = t.alarm] { return PreferenceValue(a.latch()); }},
      {"Scroll", [&c = t.chart] { return PreferenceValue(c.scroll()); }},
      {"ScrollWidth", [&c = t.chart] { return PreferenceValue(c.scrollWidth()); }},
      {"GridOpt1", [&s] { return PreferenceValue(s.GridOpt1); }},
      {"GridOpt2", [&s] { return PreferenceValue(s.GridOpt2); }},
      {"IntervalSec", [&s] { return PreferenceValue(s.IntervalSec); }},
      {"AutoSaveGridDatapoints", [&s] { return PreferenceValue(s.AutoSaveGridDatapoints); }},
      {"AutoSaveChartMin", [&s] { return PreferenceValue(s.AutoSaveChartMin); }},
      {"WriteToGrid", [&s] { return PreferenceValue(s.WriteToGrid); }},
      {"AutoSaveChart", [&s] { return PreferenceValue(s.AutoSaveChart); }},
      {"AutoSaveGrid", [&s] { return PreferenceValue(s.AutoSaveGrid); }},
      {"AudibleAlarm", [&s] { return PreferenceValue(s.AudibleAlarm); }},
      {"ShowGrid", [&g = t.grid] { return PreferenceValue(g.showGrid()); }},
      {"WindowState", [get = t.windowState] { return PreferenceValue(get()); }},
  };
  if (t.meter) {
    // "Units" is always in the list just built, so units + 1 is a valid position, and "AutoRange"
    // and "Range" are written right after it.
    const auto units = std::find_if(p.saves.begin(), p.saves.end(), [](const PreferenceSave& k) { return k.key == "Units"; });
    p.saves.insert(units + 1, {{"AutoRange", [&m = *t.meter] { return PreferenceValue(m.autoRange()); }},
                               {"Range", [&m = *t.meter] { return PreferenceValue(m.rangeIndex()); }}});
  }
  return p;
}

}  // namespace modules::framework
