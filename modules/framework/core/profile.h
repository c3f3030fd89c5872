#pragma once
// What makes one module program different from the others: its names towards the hub and
// on the desktop, its version, and the hooks of its model family. The eight module programs
// are eight profiles of one framework.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "modules/framework/core/model_family_part.h"

namespace modules::framework {

class Module;

struct Profile {
  // The first three come from the program's row of the model table (models::modelForProgram),
  // which the hub starts and finds the program by.
  std::string programName;    // "Halden4": application name, preference file name
  std::string windowClass;    // "TfrmHalden4": the class the hub finds the window by
  std::string captionPrefix;  // "Halden 4 #": the program quits unless its caption begins with it
  std::string titleTag;       // "Hal4 #": the application title is the tag and the serial number
  std::string fileVersion;    // "1.1.2.0": the program's own, compiled in

  std::string prefsClass = "TfrmPrefs";      // the preferences dialog
  std::string aboutClass;                    // "TfrmAboutH4": the About box
  std::string aboutCaption;                  // "About Halden 4 Module"
  std::string moduleTitle;                   // "Halden 4 Module", under the product title
  // The help files "Show Help..." tries, in order, relative to the program's folder and
  // then to the installed data folder.
  std::vector<std::string> helpFiles = {"Help/Vantor USB.html", "Help/Vantor_USB.pdf", "Vantor_USB.pdf"};

  // How the main window and the link handling differ in the data-logging programs, which
  // show a numeric readout of their own in place of the meter.
  bool meterGauge = true;                // false: the family's readout fills the meter panel's top
  bool keyFilters = true;                // edtAlarmVal and edtScrollWidth take digits only
  bool alarmUnitAppliesDisplay = true;   // choosing an alarm unit re-applies the display unit
  bool saveGridButton = false;           // "Save Grid" beside the grid
  bool countInTemp = true;               // the hidden edtTemp holds each count as it arrived
  int clientWidth = 792;                 // the main window's design client size, layout "All"
  int clientHeight = 554;
  std::string blockErrorText = "HandleCopyDataArray error";
  // The instrument sends its own display (ModelFamilyPart::instrumentDisplay), which the
  // published readings and the discovery configs carry.
  bool hasInstrumentDisplay = false;

  // A kind-0 payload to the count of the last second; nullopt when it carries none.
  std::function<std::optional<std::int32_t>(std::span<const std::uint8_t>)> decodeCount;
  // The model family's part of the module.
  std::function<std::unique_ptr<ModelFamilyPart>(Module&)> makeFamilyPart;
};

}  // namespace modules::framework
