#include "modules/countrate/core/profiles.h"

#include "models/instrument_model.h"
#include "modules/countrate/core/calibration.h"
#include "modules/framework/core/count_decoding.h"

namespace modules::countrate {
namespace {

// The names the hub starts and finds the program by, from the model table's row.
framework::Profile countRateProfile(std::string_view program, std::string fileVersion) {
  const models::ModuleProgram& names = models::modelForProgram(program)->module;
  framework::Profile p;
  p.programName = std::string(names.program);
  p.windowClass = std::string(names.windowClass);
  p.captionPrefix = std::string(names.captionPrefix);
  p.fileVersion = std::move(fileVersion);
  p.decodeCount = framework::decodeCountRateCount;
  return p;
}

}  // namespace

framework::Profile halden4Profile(std::string fileVersion) {
  framework::Profile p = countRateProfile("Halden4", std::move(fileVersion));
  p.titleTag = "Hal4 #";
  p.aboutClass = "TfrmAboutH4";
  p.aboutCaption = "About Halden 4 Module";
  p.moduleTitle = "Halden 4 Module";
  p.makeFamilyPart = [](framework::Module& module) { return std::make_unique<Calibration>(module); };
  return p;
}

}  // namespace modules::countrate
