#pragma once
// What a model family adds to the framework: the meaning of its configuration block, the
// conversion of count rate into exposure rate and the texts it acts on. Its settings panel
// is a widget the program adds beside it (ModuleAssembly's PanelMaker).

#include <optional>
#include <string_view>

namespace modules::framework {

class Preferences;

class ModelFamilyPart {
 public:
  virtual ~ModelFamilyPart() = default;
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
