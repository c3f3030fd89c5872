#include "modules/datalog/core/profiles.h"

#include "models/instrument_model.h"
#include "modules/datalog/core/count_decoding.h"
#include "modules/datalog/core/data_logging.h"

namespace modules::datalog {
namespace {

// The names the hub starts and finds the program by come from the model table's row; the
// main window shows a readout instead of the meter.
framework::Profile dataLoggingProfile(std::string_view program, std::string fileVersion, const Variant& variant) {
  const models::ModuleProgram& names = models::modelForProgram(program)->module;
  framework::Profile p;
  p.programName = std::string(names.program);
  p.windowClass = std::string(names.windowClass);
  p.captionPrefix = std::string(names.captionPrefix);
  p.titleTag = variant.titleTag;
  p.fileVersion = std::move(fileVersion);
  p.meterGauge = false;
  p.keyFilters = false;
  p.alarmUnitAppliesDisplay = false;
  p.saveGridButton = true;
  p.countInTemp = false;
  p.clientWidth = 788;
  p.blockErrorText = "HandleCopyDataArray error " + std::to_string(variant.blockErrorNumber);
  p.decodeCount = decodeDataLoggingCount;
  p.makeFamilyPart = [variant](framework::Module& module) { return std::make_unique<DataLogging>(module, variant); };
  return p;
}

}  // namespace

framework::Profile zephorProfile(std::string fileVersion) {
  framework::Profile p = dataLoggingProfile("Zephor", std::move(fileVersion), Variant{});
  p.clientHeight = 671;
  p.prefsClass = "TfrmPrefsZephor";
  p.aboutClass = "TfrmAboutZephor";
  p.aboutCaption = "About Zephor Module";
  p.moduleTitle = "Zephor Module";
  return p;
}

}  // namespace modules::datalog
