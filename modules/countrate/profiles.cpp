/*
 * Builds the Halden 4 profile with its names written out. Its instrument factory makes a
 * Calibration for the module and, only when the context carries a window, a calibration panel on
 * that window.
 */
#include "modules/countrate/profiles.h"

#include "modules/countrate/cal_panel.h"
#include "modules/countrate/calibration.h"
#include "modules/framework/count_decoding.h"

namespace modules::countrate {
namespace {

// The family's part: the calibration values, and the panel when there is a window.
std::unique_ptr<framework::Instrument> makeCalibration(const framework::InstrumentContext& context,
                                                       const CalPanel::Names& names) {
  auto calibration = std::make_unique<Calibration>(context.module);
  // Without a window no panel is made. With one, the panel is a child of the window and is deleted
  // with it.
  if (context.window) new CalPanel(*calibration, names, context.window);  // owned by the window
  return calibration;
}

}  // namespace

framework::Profile halden4Profile(std::string fileVersion) {
  framework::Profile p;
  p.programName = "Halden4";
  p.windowClass = "TfrmHalden4";
  p.captionPrefix = "Halden 4 #";
  p.titleTag = "Hal4 #";
  p.fileVersion = std::move(fileVersion);
  p.aboutClass = "TfrmAboutH4";
  p.aboutCaption = "About Halden 4 Module";
  p.moduleTitle = "Halden 4 Module";
  p.decodeCount = framework::decodeCountRateCount;
  // Empty braces give the panel the default Names.
  p.makeInstrument = [](const framework::InstrumentContext& c) { return makeCalibration(c, {}); };
  return p;
}

}  // namespace modules::countrate
