#include "modules/datalog/core/data_logging.h"

#include "modules/datalog/core/block_layout.h"
#include "modules/datalog/core/instrument_commands.h"
#include "modules/framework/core/module.h"
#include "modules/framework/core/preferences.h"

namespace modules::datalog {
namespace {

constexpr const char* kNoSensitivityText =
    "This instrument has no sensitivity set (0 cpm per mR/h): it shows counts, cps and cpm, "
    "but no exposure or dose rate until a sensitivity is set in the Cal Panel.";

}  // namespace

DataLogging::DataLogging(framework::Module& module, Variant variant)
    : module_(module),
      variant_(std::move(variant)),
      readout_(module),
      panel_(module, variant_, *this),
      retrieval_(module, variant_, *this, [this] { return panel_.isShown(); }) {
  module_.attach(framework::Stage::Meter, readout_);
}

void DataLogging::applyBlock() {
  const framework::ConfigBlock& block = module_.block();
  module_.setSerialText(variant_.layout == Layout::ByteFlags ? byteFlagsSerial(block) : packedSerial(block));
  sensitivity_ = sensitivityOf(block);
  // Every block reloads the panel, shown or not: edits not yet applied give way to what
  // the instrument holds now.
  panel_.load();
  // Blocks keep arriving; say it once, and without waiting, so the counts go on being
  // recorded while the notice is up.
  if (sensitivity_ == 0 && !variant_.zeroSensitivityIsOne && !toldNoSensitivity_) {
    toldNoSensitivity_ = true;
    module_.notify(QString::fromLatin1(kNoSensitivityText));
  }
}

std::optional<double> DataLogging::exposureRate(double, double cpm) const {
  if (sensitivity_ == 0) {
    // The Nimbrel 200 reads an instrument without a sensitivity as 1 cpm per mR/h; the
    // others show no exposure rate rather than a made-up one.
    if (variant_.zeroSensitivityIsOne) return cpm;
    return std::nullopt;
  }
  return cpm / sensitivity_;
}

void DataLogging::showPanel() {
  // The hub answers each with a block inside the send, which loads the panel.
  sendCommand("RefreshFeature");
  sendCommand("RefreshFeature");
  panel_.show();
}

void DataLogging::takeText(std::string_view text) {
  if (isDisplayMessage(text)) {
    // A malformed display message is dropped: the readout keeps the last good one.
    if (const std::optional<DisplayEcho> echo = readDisplayEcho(text, variant_)) {
      module_.showTempText(echo->value + QLatin1Char(' ') + echo->units);
      readout_.takeDisplay(*echo);
      lastDisplay_ = *echo;
    }
    return;
  }
  if (text == "EXIT") emit module_.quitRequested();
  // Any other text is not for this module.
}

void DataLogging::adjustPreferences(framework::Preferences& preferences) {
  preferences.insertLoadAfter(
      "Units", {"Echo", false, [this](const framework::PreferenceValue& v) { readout_.setEcho(std::get<bool>(v)); }});
  preferences.insertSaveAfter("Units", {"Echo", [this] { return framework::PreferenceValue(readout_.echo()); }});
}

std::optional<framework::InstrumentDisplay> DataLogging::instrumentDisplay() const {
  if (!lastDisplay_ || !lastDisplay_->number) return std::nullopt;
  return framework::InstrumentDisplay{*lastDisplay_->number, lastDisplay_->units};
}

void DataLogging::sendCommand(std::string_view word) { module_.sendText(addressedCommand(module_.serialText(), word)); }

void DataLogging::synchronizeClock() { module_.sendText(clockCommand(module_.serialText(), module_.clock().now())); }

}  // namespace modules::datalog
