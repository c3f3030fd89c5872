#pragma once
// What a model family adds to the framework: the meaning of its configuration block, the
// conversion of count rate into exposure rate and the texts it acts on. Its settings panel
// is a widget the program adds beside it (ModuleAssembly's PanelMaker).

#include <QString>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace modules::framework {

class Preferences;

// The instrument's own display: its number and its unit as the instrument names it.
struct InstrumentDisplay {
  double value = 0;
  QString unit;
};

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

  // Every count message's count, once shown as it arrived and before the configuration
  // check: the count the module records in its place (a model's own correction, its own
  // sums). Runs also before the first block.
  virtual std::int32_t takeArrivedCount(std::int32_t count) { return count; }
  // The folder the recordings go to (and the hub writes into); set at start.
  virtual void setDataFolder(const std::filesystem::path& folder) { (void)folder; }
  // The user chose an averaging time (module.averagingIndex()).
  virtual void averagingTimeChosen() {}
  // The display unit was (re)applied and stored in the block: by the unit or alarm-unit
  // selector, or by an arriving block.
  virtual void displayUnitApplied() {}
  // The instrument's own display as it last sent it; none for models that send none, and
  // before the first.
  virtual std::optional<InstrumentDisplay> instrumentDisplay() const { return std::nullopt; }
};

}  // namespace modules::framework
