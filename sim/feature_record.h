#pragma once
// The 64-byte configuration record an instrument keeps, by layout family:
//
// count-rate: 0 type, 1-16 serial, 17-20 alarm setting (three numbers and a unit letter),
//   21-24 calibration factor as four ASCII figures in hundredths of cps per mR/h,
//   25-26 dead time as 1/seconds, big-endian.
// packed flags: 0 type, 1-6 serial (7-8 serial characters 7 and 8, else preset time bits
//   16-31), 9-15 isotope name, 16 flags (0 auto averaging, 1 circular buffer, 2 alarm,
//   3 clicks, 4 quiet, 5 buffer full, 6 data logging), 17-20 alarm cpm, 21 calibration day,
//   22 display mode, 23 display unit code, 24 month, 25 year-2000, 26 isotope, 27 contrast,
//   28-29 dead time, 30-45 eight efficiencies x10000, 46-47 preset seconds, 48 backlight,
//   49-50 sensitivity cpm per mR/h, 51-52 logging interval minutes; little-endian.
// byte flags: as packed flags, but 1-15 serial, 16 circular buffer, 21 fixed 100,
//   22 auto averaging, 23 unit system (1 American), 24 fixed 1, 25 data logging,
//   27 contrast 0-7.

#include <array>
#include <cstdint>
#include <string_view>

#include "models/instrument_model.h"
#include "sim/clock.h"
#include "sim/reports.h"

namespace sim {

FeatureRecord defaultRecord(const models::InstrumentModel& model, int type, std::string_view serial, const DateTime& calibrated);

// The settings a data-logging instrument acts on, read from its record as it stands.
struct LogSettings {
  bool logging = false;
  bool circular = false;
  int intervalMinutes = 0;
  std::uint16_t sensitivity = 0;
  std::uint16_t unitCode = 0;  // the code its display shows, as relayed in wADCc
  // Counts per disintegration x10000: S-35, Sr/Y-90, Cs-137, P-32, C-14, I-131, named, Alpha.
  std::array<std::uint16_t, 8> efficiencies{};
};

LogSettings readSettings(const models::InstrumentModel& model, const FeatureRecord& record);
// The packed-flags layout shows the memory's state in its flag byte.
void showBufferFull(const models::InstrumentModel& model, FeatureRecord& record, bool full);

}  // namespace sim
