#pragma once
// Hexadecimal numbers in the texts the programs exchange: clock pairs typed by the user,
// vendor and product IDs in simulator lines, sysfs and socket names.

#include <charconv>
#include <concepts>
#include <optional>
#include <string_view>

namespace platform {

// All of `text` as one unsigned hexadecimal number of 1 to `maxDigits` digits, either case,
// no sign, prefix or blanks; nothing when anything else is there or the value does not fit.
template <std::unsigned_integral T>
std::optional<T> parseHex(std::string_view text, std::size_t maxDigits = 2 * sizeof(T)) {
  if (text.empty() || text.size() > maxDigits) return std::nullopt;
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace platform
