/*
 * Turns the instrument's raw memory records and pages into the dump file's tab-separated text
 * lines, with no state kept between calls. dumpLine prints the BCD date and time bytes as
 * hexadecimal figures, then chooses the kind's columns by byte 0. Little-endian numbers come from
 * le and are padded by numberColumn. The sensitivity percentage is written by hundredthsText, and
 * pageEcho lets the caller check which page the instrument presented.
 */
#include "hub/memory_dump.h"

namespace hub {
namespace {

// Reads `bytes` bytes from `at`, low byte first: the loop starts at the highest byte and shifts
// left, so bytes 06 01 give 0x0106 = 262; four bytes fill the 32 bits exactly.
std::uint32_t le(std::span<const std::uint8_t, kMemoryRecordBytes> r, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | r[at + static_cast<std::size_t>(i)];
  return v;
}

// High nibble first, upper-case; a BCD byte 0x24 prints as "24".
std::string hexByte(std::uint8_t b) {
  static constexpr char kFigures[] = "0123456789ABCDEF";
  return {kFigures[b >> 4], kFigures[b & 0x0F]};
}

}  // namespace

const std::array<std::string, 3>& dumpHeader() {
  static const std::array<std::string, 3> kHeader = {
      "          \t     \tTotal   \tInterval \tHighest\tHi Time  \tLowest \tLo Time  ",
      "Date      \tTime \t(counts)\t(minutes)\t(cpm)  \t(seconds)\t(cpm)  \t(seconds)",
      "----      \t---- \t--------\t---------\t-------\t---------\t------ \t---------",
  };
  return kHeader;
}

std::string numberColumn(std::uint64_t value, std::size_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// The fraction's tens figure is always written and a zero units figure is dropped: 1205 gives
// "12.05", 1250 gives "12.5".
std::string hundredthsText(std::uint32_t hundredths, char decimalSeparator) {
  std::string text = std::to_string(hundredths / 100);
  const std::uint32_t fraction = hundredths % 100;
  if (fraction != 0) {
    text += decimalSeparator;
    text += static_cast<char>('0' + fraction / 10);
    if (fraction % 10 != 0) text += static_cast<char>('0' + fraction % 10);
  }
  return text;
}

int pageEcho(std::span<const std::uint8_t> page) {
  // -1 means a page too short to hold the echo; no echoed page number can equal it.
  if (page.size() < kPageEchoOffset + 2) return -1;
  return page[kPageEchoOffset] | page[kPageEchoOffset + 1] << 8;
}

std::optional<std::string> dumpLine(std::span<const std::uint8_t, kMemoryRecordBytes> r, const DumpFormat& format) {
  auto number = [&](std::size_t at, int bytes, std::size_t width) { return numberColumn(le(r, at, bytes), width) + '\t'; };
  std::string rest;
  switch (r[0]) {
    case 1:
      rest = number(6, 4, 8) + number(10, 2, 9) + number(12, 3, 7) + number(15, 3, 9) + number(18, 3, 7) +
             number(21, 3, 9);
      break;
    case 2: rest = "Power On"; break;
    case 3: rest = "Clock Set"; break;
    case 4: rest = "Clock Fail"; break;
    // The counting time spans four bytes only on large-memory models, so one record reads
    // differently by model.
    case 5: rest = number(6, 4, 8) + number(10, format.largeMemory ? 4 : 2, 9) + "Timed Count"; break;
    case 6:
    case 7:
    case 8:
      rest = numberColumn(le(r, 6, 2), 8) + " cpm per mR/h\t" + hundredthsText(le(r, 10, 2), format.decimalSeparator) +
             " % ";
      // Bytes 17-23 are taken in order with every 0 byte skipped, wherever it stands.
      for (std::size_t i = 17; i < kMemoryRecordBytes; ++i)
        if (r[i] != 0) rest += static_cast<char>(r[i]);
      break;
    default:
      return std::nullopt;  // an empty slot
  }
  // The century is always written as "20".
  return "20" + hexByte(r[1]) + "/" + hexByte(r[2]) + "/" + hexByte(r[3]) + "\t" + hexByte(r[4]) + ":" + hexByte(r[5]) +
         "\t" + rest;
}

}  // namespace hub
