#pragma once
// What sets the four data-logging programs apart, beyond the names the framework's Profile
// carries: their block layout, their settings panel's controls, their display echo and
// texts. Zephor is the full set; the others switch parts off.

#include <string>

namespace modules::datalog {

enum class Layout { PackedFlags, ByteFlags };

struct Variant {
  Layout layout = Layout::PackedFlags;
  std::string instrumentName = "Zephor";  // in the clock menu item, the echo box, the clear question
  std::string titleTag = "Zephor #";      // application title: tag and serial number
  int blockErrorNumber = 200;             // "HandleCopyDataArray error <n>"
  std::string echoCaption = "Echo ZephorDisplay";

  // Settings panel.
  std::string panelClass = "TfrmCalZephor";
  bool isotopeControls = true;      // isotope list and efficiencies shown and written as edited
  bool namedIsotope = true;         // the user-named isotope (name at offsets 9..15)
  bool isotopeUnitCodes = true;     // the unit code table's isotope columns
  bool contrastFollowsBar = true;   // "Contrast: n" follows the bar as it moves
  bool panelRefreshButton = true;   // "Refresh" in the pulse generator

  // Display echo: the rows of the value table that divide by 100.
  bool echoBqRow = true;
  bool echoCpsRow = true;

  // Rates: a sensitivity of 0 counts as 1 (Nimbrel 200) instead of giving no dose rate.
  bool zeroSensitivityIsOne = false;

  // Memory retrieval.
  std::string retrievalQuestion =
      "Data retreival will take up to 3 minutes, during which the application will be unresponsive. Continue?";
  std::string dataWindowClass = "TfrmData";

  std::string clockMenuText() const { return "Synchronize " + instrumentName + " to PC Clock"; }
  std::string clearMemoryQuestion() const {
    return "This will permanently delete ALL logged data currently stored in the " + instrumentName + ". Continue?";
  }
};

}  // namespace modules::datalog
