#pragma once
// Kind-0 payloads: the count of the last second plus 1, little-endian, so that 0 can mean
// "no count".

#include <cstdint>
#include <optional>
#include <span>

namespace modules::framework {

// The count-rate instruments report a 16-bit count, so the hub sends at most 65536. The two
// low bytes carry everything below that; the third byte is read as well, so that a second
// of 65535 counts (sent as 00 00 01 00) is kept instead of being lost as "no count". A
// one-byte payload is byte 0; byte 3 and beyond are not read. v = 0 (and an empty payload)
// carries no count.
std::optional<std::int32_t> decodeCountRateCount(std::span<const std::uint8_t> payload);

}  // namespace modules::framework
