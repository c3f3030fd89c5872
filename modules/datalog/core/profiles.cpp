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
  p.hasInstrumentDisplay = true;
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

namespace {

// The Halden 200 and 1000EC programs are one program under two names: a settings panel
// without isotopes, their own unit codes, no "Bq" row in the display echo.
Variant haldenVariant(std::string instrumentName) {
  Variant v;
  v.instrumentName = instrumentName;
  v.titleTag = instrumentName + " #";
  v.echoCaption = "Echo " + instrumentName + " Display";
  v.panelClass = "TfrmCalNimb";
  v.isotopeControls = false;
  v.namedIsotope = false;
  v.isotopeUnitCodes = false;
  v.contrastFollowsBar = false;
  v.panelRefreshButton = false;
  v.echoBqRow = false;
  v.dataWindowClass = "TfrmNimbData";
  return v;
}

framework::Profile haldenProfile(std::string_view program, std::string fileVersion, const Variant& variant) {
  framework::Profile p = dataLoggingProfile(program, std::move(fileVersion), variant);
  p.prefsClass = "TfrmPrefsNimb";
  p.aboutClass = "TfrmAboutNimb";
  return p;
}

}  // namespace

framework::Profile halden1000ecProfile(std::string fileVersion) {
  framework::Profile p = haldenProfile("Halden1000EC", std::move(fileVersion), haldenVariant("Halden 1000 EC"));
  p.clientHeight = 633;
  p.aboutCaption = "About Halden 1000 Module";
  p.moduleTitle = "Halden 1000 EC Module";
  return p;
}

framework::Profile halden200Profile(std::string fileVersion) {
  framework::Profile p = haldenProfile("Halden200", std::move(fileVersion), haldenVariant("Halden 200"));
  p.clientHeight = 614;
  // The Halden 200 program's About box bears the Nimbrel 200's caption.
  p.aboutCaption = "About Nimbrel 200 Module";
  p.moduleTitle = "Halden 200 Module";
  return p;
}

framework::Profile nimbrel200Profile(std::string fileVersion) {
  // The older instrument: its byte-flags block and smaller panel, neither "Bq" nor "cps" rows
  // in the display echo, and a sensitivity of 0 read as 1.
  Variant v = haldenVariant("Nimbrel 200");
  v.layout = Layout::ByteFlags;
  v.blockErrorNumber = 64;
  v.echoCpsRow = false;
  v.zeroSensitivityIsOne = true;
  v.retrievalQuestion =
      "Data retreival will take at least 30 seconds, during which the application will be unresponsive. Continue?";
  framework::Profile p = haldenProfile("Nimbrel200", std::move(fileVersion), v);
  p.clientHeight = 614;
  p.aboutCaption = "About Nimbrel 200 Module";
  p.moduleTitle = "Nimbrel 200 Module";
  return p;
}

}  // namespace modules::datalog
