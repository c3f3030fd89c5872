#pragma once
// What the hub, the simulator and the module programs know about each instrument model,
// keyed by its device type code (byte 0 of the instrument's configuration record). Adding a
// model is one row in model_table.cpp plus, when it has a display program, one module profile.

#include <cstdint>
#include <string>
#include <string_view>

namespace models {

// Every model answers with the same USB vendor and product ID; the type code tells them apart.
inline constexpr std::uint16_t kVendorId = 0x1781;
inline constexpr std::uint16_t kProductId = 0x08E9;

// Memory sizes in 48-byte pages. The large memory also keeps a timed count's counting time
// in 32 bits instead of 16.
inline constexpr int kSmallMemoryPages = 678;
inline constexpr int kLargeMemoryPages = 2726;

// How the hub reads the model's input reports and relays them.
enum class ReportFamily {
  CountRate,    // counts in wCPSa, relayed as a count
  DataLogging,  // 32-bit counts and display value in two words each, relayed as count and "DISP" text
  TwoChannel,   // wCPSa and wCPSb shown, nothing relayed
  Undecoded,    // every item shown raw, nothing relayed
};

// The layout of the 64-byte configuration record (the block's first 64 bytes).
enum class RecordLayout {
  CountRate,    // serial in bytes 1-16, big-endian calibration values
  PackedFlags,  // data-logging, switches packed into flag bits
  ByteFlags,    // data-logging, one byte per switch
};

// The display program the hub starts for an instrument of the model.
struct ModuleProgram {
  std::string_view program;        // "Halden4": file name in the programs' folder; empty: none
  std::string_view windowClass;    // "TfrmHalden4": the class the hub finds its window by
  std::string_view captionPrefix;  // "Halden 4 #": the caption is prefix + serial + " "
  bool quoteParameter = false;     // the parameter goes in double quotes (a prefix with blanks)
  std::string_view missingLog;     // the hub's log line when a relay finds no window; may be empty

  // The caption of the window for the instrument with this serial number.
  std::string caption(std::string_view serial) const {
    return std::string(captionPrefix).append(serial).append(" ");
  }
};

struct InstrumentModel {
  int typeCode = 0;  // -1 for the row that stands for every code without a row of its own
  std::string_view typeName;
  ReportFamily reports = ReportFamily::Undecoded;
  RecordLayout layout = RecordLayout::CountRate;
  ModuleProgram module;
  int memoryPages = 0;          // pages of 48 bytes in the instrument's memory; 0: none
  std::size_t serialRoom = 16;  // characters the record holds for the serial number, from byte 1
  std::string_view readyLog;    // the hub's log line when the record is refreshed by hand; may be empty

  // The display units a data-logging model reports (input item wADCc) where models differ.
  std::string_view unitCode2 = "uR/h";  // "mR/h" on the models that show milliroentgen
  std::string_view unitCode23 = "???";  // "mR/h" on the models that have it
  bool isotopeUnits = false;            // codes 4-19: dpm and Bq of eight isotopes
  bool showsUnitCode = false;           // the hub's diagnostics grid shows the raw unit code

  // A simulated instrument's factory calibration: plausible for the model's detector.
  std::string_view simCalFactor = "1000";  // count-rate: hundredths of cps per mR/h, four figures
  std::uint16_t simDeadTime = 0;           // 1/seconds
  std::uint16_t simSensitivity = 0;        // data-logging: cpm per mR/h

  bool hasModule() const { return !module.program.empty(); }
  bool logsData() const { return layout != RecordLayout::CountRate; }  // memory of records and a clock
  bool largeMemory() const { return memoryPages == kLargeMemoryPages; }
};

// The row of any code; codes without a row of their own get the "unknown" row.
const InstrumentModel& modelFor(int typeCode);
// The row whose module program is `program`; nullptr when none.
const InstrumentModel* modelForProgram(std::string_view program);
// The type name the hub shows: "Halden 4 USB" for 1, "unknown" for 12..254, "" for 255.
std::string_view typeName(int typeCode);
// The name of a data-logging display unit code as the model names it; "???" for codes the
// model does not have.
std::string unitName(const InstrumentModel& model, int unitCode);

}  // namespace models
