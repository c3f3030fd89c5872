#pragma once
// The data-logging instruments' configuration block, as their modules read and write it:
// the packed-flags layout (Zephor, Halden 200, Halden 1000EC) and the byte-flags layout
// (Nimbrel 200). Pure byte functions, without Qt; the panel turns the values into text.
//
// The instrument keeps the first 64 bytes; the rest is the hub's. Every byte a field does
// not cover travels back exactly as it came, so an encode always writes over a copy of the
// block that arrived.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace modules::datalog {

inline constexpr std::size_t kBlockBytes = 200;
using BlockBytes = std::array<std::uint8_t, kBlockBytes>;

// Characters a module writes into the serial number field.
inline constexpr std::size_t kPackedSerialMax = 6;
inline constexpr std::size_t kByteFlagsSerialMax = 15;
inline constexpr std::size_t kNameMax = 7;

struct CalibrationDate {
  int year = 2000;  // full year, 2000..2255
  int month = 1;    // 1..12
  int day = 1;      // 1..31, valid for the month
  bool operator==(const CalibrationDate&) const = default;
};

// Bits of the packed-flags byte (offset 16).
enum PackedFlag : std::uint8_t {
  kAutoAveraging = 0x01,
  kCircularBuffer = 0x02,
  kAlarmEnabled = 0x04,
  kClicksEnabled = 0x08,
  kQuietMode = 0x10,
  kBufferFull = 0x20,  // the instrument's own; travels back as it came
  kDatalogging = 0x40,
};

// Efficiency order in the block (offsets 30..45).
enum Efficiency : int { kS35, kSrY90, kCs137, kP32, kC14, kI131, kNamedIsotope, kAlpha };
inline constexpr int kEfficiencyCount = 8;

struct PackedSettings {
  std::string serial;   // Windows-1252; bytes 1..8 up to the first 0 (7 and 8 are the preset's high bytes)
  // Bytes 9..15 up to the first 0. None leaves those bytes as they are: the Halden programs
  // never touch them, not even the characters after a 0.
  std::optional<std::string> name;
  std::uint8_t flags = 0;
  std::uint32_t alarmLevel = 0;  // cpm
  // None when bytes 21, 24 and 25 are no valid date (an instrument never calibrated); an
  // encode then leaves those bytes as they are.
  std::optional<CalibrationDate> calibrationDate;
  // Display mode and isotope: positions in the panel's lists, as stored (a decode gives 0..255;
  // the panel takes anything outside its list as none selected). -1 is written as 255.
  int displayMode = 0;          // 0..5 in the panel's list; -1 none selected
  std::uint8_t unitCode = 0;    // the instrument's unit number (offset 23)
  int isotope = 0;              // 0..8 in the panel's list, 0 none; -1 none selected (255)
  int contrast = 0;             // offset 27
  std::uint16_t deadTimeReciprocal = 0;  // 1/seconds, 0 for no dead-time correction
  std::array<std::uint16_t, kEfficiencyCount> efficiencies{};  // counts per disintegration x 10000
  std::uint32_t presetTime = 0;  // seconds: bytes 46, 47, 7, 8
  int backlight = 0;             // offset 48, seconds
  std::uint16_t sensitivity = 0;  // cpm per mR/h
  std::uint16_t loggingInterval = 0;  // minutes
};

struct ByteFlagsSettings {
  std::string serial;  // bytes 1..15 up to the first 0
  bool circularBuffer = false;
  std::uint32_t alarmLevel = 0;
  bool autoAveraging = false;
  bool american = false;  // unit system: mR/h, cpm, dpm; otherwise metric
  bool datalogging = false;
  int isotope = 0;        // travels back as received
  int contrast = 0;       // 0..7
  std::uint16_t deadTimeReciprocal = 0;
  std::array<std::uint16_t, kEfficiencyCount> efficiencies{};  // travel back as received
  std::uint16_t presetTime = 0;
  int backlight = 0;
  std::uint16_t sensitivity = 0;
  std::uint16_t loggingInterval = 0;
};

PackedSettings decodePacked(const BlockBytes& block);
// Writes every field (the name only when there is one); the serial number and the name are
// cut to their room (6 and 7 characters), numbers to their field's width. The bytes of no
// field are left alone.
void encodePacked(const PackedSettings& settings, BlockBytes& block);

ByteFlagsSettings decodeByteFlags(const BlockBytes& block);
// Also writes the two fixed values (100 at offset 21, 1 at offset 24).
void encodeByteFlags(const ByteFlagsSettings& settings, BlockBytes& block);

// The serial number and the sensitivity alone, as the main window takes them from every
// block; the serial number as the layout reads it.
std::string packedSerial(const BlockBytes& block);
std::string byteFlagsSerial(const BlockBytes& block);
std::uint16_t sensitivityOf(const BlockBytes& block);

// Offset 23 for a display mode and an applied isotope. `isotopeCodes` false: the Halden
// 200/1000EC table, whose first two modes are 0 and 1 whatever the isotope. A display mode
// of -1 (none selected) gives `previous`, the code last received or computed.
std::uint8_t unitCodeFor(int displayMode, int isotope, bool isotopeCodes, std::uint8_t previous);

// Dead time: the reciprocal the block stores for a dead time in seconds, or none when it
// cannot hold it (and for NaN). 0 or below means no correction (reciprocal 0); above 0 the
// reciprocal is the largest whole number not above 1/seconds, worked out so that a decimal
// dead time with an exact reciprocal (3.2E-4: 3125) is not cut one short by the double
// division, and must lie in 1..65535, that is seconds in (1/65536, 1].
std::optional<std::uint16_t> deadTimeReciprocalFor(double seconds);
inline constexpr double kDeadTimeMinSeconds = 1.0 / 65536;  // exclusive
inline constexpr double kDeadTimeMaxSeconds = 1.0;
// Seconds for a stored reciprocal; 0 for 0.
double deadTimeSeconds(std::uint16_t reciprocal);

// Efficiency: the largest whole number n of ten-thousandths with n / 10000 not above
// `value` (so 0.0113 gives 113, where cutting the double product 112.99999999999999 would
// give 112); none for a negative value, NaN, or a value from 6.5536 on, which 16 bits cannot hold.
std::optional<std::uint16_t> efficiencyUnitsFor(double value);
// The largest efficiency the block holds, counts per disintegration.
inline constexpr double kEfficiencyMax = 6.5535;

}  // namespace modules::datalog
