/*
 * Reads up to four payload bytes as a little-endian value and turns it into the second's count, or
 * into no count.
 */
#include "modules/framework/core/count_decoding.h"

#include <algorithm>
#include <limits>

namespace modules::framework {

std::optional<std::int32_t> decodeCountRateCount(std::span<const std::uint8_t> payload) {
  std::uint32_t v = 0;
  const std::size_t n = std::min<std::size_t>(payload.size(), 4);
  for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint32_t>(payload[i]) << (8 * i);
  // Example: 01 00 00 80 gives v = 0x80000001, and v − 1 = 0x80000000 is above the signed 32-bit
  // maximum, so nullopt; a single byte 01 gives count 0.
  if (v == 0 || v - 1 > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
  return static_cast<std::int32_t>(v - 1);
}

}  // namespace modules::framework
