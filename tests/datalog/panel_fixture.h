#pragma once
// A data-logging module without widgets (a Zephor unless another profile is given), its
// settings panel and the fakes behind them, blocks as a calibrated Zephor and a Nimbrel 200
// report them, and the bytes an update changed.

#include <QTemporaryDir>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "modules/datalog/core/block_layout.h"
#include "modules/datalog/core/data_logging.h"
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
inline BlockBytes patternedBlock(std::uint8_t typeCode) {
  BlockBytes b;
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(0x41 + i * 7);
  b[0] = typeCode;
  return b;
}

inline BlockBytes zephorBlock() {
  using namespace modules::datalog;
  BlockBytes b = patternedBlock(8);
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

// A profile's variant, as its program's family part holds it.
inline modules::datalog::Variant variantOf(const modules::framework::Profile& profile) {
  module_testing::FakeHub hub;
  module_testing::FakeClock clock;
  module_testing::RecordingDialogs dialogs;
  modules::framework::Module module{profile, hub, clock, dialogs};
  const auto part = profile.makeFamilyPart(module);
  return static_cast<modules::datalog::DataLogging&>(*part).variant();
}

// The Nimbrel 200's byte-flags block: the pattern in the bytes no field covers, and fixed
// values other than those an update writes, so that writing them shows.
inline BlockBytes nimbrelBlock() {
  using namespace modules::datalog;
  BlockBytes b = patternedBlock(6);
  encodeByteFlags({.serial = "N200123", .circularBuffer = true, .alarmLevel = 3600, .autoAveraging = true,
                   .american = true, .datalogging = true, .isotope = 3, .contrast = 5, .deadTimeReciprocal = 4000,
                   .efficiencies = {317, 1000, 2500, 4000, 317, 1200, 650, 5000}, .presetTime = 30, .backlight = 20,
                   .sensitivity = 3600, .loggingInterval = 15},
                  b);
  b[21] = 99;
  b[24] = 2;
  return b;
}

// Offsets whose bytes differ, with the new value.
inline std::map<std::size_t, int> changedBytes(const BlockBytes& before, const BlockBytes& after) {
  std::map<std::size_t, int> changed;
  for (std::size_t i = 0; i < before.size(); ++i)
    if (before[i] != after[i]) changed[i] = after[i];
  return changed;
}

struct ModelPanel {
  explicit ModelPanel(const QString& programFolder = QString()) : ModelPanel(zephorProfile(), {}, programFolder) {}
  // A program's real profile and variant.
  ModelPanel(modules::framework::Profile programProfile, const QString& programFolder = QString())
      : ModelPanel(programProfile, variantOf(programProfile), programFolder) {}
  ModelPanel(modules::framework::Profile programProfile, modules::datalog::Variant programVariant,
             const QString& programFolder)
      : profile(std::move(programProfile)),
        variant(std::move(programVariant)),
        panel(module, variant, host, (programFolder.isEmpty() ? folder.path() : programFolder).toStdString()) {}

  void arrive(const BlockBytes& b) {
    module.block() = b;
    panel.load();
  }

  modules::framework::Profile profile;
  module_testing::FakeHub hub;
  module_testing::FakeClock clock;
  module_testing::RecordingDialogs dialogs;
  modules::framework::Module module{profile, hub, clock, dialogs};
  modules::datalog::Variant variant;
  FakePanelHost host;
  QTemporaryDir folder;  // the program's folder, without a service marker
  modules::datalog::SettingsPanel panel;
};
using ZephorPanel = ModelPanel;

}  // namespace datalog_testing
