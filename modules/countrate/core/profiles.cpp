/*
 * Builds the framework profile for each count-rate program. countRateProfile takes the program,
 * window-class and caption names from the model table row and sets the About caption and the count
 * decoder that all of these profiles share. Each public function then adds its own title tag,
 * dialog classes and module title. It also sets the factory that makes its family part: a plain
 * Calibration, a Calibration with its own panel name, or the Pallas or Ostrel subclass.
 */
#include "modules/countrate/core/profiles.h"

#include "models/instrument_model.h"
#include "modules/countrate/core/calibration.h"
#include "modules/countrate/core/ostrel_calibration.h"
#include "modules/countrate/core/pallas_calibration.h"
#include "modules/framework/core/count_decoding.h"

namespace modules::countrate {
namespace {

// The names the hub starts and finds the program by, from the model table's row.
framework::Profile countRateProfile(std::string_view program, std::string fileVersion) {
  // The lookup's result is dereferenced without a check, so every program name passed here must
  // exist in the model table.
  const models::ModuleProgram& names = models::modelForProgram(program)->module;
  framework::Profile p;
  // Each name is converted to an owned std::string in the profile.
  p.programName = std::string(names.program);
  p.windowClass = std::string(names.windowClass);
  p.captionPrefix = std::string(names.captionPrefix);
  p.fileVersion = std::move(fileVersion);
  // Every count-rate module's About box bears the first program's caption.
  p.aboutCaption = "About Halden 4 Module";
  p.decodeCount = framework::decodeCountRateCount;
  return p;
}

}  // namespace

framework::Profile halden4Profile(std::string fileVersion) {
  framework::Profile p = countRateProfile("Halden4", std::move(fileVersion));
  p.titleTag = "Hal4 #";
  p.aboutClass = "TfrmAboutH4";
  p.moduleTitle = "Halden 4 Module";
  // Default panel names, and the panel takes the focus on each block.
  p.makeFamilyPart = [](framework::Module& module) { return std::make_unique<Calibration>(module); };
  return p;
}

framework::Profile halden4ecProfile(std::string fileVersion) {
  framework::Profile p = countRateProfile("Halden4EC", std::move(fileVersion));
  p.titleTag = "Hal4EC #";
  // Unlike halden4Profile, this profile names a preferences dialog class.
  p.prefsClass = "TfrmPrefsH4EC";
  p.aboutClass = "TfrmAboutH4EC";
  p.moduleTitle = "Halden 4EC Module";
  p.makeFamilyPart = [](framework::Module& module) {
    // Only the panel's object name changes; the cancel button keeps the default "btnCancel".
    return std::make_unique<Calibration>(module, CalPanelNames{QStringLiteral("frmCalH4EC")});
  };
  return p;
}

framework::Profile pallasProfile(std::string fileVersion) {
  framework::Profile p = countRateProfile("Pallas", std::move(fileVersion));
  p.titleTag = "Pallas #";
  p.prefsClass = "TfrmPrefsPallas";
  p.aboutClass = "TfrmAboutPallas";
  p.moduleTitle = "Pallas Module";
  p.helpFiles = {"Help/Vantor USB.html"};
  // PallasCalibration turns off focusing the panel on each block and keeps averaging time and unit
  // in the block.
  p.makeFamilyPart = [](framework::Module& module) { return std::make_unique<PallasCalibration>(module); };
  return p;
}

framework::Profile ostrelProfile(std::string fileVersion) {
  framework::Profile p = countRateProfile("Ostrel", std::move(fileVersion));
  p.titleTag = "Ostrel #";
  p.prefsClass = "TfrmPrefsOstrel";
  p.aboutClass = "TfrmAboutOstrel";
  p.moduleTitle = "Ostrel Adapter Module";
  // OstrelCalibration adds dead-time correction, the timed count and the DTC preference.
  p.makeFamilyPart = [](framework::Module& module) { return std::make_unique<OstrelCalibration>(module); };
  return p;
}

}  // namespace modules::countrate
