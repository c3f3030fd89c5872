#pragma once
// Kind-0 payloads: the count of the last second plus 1, little-endian, so that 0 can mean
// "no count".

#include <cstdint>
#include <optional>
#include <span>

namespace modules::framework {

// The hub sends a 32-bit little-endian value, the count plus 1; a second of 65535 counts
// arrives as 00 00 01 00, so the whole value is read, not its two low bytes. Shorter payloads
// are read as far as they go (one byte: byte 0). v = 0 (and an empty payload) carries no
// count; a v whose count does not fit a signed 32-bit number is not one either.
std::optional<std::int32_t> decodeCountRateCount(std::span<const std::uint8_t> payload);

}  // namespace modules::framework
