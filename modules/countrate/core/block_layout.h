#pragma once
// The count-rate instruments' fields of the 200-byte configuration block. Bytes 0-63 are
// the instrument's own record, the rest is kept by the hub for the module. Everything not
// named here travels back exactly as it arrived.
//
//   offset  size  field
//   0       1     device type code (never read or changed: the hub routes by it)
//   1-16    16    serial number, Windows-1252, left-aligned, 0 bytes after it; 16
//                 characters leave no terminating 0
//   17-20   4     instrument alarm setting (passed through)
//   21-24   4     calibration factor: four characters "0"-"9", hundredths of a count per
//                 second per mR/h, most significant first ("1600" = 16.00)
//   25-26   2     dead time: its reciprocal in 1/s, unsigned big-endian; 0 = no dead time
//   27-181        passed through
//   182     1     averaging time (one model keeps it here)
//   183     1     display unit, written by the framework
//   184-199       passed through

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "modules/framework/core/module.h"

namespace modules::countrate {

using framework::ConfigBlock;

inline constexpr std::size_t kSerialOffset = 1;
inline constexpr std::size_t kSerialSize = 16;
inline constexpr std::size_t kCalFactorOffset = 21;
inline constexpr std::size_t kCalFactorSize = 4;
inline constexpr std::size_t kDeadTimeOffset = 25;
inline constexpr int kCalFactorMaxHundredths = 9999;

// The characters before the first 0 byte of offsets 1-16.
std::string serialOf(const ConfigBlock& block);
// Offsets 1-16 := the serial number and 0 bytes after it. At most 16 bytes.
void putSerial(ConfigBlock& block, std::string_view serial);

// The four characters at offsets 21-24 as a number of hundredths; nullopt unless they are
// four decimal digits.
std::optional<int> calFactorHundredths(const ConfigBlock& block);
// 0..9999 as four digits with leading zeros.
void putCalFactorHundredths(ConfigBlock& block, int hundredths);

std::uint16_t deadTimeReciprocal(const ConfigBlock& block);
void putDeadTimeReciprocal(ConfigBlock& block, std::uint16_t reciprocal);

}  // namespace modules::countrate
