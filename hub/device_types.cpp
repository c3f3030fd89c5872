#include "hub/device_types.h"

#include <array>

namespace hub {

std::string_view typeName(int typeCode) {
  static constexpr std::array<std::string_view, 12> kNames = {
      "Unknown",        "Halden 4 USB",   "Fendril USB", "Halden 4EC USB", "Pallas USB", "Tessaly USB",
      "Nimbrel 200",    "Ostrel Adapter", "Zephor",      "Zephor EXP",     "Halden 200", "Halden 1000EC"};
  // For example, 3 gives "Halden 4EC USB". Codes 0 to 11 index the table, and code 0 gives the
  // capitalised "Unknown".
  if (typeCode >= 0 && typeCode < static_cast<int>(kNames.size())) return kNames[typeCode];
  // 255 gives an empty name; -1, 12 and other codes give "unknown".
  if (typeCode == 255) return "";
  return "unknown";
}

std::optional<ModuleInfo> moduleFor(int typeCode) {
  // Codes 0, 2 and 9 have no module. The last field is true only for code 6.
  switch (typeCode) {
    case 1: return ModuleInfo{"Halden 4 #", "TfrmHalden4", "Halden4", false};
    case 3: return ModuleInfo{"Halden 4EC #", "TfrmHalden4EC", "Halden4EC", false};
    case 4: return ModuleInfo{"Pallas #", "TfrmPallas", "Pallas", false};
    case 5: return ModuleInfo{"Tessaly #", "TfrmTessaly", "Tessaly", false};
    case 6: return ModuleInfo{"Nimbrel 200 #", "TfrmNimb200", "Nimbrel200", true};
    case 7: return ModuleInfo{"Ostrel Adapter #", "TfrmOstrel", "Ostrel", false};
    case 8: return ModuleInfo{"Zephor #", "TfrmZephor", "Zephor", false};
    case 10: return ModuleInfo{"Halden 200 #", "TfrmHalden200", "Halden200", false};
    case 11: return ModuleInfo{"Halden 1000 EC #", "TfrmHalden1000EC", "Halden1000EC", false};
    default: return std::nullopt;
  }
}

Family familyOf(int typeCode) {
  switch (typeCode) {
    // Codes 0, 9 and any code above 11 fall to Family::Other.
    case 1: case 3: case 4: case 7: return Family::CountRate;
    case 5: case 6: case 8: case 10: case 11: return Family::DataLogging;
    case 2: return Family::Fendril;
    default: return Family::Other;
  }
}

std::string unitName(int type, int code) {
  static const char* const kDpm[] = {"dpm C-14", "dpm S-35", "dpm Cs-137", "dpm Co-60",
                                     "dpm P-32", "dpm Sr/Y-90", "dpm I-131", "dpm Alpha"};
  static const char* const kBq[] = {"Bq C-14", "Bq S-35", "Bq Cs-137", "Bq Co-60",
                                    "Bq P-32", "Bq Sr/Y-90", "Bq I-131", "Bq Alpha"};
  const bool isotopes = type == 5 || type == 8;
  switch (code) {
    case 0: return "cpm";
    case 1: return "cps";
    // Types 5 and 6 give "mR/h"; every other type gives "uR/h".
    case 2: return (type == 5 || type == 6) ? "mR/h" : "uR/h";
    case 3: return "uSv/h";
    case 20: return "TOTAL";
    // Code 23 has a unit only on types 8, 10 and 11.
    case 23: return (type == 8 || type == 10 || type == 11) ? "mR/h" : "???";
    default: break;
  }
  if (isotopes && code >= 4 && code <= 11) return kDpm[code - 4];
  if (isotopes && code >= 12 && code <= 19) return kBq[code - 12];
  return "???";
}


}  // namespace hub
