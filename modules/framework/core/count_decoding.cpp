#include "modules/framework/core/count_decoding.h"

#include <algorithm>

namespace modules::framework {

std::optional<std::int32_t> decodeCountRateCount(std::span<const std::uint8_t> payload) {
  std::int32_t v = 0;
  const std::size_t n = std::min<std::size_t>(payload.size(), 3);
  for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::int32_t>(payload[i]) << (8 * i);
  if (v == 0) return std::nullopt;
  return v - 1;
}

}  // namespace modules::framework
