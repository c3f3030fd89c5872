#pragma once
// The three kinds of message the hub and the modules exchange (a COPYDATA frame's dwData),
// and the text payload's form. The same values on both sides of the link.
//
//   kind 0  count: the count of the last second plus 1, u32 little-endian, so that 0 can
//           mean "no count"; older senders use 1 or 2 bytes
//   kind 1  configuration block: 200 bytes
//   kind 3  text: Windows-1252 bytes ending in one NUL

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::link {

enum RecordKind : std::uint64_t {
  kRecordCount = 0,
  kRecordBlock = 1,
  kRecordText = 3,
};

// The text and its terminating NUL.
std::vector<std::uint8_t> textPayload(std::string_view text);
// The text up to the first NUL, or all of the payload when it has none: a sender that left
// the NUL out loses nothing, and nothing past the payload is read.
std::string payloadText(std::span<const std::uint8_t> payload);

}  // namespace platform::link
