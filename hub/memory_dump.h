#pragma once
// The memory dump file: the text lines an instrument's memory of logged records becomes.
// Pure functions over bytes; the download (Hub::downloadMemory) reads the pages and writes
// the lines, each ended by CR LF, Windows-1252.
//
// A page is 64 bytes as the instrument presents it after the request 'M', page low, page
// high: record A in bytes 0-23, record B in 24-47, the page number echoed in 48-49 (low
// byte first). A record (numbers little-endian, unsigned):
//
//   0 kind, 1 year in the century, 2 month, 3 day, 4 hour, 5 minute (BCD), then by kind:
//   1 interval summary: 6-9 total counts, 10-11 minutes, 12-14 highest cpm, 15-17 its
//     second, 18-20 lowest cpm, 21-23 its second
//   2 power on, 3 clock set, 4 clock failure: nothing more
//   5 timed count: 6-9 counts, then the counting time in seconds: 10-13 on the large-memory
//     models, 10-11 on the others
//   6, 7, 8 sensitivity: 6-7 cpm per mR/h, 10-11 a percentage in hundredths, 17-23 up to
//     seven name characters (0 bytes are left out)
//   any other: an empty slot, which gives no line
//
// A line: "20yy/mm/dd", tab, "hh:nn", tab (each BCD byte as two hexadecimal figures, so
// that 0x24 reads 24), then the kind's columns. Number columns are padded with blanks on the
// right to their width and followed by a tab; a longer number is written whole.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace hub {

inline constexpr std::size_t kMemoryRecordBytes = 24;
inline constexpr std::size_t kPageEchoOffset = 48;

struct DumpFormat {
  bool largeMemory = false;     // timed counts carry a 32-bit counting time
  char decimalSeparator = '.';  // the user's, in the sensitivity records' percentage
};

// The three header lines, without line ends.
const std::array<std::string, 3>& dumpHeader();
// The line of one record; nothing for an empty slot or a kind without a line.
std::optional<std::string> dumpLine(std::span<const std::uint8_t, kMemoryRecordBytes> record, const DumpFormat& format);
// The page number a presented page echoes in bytes 48-49.
int pageEcho(std::span<const std::uint8_t> page);
// A number padded with blanks on the right to `width`; a longer one whole.
std::string numberColumn(std::uint64_t value, std::size_t width);
// hundredths / 100 in its shortest form: 1250 gives "12.5", 1200 "12", 5 "0.05".
std::string hundredthsText(std::uint32_t hundredths, char decimalSeparator);

}  // namespace hub
