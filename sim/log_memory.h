#pragma once
// The memory of logged records a data-logging instrument keeps. Records are 24 bytes, two to
// a 48-byte page (record A, then record B), little-endian numbers, BCD time:
//
//   0 kind, 1 year in century, 2 month, 3 day, 4 hour, 5 minute (BCD), 6-23 by kind:
//   1 interval summary: 6-9 total counts, 10-11 minutes, 12-14 highest cpm,
//     15-17 its second, 18-20 lowest cpm, 21-23 its second
//   2 power on, 3 clock set, 4 clock failure: nothing more
//   5 timed count: 6-9 counts, 10-13 seconds (large memory) or 10-11 (small memory)
//   6, 7, 8 sensitivity: 6-7 cpm per mR/h, 10-11 percent x100, 17-23 name
//   0 (or anything else): an empty slot

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/status.h"
#include "sim/clock.h"

namespace sim {

inline constexpr std::size_t kRecordBytes = 24;
inline constexpr std::size_t kPageBytes = 48;
using MemoryRecord = std::array<std::uint8_t, kRecordBytes>;
using MemoryPage = std::array<std::uint8_t, kPageBytes>;

MemoryRecord eventRecord(std::uint8_t kind, const DateTime& t);  // kinds 2, 3, 4
MemoryRecord summaryRecord(const DateTime& t, std::uint32_t total, std::uint16_t minutes, std::uint32_t highCpm,
                           std::uint32_t highSecond, std::uint32_t lowCpm, std::uint32_t lowSecond);
MemoryRecord timedCountRecord(const DateTime& t, std::uint32_t counts, std::uint32_t seconds, bool largeMemory);
MemoryRecord sensitivityRecord(std::uint8_t kind, const DateTime& t, std::uint16_t sensitivity,
                               std::uint16_t percentHundredths, std::string_view name);

class LogMemory {
 public:
  explicit LogMemory(int pages);

  // Raw bytes, 48 a page, page 0 first; pages past the end stay empty. More bytes than the
  // memory holds is Fault::TooLarge. The pointer lands after the last non-empty record.
  platform::Status load(std::span<const std::uint8_t> bytes);
  // Stores at the pointer. A full linear memory takes no more records; a circular one
  // starts again from the first.
  void append(const MemoryRecord& r, bool circular);
  MemoryPage page(int p) const;  // empty for pages outside the memory
  void clear();
  void resetPointer();

  int pages() const { return static_cast<int>(records_.size() / 2); }
  std::size_t pointer() const { return pointer_; }
  bool full() const { return full_; }

 private:
  std::vector<MemoryRecord> records_;
  std::size_t pointer_ = 0;
  bool full_ = false;
};

}  // namespace sim
