#pragma once
// The recorders that follow a module's seconds: grid, chart, alarm and meter (or, in the
// data-logging modules, the readout). Each is a ModulePart attached at its stage; the module
// calls them in stage order, which is the order of the per-second processing.

#include <QDateTime>

#include "modules/framework/core/units.h"

namespace modules::framework {

enum class Stage {
  Grid,   // grid row, then grid autosave
  Chart,  // chart points, then chart autosave
  Alarm,
  Meter,  // meter text, scale and needle; the readout in the data-logging modules
  Publish,  // the reading to the MQTT broker, when one is configured: after every other stage
};

// One processed second: a count arrived after the configuration block.
struct Second {
  std::int32_t count = 0;  // this second's count, ring entry 0
  int averagingTime = 0;   // N, seconds
  Rates rates;
  int displayUnit = -1;  // UnitIndex, -1 when none is selected
  QDateTime now;
};

class ModulePart {
 public:
  virtual ~ModulePart() = default;
  // Throwing a std::exception abandons the rest of the second (later stages and the
  // scrolling step), without a report.
  virtual void processSecond(const Second& second) { (void)second; }
  // The last step of every count message that carried a count, before the configuration
  // block has arrived too (the chart's scrolling window).
  virtual void countMessageEnded(const QDateTime& now) { (void)now; }
  // A watchdog tick while the signal is lost; the ring has just been zeroed. `averagingTime`
  // is N as selected (0 when none is).
  virtual void lostSignalTick(const QDateTime& now, int averagingTime) {
    (void)now;
    (void)averagingTime;
  }
  // The display unit was (re)applied; -1 when none is selected.
  virtual void displayUnitApplied(int unit) { (void)unit; }
  // A configuration block has been applied (the chart's two-line time labels).
  virtual void blockApplied() {}
};

}  // namespace modules::framework
