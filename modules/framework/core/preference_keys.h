#pragma once
// The framework's keys of the preference file and what each one sets: the main window's
// controls (each applied as it is read, running the control's handler where setting it
// changes a check box or the scale maximum text), the recording settings and the layout.

#include <functional>

#include "modules/framework/core/preferences.h"

namespace modules::framework {

class Alarm;
class ChartRecorder;
class GridRecorder;
class MeterPanel;
class Module;
struct RecordingSettings;

struct PreferenceTargets {
  Module& module;
  MeterPanel* meter;  // null without a meter: "AutoRange" and "Range" are neither read nor written
  Alarm& alarm;
  ChartRecorder& chart;
  GridRecorder& grid;
  RecordingSettings& settings;
  // View layout: 0 All, 1 Chart, 2 Meter.
  std::function<int()> windowState;
  std::function<void(int)> setWindowState;
};

Preferences frameworkPreferences(const PreferenceTargets& targets);

}  // namespace modules::framework
