/*
 * Reads and writes the count-rate fields of a configuration block in place, leaving every other
 * byte untouched. Each getter has a matching put that writes back the same encoding, so a value
 * read and then put restores the same bytes.
 */
#include "modules/countrate/core/block_layout.h"

#include <algorithm>
#include <cassert>

namespace modules::countrate {

std::string serialOf(const ConfigBlock& block) {
  const auto first = block.begin() + kSerialOffset;
  const auto last = first + kSerialSize;
  // find stops at the first 0 byte or at the field's end, so a 16-character serial with no
  // terminating 0 is read whole.
  return std::string(first, std::find(first, last, std::uint8_t{0}));
}

void putSerial(ConfigBlock& block, std::string_view serial) {
  assert(serial.size() <= kSerialSize);
  const auto first = block.begin() + kSerialOffset;
  // The whole field is cleared first, so no characters of a longer earlier serial remain after a
  // shorter one.
  std::fill(first, first + kSerialSize, std::uint8_t{0});
  // With asserts compiled out, the min keeps a longer serial from writing past offset 16: it is
  // cut to 16 bytes.
  std::copy_n(serial.begin(), std::min(serial.size(), kSerialSize), first);
}

std::optional<int> calFactorHundredths(const ConfigBlock& block) {
  int v = 0;
  for (std::size_t i = 0; i < kCalFactorSize; ++i) {
    const std::uint8_t c = block[kCalFactorOffset + i];
    // Any non-digit, a 0 byte included, gives nullopt; "1600" gives 1600.
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

void putCalFactorHundredths(ConfigBlock& block, int hundredths) {
  assert(hundredths >= 0 && hundredths <= kCalFactorMaxHundredths);
  // Digits are written from the last position backwards, so 75 becomes "0075".
  for (std::size_t i = kCalFactorSize; i-- > 0;) {
    block[kCalFactorOffset + i] = static_cast<std::uint8_t>('0' + hundredths % 10);
    hundredths /= 10;
  }
}

std::uint16_t deadTimeReciprocal(const ConfigBlock& block) {
  // First byte high: bytes 0x27 0x10 give 10000.
  return static_cast<std::uint16_t>(block[kDeadTimeOffset] << 8 | block[kDeadTimeOffset + 1]);
}

void putDeadTimeReciprocal(ConfigBlock& block, std::uint16_t reciprocal) {
  block[kDeadTimeOffset] = static_cast<std::uint8_t>(reciprocal >> 8);
  block[kDeadTimeOffset + 1] = static_cast<std::uint8_t>(reciprocal & 0xFF);
}

}  // namespace modules::countrate
