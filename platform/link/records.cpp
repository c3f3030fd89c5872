/*
 * Converts text to and from the byte payload of text records, where the text ends at a NUL.
 */
#include "platform/link/records.h"

#include <algorithm>

namespace platform::link {

std::vector<std::uint8_t> textPayload(std::string_view text) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

std::string payloadText(std::span<const std::uint8_t> payload) {
  // An embedded NUL ends the text, so any bytes after it are dropped.
  const auto end = std::find(payload.begin(), payload.end(), std::uint8_t{0});
  return std::string(payload.begin(), end);
}

}  // namespace platform::link
