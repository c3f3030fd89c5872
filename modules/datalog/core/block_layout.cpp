#include "modules/datalog/core/block_layout.h"

#include <algorithm>
#include <cmath>

// Packed-flags layout (multi-byte numbers little-endian):
//
//   offset  size  field
//   0       1     device type code: the hub routes by it, never touched here
//   1-6     6     serial number, 0 after the last character
//   7-8     2     preset counting time bits 16-31; also read as serial characters 7 and 8
//   9-15    7     name (the named isotope's on a Zephor), 0 after the last character
//   16      1     flags (PackedFlag); bit 7 written as 0
//   17-20   4     alarm level, cpm
//   21      1     calibration day
//   22      1     display mode (the panel's list position, 255 none)
//   23      1     display unit code (unitCodeFor)
//   24      1     calibration month
//   25      1     calibration year - 2000
//   26      1     applied isotope (the panel's list position, 255 none)
//   27      1     display contrast
//   28-29   2     dead time: whole part of 1/seconds, 0 for no correction
//   30-45   16    eight efficiencies, counts per disintegration x 10000 (Efficiency order)
//   46-47   2     preset counting time bits 0-15, seconds
//   48      1     backlight on time, seconds
//   49-50   2     sensitivity, cpm per mR/h
//   51-52   2     data-logging interval, minutes
//   53-199        the instrument's rest and the hub's bytes, passed through
//
// Byte-flags layout: the same from 27 on (preset time 46-47 only); 1-15 serial number; each
// switch a byte of its own, 1 on (16 circular buffer, 22 auto averaging, 23 American units,
// 25 data logging); 21 and 24 the instrument's fixed values 100 and 1; 26 isotope.

namespace modules::datalog {
namespace {

constexpr std::size_t kSerialOffset = 1;
constexpr std::size_t kPackedSerialRead = 8;  // bytes 7 and 8 double as the preset's high bytes
constexpr std::size_t kNameOffset = 9;
constexpr std::size_t kFlagsOffset = 16;
constexpr std::size_t kAlarmOffset = 17;
constexpr std::size_t kDayOffset = 21;
constexpr std::size_t kDisplayModeOffset = 22;
constexpr std::size_t kUnitCodeOffset = 23;
constexpr std::size_t kMonthOffset = 24;
constexpr std::size_t kYearOffset = 25;
constexpr std::size_t kIsotopeOffset = 26;
constexpr std::size_t kContrastOffset = 27;
constexpr std::size_t kDeadTimeOffset = 28;
constexpr std::size_t kEfficiencyOffset = 30;
constexpr std::size_t kPresetLowOffset = 46;
constexpr std::size_t kPresetHighOffset = 7;
constexpr std::size_t kBacklightOffset = 48;
constexpr std::size_t kSensitivityOffset = 49;
constexpr std::size_t kIntervalOffset = 51;

// Byte-flags layout only.
constexpr std::size_t kCircularOffset = 16;
constexpr std::size_t kFixed100Offset = 21;
constexpr std::size_t kAutoAveragingOffset = 22;
constexpr std::size_t kUnitSystemOffset = 23;
constexpr std::size_t kFixed1Offset = 24;
constexpr std::size_t kDataloggingOffset = 25;

std::uint16_t get16(const BlockBytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

std::uint32_t get32(const BlockBytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

void put16(BlockBytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(BlockBytes& b, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The characters of [at, at + room) up to the first 0.
std::string textAt(const BlockBytes& b, std::size_t at, std::size_t room) {
  const auto first = b.begin() + static_cast<std::ptrdiff_t>(at);
  const auto last = first + static_cast<std::ptrdiff_t>(room);
  return std::string(first, std::find(first, last, std::uint8_t{0}));
}

// The text cut to `room`, 0 bytes after it up to the field's end.
void putText(BlockBytes& b, std::size_t at, std::size_t room, std::string_view text) {
  const auto first = b.begin() + static_cast<std::ptrdiff_t>(at);
  std::fill(first, first + static_cast<std::ptrdiff_t>(room), std::uint8_t{0});
  std::copy_n(text.begin(), std::min(text.size(), room), first);
}

// Positions the panel leaves unselected (-1) are stored as 255; any other value as its low byte.
std::uint8_t positionByte(int position) { return static_cast<std::uint8_t>(position); }

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

std::optional<CalibrationDate> dateAt(const BlockBytes& b) {
  const CalibrationDate d{2000 + b[kYearOffset], b[kMonthOffset], b[kDayOffset]};
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > daysInMonth(d.year, d.month)) return std::nullopt;
  return d;
}

void putDate(BlockBytes& b, const std::optional<CalibrationDate>& date) {
  // No date: the bytes the instrument reported go back unchanged, so an update of an
  // instrument never calibrated does not invent a calibration date for it.
  if (!date) return;
  b[kDayOffset] = static_cast<std::uint8_t>(date->day);
  b[kMonthOffset] = static_cast<std::uint8_t>(date->month);
  b[kYearOffset] = static_cast<std::uint8_t>(date->year - 2000);  // modulo 256
}

void getEfficiencies(const BlockBytes& b, std::array<std::uint16_t, kEfficiencyCount>& e) {
  for (std::size_t i = 0; i < e.size(); ++i) e[i] = get16(b, kEfficiencyOffset + 2 * i);
}

void putEfficiencies(BlockBytes& b, const std::array<std::uint16_t, kEfficiencyCount>& e) {
  for (std::size_t i = 0; i < e.size(); ++i) put16(b, kEfficiencyOffset + 2 * i, e[i]);
}

// Unit code table rows 0 and 1 by isotope position (none, S-35, Sr/Y-90, Cs-137, P-32, C-14,
// I-131, named, Alpha); rows 2 to 5 do not depend on the isotope.
constexpr std::uint8_t kCountRow[9] = {0, 5, 9, 6, 8, 4, 10, 7, 11};
constexpr std::uint8_t kRateRow[9] = {1, 13, 17, 14, 16, 12, 18, 15, 19};
constexpr std::uint8_t kFixedRows[4] = {2, 23, 3, 20};

}  // namespace

PackedSettings decodePacked(const BlockBytes& block) {
  PackedSettings s;
  s.serial = packedSerial(block);
  s.name = textAt(block, kNameOffset, kNameMax);
  s.flags = block[kFlagsOffset];
  s.alarmLevel = get32(block, kAlarmOffset);
  s.calibrationDate = dateAt(block);
  s.displayMode = block[kDisplayModeOffset];
  s.unitCode = block[kUnitCodeOffset];
  s.isotope = block[kIsotopeOffset];
  s.contrast = block[kContrastOffset];
  s.deadTimeReciprocal = get16(block, kDeadTimeOffset);
  getEfficiencies(block, s.efficiencies);
  s.presetTime = static_cast<std::uint32_t>(get16(block, kPresetLowOffset)) |
                 static_cast<std::uint32_t>(get16(block, kPresetHighOffset)) << 16;
  s.backlight = block[kBacklightOffset];
  s.sensitivity = sensitivityOf(block);
  s.loggingInterval = get16(block, kIntervalOffset);
  return s;
}

void encodePacked(const PackedSettings& s, BlockBytes& block) {
  // Serial first: its 0 bytes reach 7 and 8, which the preset's high bytes then take.
  putText(block, kSerialOffset, kPackedSerialRead, s.serial.substr(0, std::min(s.serial.size(), kPackedSerialMax)));
  if (s.name) putText(block, kNameOffset, kNameMax, *s.name);
  block[kFlagsOffset] = static_cast<std::uint8_t>(s.flags & 0x7F);
  put32(block, kAlarmOffset, s.alarmLevel);
  putDate(block, s.calibrationDate);
  block[kDisplayModeOffset] = positionByte(s.displayMode);
  block[kUnitCodeOffset] = s.unitCode;
  block[kIsotopeOffset] = positionByte(s.isotope);
  block[kContrastOffset] = static_cast<std::uint8_t>(s.contrast);
  put16(block, kDeadTimeOffset, s.deadTimeReciprocal);
  putEfficiencies(block, s.efficiencies);
  put16(block, kPresetLowOffset, static_cast<std::uint16_t>(s.presetTime));
  put16(block, kPresetHighOffset, static_cast<std::uint16_t>(s.presetTime >> 16));
  block[kBacklightOffset] = static_cast<std::uint8_t>(s.backlight);
  put16(block, kSensitivityOffset, s.sensitivity);
  put16(block, kIntervalOffset, s.loggingInterval);
}

ByteFlagsSettings decodeByteFlags(const BlockBytes& block) {
  ByteFlagsSettings s;
  s.serial = byteFlagsSerial(block);
  s.circularBuffer = block[kCircularOffset] == 1;
  s.alarmLevel = get32(block, kAlarmOffset);
  s.autoAveraging = block[kAutoAveragingOffset] == 1;
  s.american = block[kUnitSystemOffset] == 1;
  s.datalogging = block[kDataloggingOffset] == 1;
  s.isotope = block[kIsotopeOffset];
  s.contrast = block[kContrastOffset];
  s.deadTimeReciprocal = get16(block, kDeadTimeOffset);
  getEfficiencies(block, s.efficiencies);
  s.presetTime = get16(block, kPresetLowOffset);
  s.backlight = block[kBacklightOffset];
  s.sensitivity = sensitivityOf(block);
  s.loggingInterval = get16(block, kIntervalOffset);
  return s;
}

void encodeByteFlags(const ByteFlagsSettings& s, BlockBytes& block) {
  putText(block, kSerialOffset, kByteFlagsSerialMax, s.serial);
  block[kCircularOffset] = s.circularBuffer ? 1 : 0;
  put32(block, kAlarmOffset, s.alarmLevel);
  block[kFixed100Offset] = 100;
  block[kAutoAveragingOffset] = s.autoAveraging ? 1 : 0;
  block[kUnitSystemOffset] = s.american ? 1 : 0;
  block[kFixed1Offset] = 1;
  block[kDataloggingOffset] = s.datalogging ? 1 : 0;
  block[kIsotopeOffset] = positionByte(s.isotope);
  block[kContrastOffset] = static_cast<std::uint8_t>(s.contrast);
  put16(block, kDeadTimeOffset, s.deadTimeReciprocal);
  putEfficiencies(block, s.efficiencies);
  put16(block, kPresetLowOffset, s.presetTime);
  block[kBacklightOffset] = static_cast<std::uint8_t>(s.backlight);
  put16(block, kSensitivityOffset, s.sensitivity);
  put16(block, kIntervalOffset, s.loggingInterval);
}

std::string packedSerial(const BlockBytes& block) { return textAt(block, kSerialOffset, kPackedSerialRead); }

std::string byteFlagsSerial(const BlockBytes& block) { return textAt(block, kSerialOffset, kByteFlagsSerialMax); }

std::uint16_t sensitivityOf(const BlockBytes& block) { return get16(block, kSensitivityOffset); }

std::uint8_t unitCodeFor(int displayMode, int isotope, bool isotopeCodes, std::uint8_t previous) {
  if (displayMode < 0 || displayMode > 5) return previous;
  if (displayMode >= 2) return kFixedRows[displayMode - 2];
  if (!isotopeCodes) return static_cast<std::uint8_t>(displayMode);
  const std::size_t column = isotope >= 0 && isotope <= 8 ? static_cast<std::size_t>(isotope) : 0;
  return displayMode == 0 ? kCountRow[column] : kRateRow[column];
}

std::optional<std::uint16_t> deadTimeReciprocalFor(double seconds) {
  if (std::isnan(seconds)) return std::nullopt;
  if (seconds <= 0) return std::uint16_t{0};
  const double reciprocal = 1.0 / seconds;
  if (!(reciprocal < 65536.5)) return std::nullopt;
  // 1/seconds in doubles lands just below a whole number for some decimal dead times
  // (1/3.2E-4 gives 3124.99...), and cutting that would store 3124 for 3125. Take the nearest
  // whole number and step down only if it really lies above 1/seconds.
  auto d = static_cast<long>(std::lround(reciprocal));
  if (static_cast<double>(d) * seconds > 1.0) --d;
  if (d < 1 || d > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(d);
}

double deadTimeSeconds(std::uint16_t reciprocal) { return reciprocal == 0 ? 0.0 : 1.0 / reciprocal; }

std::optional<std::uint16_t> efficiencyUnitsFor(double value) {
  if (!(value >= 0) || value >= 6.5536) return std::nullopt;  // also NaN
  // value x 10000 in doubles falls just short of the whole number for many four-decimal
  // values (about one in fourteen of 0.0000..6.5535), so cutting it would store one unit
  // less than the panel showed, and again on every update of an untouched panel.
  auto n = static_cast<long>(std::lround(value * 10000));
  if (static_cast<double>(n) / 10000 > value) --n;
  if (n < 0 || n > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(n);
}

}  // namespace modules::datalog
