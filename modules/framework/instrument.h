#pragma once
// What a model family adds to the framework: the meaning of its configuration block, the
// conversion of count rate into exposure rate, its settings panel and the texts it acts on.

#include <QWidget>
#include <optional>
#include <string_view>

#include "platform/dialogs.h"

namespace modules::framework {

class Module;
class Preferences;

// What a family's part is made with.
struct InstrumentContext {
  Module& module;
  platform::Dialogs& dialogs;
  QWidget* window = nullptr;  // parent of the family's panel; null where no widgets are wanted
};

class Instrument {
 public:
  virtual ~Instrument() = default;
  // Takes the family's values out of the block that has just arrived (module.block()).
  // Throwing a std::exception stops applying the block: the module reports it and leaves
  // its own remaining steps undone.
  virtual void applyBlock() = 0;
  // Exposure rate in mR/h from the averaged rates, finite; none while the instrument has no
  // calibration to compute it with.
  virtual std::optional<double> exposureRate(double cps, double cpm) const = 0;
  // "Cal Panel...": shows the family's panel if it is not visible.
  virtual void showPanel() = 0;
  // A kind-3 text from the hub (Windows-1252); the count-rate modules act on none.
  virtual void takeText(std::string_view text) { (void)text; }
  // The family's keys of the preference file, added to (or taken from) the framework's.
  virtual void adjustPreferences(Preferences& preferences) { (void)preferences; }
};

}  // namespace modules::framework
