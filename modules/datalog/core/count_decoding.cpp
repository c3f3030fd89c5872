/*
 * Reads a kind-0 payload as a little-endian count plus 1, with the payload's length choosing how
 * many leading bytes are read, and returns the count or none.
 */
#include "modules/datalog/core/count_decoding.h"

#include <limits>

namespace modules::datalog {

std::optional<std::int32_t> decodeDataLoggingCount(std::span<const std::uint8_t> payload) {
  std::size_t used = 0;
  switch (payload.size()) {
    case 0: return std::nullopt;
    case 1: case 2: used = 1; break;
    case 3: used = 2; break;
    case 4: used = 4; break;
    case 5: case 6: used = 3; break;
    case 7: case 8: used = 4; break;
    default: return 0;
  }
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < used; ++i) v |= static_cast<std::uint32_t>(payload[i]) << (8 * i);
  // A stored 0 is no count, and so is any v - 1 above the int32 maximum; payload {1, 7} reads only
  // byte 0, giving count 0.
  if (v == 0 || v - 1 > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
  return static_cast<std::int32_t>(v - 1);
}

}  // namespace modules::datalog
