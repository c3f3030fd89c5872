#include <array>

#include "models/instrument_model.h"

namespace models {
namespace {

// Short local names that keep the table's rows on few lines.
constexpr int kSmallMemory = kSmallMemoryPages;
constexpr int kLargeMemory = kLargeMemoryPages;

using RF = ReportFamily;
using RL = RecordLayout;

// One row per model. Unit overrides: code 2 is milliroentgen on the Tessaly and the
// Nimbrel 200; code 23 exists on the Zephor, the Halden 200 and the Halden 1000EC.
constexpr std::array<InstrumentModel, 12> kModels = {{
    {.typeCode = 0, .typeName = "Unknown", .memoryPages = kSmallMemory, .simDeadTime = 10000},
    {.typeCode = 1, .typeName = "Halden 4 USB", .reports = RF::CountRate,
     .module = {"Halden4", "TfrmHalden4", "Halden 4 #", false, "no H4..."},
     .memoryPages = kSmallMemory, .simCalFactor = "1600", .simDeadTime = 10000},
    {.typeCode = 2, .typeName = "Fendril USB", .reports = RF::TwoChannel, .memoryPages = kSmallMemory,
     .simDeadTime = 10000},
    {.typeCode = 3, .typeName = "Halden 4EC USB", .reports = RF::CountRate,
     .module = {"Halden4EC", "TfrmHalden4EC", "Halden 4EC #", false, "no H4EC..."},
     .memoryPages = kSmallMemory, .simCalFactor = "5500", .simDeadTime = 12000},
    {.typeCode = 4, .typeName = "Pallas USB", .reports = RF::CountRate,
     .module = {"Pallas", "TfrmPallas", "Pallas #", false, ""},
     .memoryPages = kSmallMemory, .simCalFactor = "0900"},
    {.typeCode = 5, .typeName = "Tessaly USB", .reports = RF::DataLogging, .layout = RL::PackedFlags,
     .module = {"Tessaly", "TfrmTessaly", "Tessaly #", false, ""},
     .memoryPages = kSmallMemory, .serialRoom = 8,
     .readyLog = "Tessaly ready", .unitCode2 = "mR/h", .isotopeUnits = true,
     .simCalFactor = "0000", .simDeadTime = 4000, .simSensitivity = 3300},
    {.typeCode = 6, .typeName = "Nimbrel 200", .reports = RF::DataLogging, .layout = RL::ByteFlags,
     .module = {"Nimbrel200", "TfrmNimb200", "Nimbrel 200 #", true, ""},
     .memoryPages = kSmallMemory, .serialRoom = 15,
     .readyLog = "Nimb 200 ready", .unitCode2 = "mR/h",
     .simCalFactor = "0000", .simDeadTime = 4000, .simSensitivity = 1200},
    {.typeCode = 7, .typeName = "Ostrel Adapter", .reports = RF::CountRate,
     .module = {"Ostrel", "TfrmOstrel", "Ostrel Adapter #", false, ""},
     .memoryPages = kSmallMemory, .simCalFactor = "3000", .simDeadTime = 16667},
    {.typeCode = 8, .typeName = "Zephor", .reports = RF::DataLogging, .layout = RL::PackedFlags,
     .module = {"Zephor", "TfrmZephor", "Zephor #", false, ""},
     .memoryPages = kLargeMemory, .serialRoom = 8,
     .readyLog = "Zephor ready", .unitCode23 = "mR/h", .isotopeUnits = true,
     .simCalFactor = "0000", .simDeadTime = 4000, .simSensitivity = 3300},
    {.typeCode = 9, .typeName = "Zephor EXP", .layout = RL::PackedFlags, .memoryPages = kSmallMemory,
     .serialRoom = 8, .simCalFactor = "0000", .simDeadTime = 4000, .simSensitivity = 3300},
    {.typeCode = 10, .typeName = "Halden 200", .reports = RF::DataLogging, .layout = RL::PackedFlags,
     .module = {"Halden200", "TfrmHalden200", "Halden 200 #", false, ""},
     .memoryPages = kLargeMemory, .serialRoom = 8,
     .readyLog = "Halden 200 ready", .unitCode23 = "mR/h", .showsUnitCode = true,
     .simCalFactor = "0000", .simDeadTime = 4000, .simSensitivity = 1000},
    {.typeCode = 11, .typeName = "Halden 1000EC", .reports = RF::DataLogging, .layout = RL::PackedFlags,
     .module = {"Halden1000EC", "TfrmHalden1000EC", "Halden 1000 EC #", false, ""},
     .memoryPages = kLargeMemory, .serialRoom = 8,
     .readyLog = "Halden 1000EC ready", .unitCode23 = "mR/h", .showsUnitCode = true,
     .simCalFactor = "0000", .simDeadTime = 4000, .simSensitivity = 3600},
}};

// The fallback row: its lower-case name differs from row 0's "Unknown", so code 0 and unlisted
// codes show different names, and without a module hasModule is false.
constexpr InstrumentModel kUnknown = {
    .typeCode = -1, .typeName = "unknown", .memoryPages = kSmallMemory, .simDeadTime = 10000};

}  // namespace

const InstrumentModel& modelFor(int typeCode) {
  // Codes 0-11 index kModels directly; 12 and above, and any negative code, give kUnknown: 11
  // gives the last row, 12 the fallback.
  if (typeCode >= 0 && typeCode < static_cast<int>(kModels.size())) return kModels[typeCode];
  return kUnknown;
}

const InstrumentModel* modelForProgram(std::string_view program) {
  // Returns before the loop because every row without a module has an empty program and would
  // otherwise match.
  if (program.empty()) return nullptr;
  // The first row whose program matches is returned.
  for (const InstrumentModel& m : kModels)
    if (m.module.program == program) return &m;
  return nullptr;
}

// Only 255 gives an empty name; every other code goes through modelFor, so negative codes also
// read "unknown".
std::string_view typeName(int typeCode) { return typeCode == 255 ? std::string_view() : modelFor(typeCode).typeName; }

std::string unitName(const InstrumentModel& model, int code) {
  // The order matters: codes 4-11 and 12-19 both map onto these eight names by position.
  static constexpr std::array<std::string_view, 8> kIsotopes = {"C-14", "S-35",    "Cs-137", "Co-60",
                                                                "P-32", "Sr/Y-90", "I-131",  "Alpha"};
  // Fixed names first; codes 2 and 23 come from the row's overrides.
  switch (code) {
    case 0: return "cpm";
    case 1: return "cps";
    case 2: return std::string(model.unitCode2);
    case 3: return "uSv/h";
    case 20: return "TOTAL";
    case 23: return std::string(model.unitCode23);
    default: break;
  }
  // Code 6 gives index 2, "dpm Cs-137"; code 14 gives index 2 too, "Bq Cs-137".
  if (model.isotopeUnits && code >= 4 && code <= 11) return "dpm " + std::string(kIsotopes[code - 4]);
  if (model.isotopeUnits && code >= 12 && code <= 19) return "Bq " + std::string(kIsotopes[code - 12]);
  // Models without isotopeUnits reach here for codes 4-19, as does every code with no case above,
  // such as 21, 22 or 24.
  return "???";
}

}  // namespace models
