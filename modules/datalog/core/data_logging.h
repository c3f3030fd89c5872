#pragma once
// The data-logging family's part of a module: what the main window takes from each block
// (serial number, sensitivity), rates from the sensitivity, the display echo and "EXIT", the
// "Echo" preference, the commands it addresses to its instrument, and the settings panel.

#include <QObject>
#include <cstdint>
#include <optional>
#include <string_view>

#include "modules/datalog/core/memory_retrieval.h"
#include "modules/datalog/core/panel_host.h"
#include "modules/datalog/core/readout.h"
#include "modules/datalog/core/settings_panel.h"
#include "modules/datalog/core/variant.h"
#include "modules/framework/core/model_family_part.h"

namespace modules::framework {
class Module;
}

namespace modules::datalog {

class DataLogging : public QObject, public framework::ModelFamilyPart, public PanelHost {
  Q_OBJECT

 public:
  // Attaches the readout at the meter's stage.
  DataLogging(framework::Module& module, Variant variant);

  const Variant& variant() const { return variant_; }
  Readout& readout() { return readout_; }
  SettingsPanel& settingsPanel() { return panel_; }
  MemoryRetrieval& memoryRetrieval() { return retrieval_; }
  std::uint16_t sensitivity() const { return sensitivity_; }

  // "Synchronize ... to PC Clock": the PC's local time, now.
  void synchronizeClock();
  // The hidden "Refresh Feature" button: the instrument's settings read again.
  void refreshFeature() { sendCommand("RefreshFeature"); }

  // ModelFamilyPart.
  void applyBlock() override;
  std::optional<double> exposureRate(double cps, double cpm) const override;
  // Asks for fresh settings twice, then shows the panel, which loads them.
  void showPanel() override;
  void takeText(std::string_view text) override;
  void adjustPreferences(framework::Preferences& preferences) override;
  void setDataFolder(const std::filesystem::path& folder) override { retrieval_.setDataFolder(folder); }
  std::optional<framework::InstrumentDisplay> instrumentDisplay() const override;

  // PanelHost.
  void sendCommand(std::string_view word) override;
  void setSensitivity(std::uint16_t cpmPerMRh) override { sensitivity_ = cpmPerMRh; }

 private:
  framework::Module& module_;
  Variant variant_;
  Readout readout_;
  SettingsPanel panel_;
  MemoryRetrieval retrieval_;
  std::uint16_t sensitivity_ = 0;
  bool toldNoSensitivity_ = false;
  std::optional<DisplayEcho> lastDisplay_;  // the last well-formed display message
};

}  // namespace modules::datalog
