#pragma once
// Kind-0 payloads as the data-logging modules read them: the count of the last second plus
// 1, little-endian, its length deciding how many bytes count.

#include <cstdint>
#include <optional>
#include <span>

namespace modules::datalog {

//   length  bytes read
//   1, 2    0
//   3       0-1
//   4       0-3   the hub's 32-bit count + 1, so a second can hold more than 65534 counts
//   5, 6    0-2
//   7, 8    0-3
//   9 on    none: count 0
// An empty payload, a value of 0 (count -1) and a count beyond a signed 32-bit number are no
// count.
std::optional<std::int32_t> decodeDataLoggingCount(std::span<const std::uint8_t> payload);

}  // namespace modules::datalog
