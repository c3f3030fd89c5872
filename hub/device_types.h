#pragma once
// What the hub knows of each device type code: its display name and, for the models with a
// module program, the program and the window it opens.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hub {

// "Halden 4 USB" for 1, "unknown" for 12..254, "" for 255.
std::string_view typeName(int typeCode);

struct ModuleInfo {
  std::string_view captionPrefix;  // "Halden 4 #": the module caption is prefix + serial + " "
  std::string_view windowClass;    // TfrmHalden4
  std::string_view program;        // file name in the hub's own folder
  bool quoteParameter;             // the parameter goes in double quotes (a blank-containing prefix)
};

// Types 1, 3, 4, 5, 6, 7, 8, 10, 11 have a module; the others none.
std::optional<ModuleInfo> moduleFor(int typeCode);

enum class Family { CountRate, DataLogging, Fendril, Other };
// 1, 3, 4, 7 count-rate; 5, 6, 8, 10, 11 data-logging; 2 Fendril; the rest other.
Family familyOf(int typeCode);

// The name of the display unit a data-logging instrument reports (input item wADCc), as the
// models name them: "uR/h" on a Zephor is "mR/h" on a Nimbrel 200; "???" for codes a model
// does not have.
std::string unitName(int typeCode, int unitCode);

}  // namespace hub
