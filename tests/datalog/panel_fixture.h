#pragma once
// A Zephor module without widgets, its settings panel and the fakes behind them, and a block
// as a calibrated Zephor reports it.

#include <QTemporaryDir>
#include <optional>
#include <string>
#include <vector>

#include "modules/datalog/core/block_layout.h"
#include "modules/datalog/core/settings_panel.h"
#include "modules/datalog/core/variant.h"
#include "tests/modules/module_fakes.h"

namespace datalog_testing {

using modules::datalog::BlockBytes;

class FakePanelHost final : public modules::datalog::PanelHost {
 public:
  void sendCommand(std::string_view word) override { commands.emplace_back(word); }
  void setSensitivity(std::uint16_t cpmPerMRh) override { sensitivity = cpmPerMRh; }
  std::vector<std::string> commands;
  std::optional<std::uint16_t> sensitivity;
};

inline modules::framework::Profile zephorProfile() {
  modules::framework::Profile p;
  p.programName = "Zephor";
  p.windowClass = "TfrmZephor";
  p.captionPrefix = "Zephor #";
  p.titleTag = "Zephor #";
  p.decodeCount = [](std::span<const std::uint8_t>) -> std::optional<std::int32_t> { return std::nullopt; };
  return p;
}

// Bytes no field covers carry a pattern that must travel back; the fields hold settings the
// panel shows as they are (nothing outside an edit's range).
inline BlockBytes zephorBlock() {
  using namespace modules::datalog;
  BlockBytes b;
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(0x41 + i * 7);
  b[0] = 8;
  PackedSettings s;
  s.serial = "ZX1234";
  s.name = "CO60";
  s.flags = kAutoAveraging | kAlarmEnabled | kDatalogging;
  s.alarmLevel = 3600;
  s.calibrationDate = CalibrationDate{2017, 3, 15};
  s.displayMode = 2;
  s.unitCode = 2;
  s.isotope = 3;
  s.contrast = 25;
  s.deadTimeReciprocal = 4000;
  s.efficiencies = {317, 1000, 2500, 4000, 317, 1200, 650, 5000};
  s.presetTime = 30;
  s.backlight = 20;
  s.sensitivity = 3600;
  s.loggingInterval = 15;
  encodePacked(s, b);
  return b;
}

struct ZephorPanel {
  explicit ZephorPanel(const QString& programFolder = QString())
      : panel(module, variant, host, (programFolder.isEmpty() ? folder.path() : programFolder).toStdString()) {}

  void arrive(const BlockBytes& b) {
    module.block() = b;
    panel.load();
  }

  modules::framework::Profile profile = zephorProfile();
  module_testing::FakeHub hub;
  module_testing::FakeClock clock;
  module_testing::RecordingDialogs dialogs;
  modules::framework::Module module{profile, hub, clock, dialogs};
  modules::datalog::Variant variant;
  FakePanelHost host;
  QTemporaryDir folder;  // the program's folder, without a service marker
  modules::datalog::SettingsPanel panel;
};

}  // namespace datalog_testing
