#include "sim/feature_record.h"

#include <algorithm>

#include "platform/byte_codec.h"

namespace sim {
namespace {

void put16le(FeatureRecord& r, std::size_t at, std::uint32_t v) { platform::putLe(r, at, v, 2); }
std::uint16_t get16le(const FeatureRecord& r, std::size_t at) {
  return static_cast<std::uint16_t>(platform::getLe(r, at, 2));
}

// S-35, Sr/Y-90, Cs-137, P-32, C-14, I-131, named (Co-60), Alpha.
constexpr std::array<std::uint16_t, 8> kEfficiencies = {317, 2900, 2000, 3200, 400, 1500, 1800, 1500};

void dataLoggingCommon(const models::InstrumentModel& m, FeatureRecord& r) {
  platform::putLe(r, 17, 10000, 4);  // alarm at 10000 cpm
  put16le(r, 28, m.simDeadTime);
  for (std::size_t i = 0; i < kEfficiencies.size(); ++i) put16le(r, 30 + 2 * i, kEfficiencies[i]);
  r[48] = 10;  // backlight seconds
  put16le(r, 49, m.simSensitivity);
  put16le(r, 51, 1);  // log every minute, so a short run already has records to fetch
}

}  // namespace

FeatureRecord defaultRecord(const models::InstrumentModel& model, int type, std::string_view serial, const DateTime& cal) {
  FeatureRecord r{};
  r[0] = static_cast<std::uint8_t>(type);
  const std::size_t room = model.serialRoom;
  std::copy_n(serial.begin(), std::min(serial.size(), room), r.begin() + 1);
  using models::RecordLayout;
  switch (model.layout) {
    case RecordLayout::CountRate:
      r[17] = 0;
      r[18] = 2;
      r[19] = 0;
      r[20] = 'M';  // alarm 2 mR/h
      std::copy_n(model.simCalFactor.begin(), 4, r.begin() + 21);
      r[25] = static_cast<std::uint8_t>(model.simDeadTime >> 8);
      r[26] = static_cast<std::uint8_t>(model.simDeadTime);
      break;
    case RecordLayout::PackedFlags: {
      const char name[] = "CO-60";
      std::copy_n(name, sizeof name - 1, r.begin() + 9);
      r[16] = 0x01 | 0x04 | 0x08 | 0x40;  // auto averaging, alarm, clicks, data logging
      r[21] = static_cast<std::uint8_t>(cal.day);
      r[22] = 0;  // display mode cpm/dpm
      r[23] = 0;  // unit code cpm
      r[24] = static_cast<std::uint8_t>(cal.month);
      r[25] = static_cast<std::uint8_t>(cal.year - 2000);
      r[26] = 0;  // no isotope
      r[27] = 30;
      put16le(r, 46, 300);  // preset count 300 s; bytes 7-8 stay serial characters
      dataLoggingCommon(model, r);
      break;
    }
    case RecordLayout::ByteFlags:
      r[16] = 0;    // linear buffer
      r[21] = 100;  // fixed
      r[22] = 1;    // auto averaging
      r[23] = 1;    // American units
      r[24] = 1;    // fixed
      r[25] = 1;    // data logging
      r[27] = 4;
      put16le(r, 46, 60);
      dataLoggingCommon(model, r);
      break;
  }
  return r;
}

LogSettings readSettings(const models::InstrumentModel& m, const FeatureRecord& r) {
  LogSettings s;
  if (m.layout == models::RecordLayout::CountRate) return s;
  s.intervalMinutes = get16le(r, 51);
  s.sensitivity = get16le(r, 49);
  for (std::size_t i = 0; i < s.efficiencies.size(); ++i) s.efficiencies[i] = get16le(r, 30 + 2 * i);
  if (m.layout == models::RecordLayout::PackedFlags) {
    s.logging = r[16] & 0x40;
    s.circular = r[16] & 0x02;
    s.unitCode = r[23];
  } else {
    s.logging = r[25] == 1;
    s.circular = r[16] == 1;
    // This model names its codes by unit system: 2 mR/h (American), 3 uSv/h (Metric).
    s.unitCode = r[23] == 1 ? 2 : 3;
  }
  return s;
}

void showBufferFull(const models::InstrumentModel& m, FeatureRecord& r, bool full) {
  if (m.layout != models::RecordLayout::PackedFlags) return;
  r[16] = static_cast<std::uint8_t>(full ? r[16] | 0x20 : r[16] & ~0x20);
}

}  // namespace sim
