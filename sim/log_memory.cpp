/*
 * Builds the 24-byte logged records and keeps them in a fixed array of two records a page, with a
 * write pointer and a full flag. Every record builder starts from eventRecord's kind byte and
 * minute-resolution BCD time, then adds its own fields little-endian through putLe. load fills the
 * array from raw bytes and puts the pointer after the last non-empty record. append writes at the
 * pointer and wraps only when asked to be circular. page joins records 2p and 2p+1. clear wipes
 * contents and state, while resetPointer keeps the contents.
 */
#include "sim/log_memory.h"

#include <algorithm>

#include "platform/byte_codec.h"

namespace sim {

using platform::putLe;

MemoryRecord eventRecord(std::uint8_t kind, const DateTime& t) {
  MemoryRecord r{};
  r[0] = kind;
  // Only the year in the century is kept, so 2024 is stored as BCD 24.
  r[1] = toBcd(t.year % 100);
  r[2] = toBcd(t.month);
  r[3] = toBcd(t.day);
  r[4] = toBcd(t.hour);
  r[5] = toBcd(t.minute);
  return r;
}

MemoryRecord summaryRecord(const DateTime& t, std::uint32_t total, std::uint16_t minutes, std::uint32_t highCpm,
                           std::uint32_t highSecond, std::uint32_t lowCpm, std::uint32_t lowSecond) {
  MemoryRecord r = eventRecord(1, t);
  putLe(r, 6, total, 4);
  putLe(r, 10, minutes, 2);
  // The field is three bytes wide, so any rate above 16777215 is stored as 16777215.
  putLe(r, 12, std::min<std::uint32_t>(highCpm, 0xFFFFFF), 3);
  putLe(r, 15, highSecond, 3);
  putLe(r, 18, std::min<std::uint32_t>(lowCpm, 0xFFFFFF), 3);
  putLe(r, 21, lowSecond, 3);
  return r;
}

MemoryRecord timedCountRecord(const DateTime& t, std::uint32_t counts, std::uint32_t seconds, bool largeMemory) {
  MemoryRecord r = eventRecord(5, t);
  putLe(r, 6, counts, 4);
  // Large memory gives the seconds four bytes (10-13), small memory two (10-11).
  putLe(r, 10, seconds, largeMemory ? 4 : 2);
  return r;
}

MemoryRecord sensitivityRecord(std::uint8_t kind, const DateTime& t, std::uint16_t sensitivity,
                               std::uint16_t percentHundredths, std::string_view name) {
  MemoryRecord r = eventRecord(kind, t);
  putLe(r, 6, sensitivity, 2);
  putLe(r, 10, percentHundredths, 2);
  // Names longer than seven characters are cut; shorter ones leave the remaining bytes of 17-23
  // zero.
  std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 7), r.begin() + 17);
  return r;
}

// A negative page count gives an empty memory, in which append does nothing and every page reads
// as zeros.
LogMemory::LogMemory(int pages) : records_(static_cast<std::size_t>(std::max(pages, 0)) * 2) {}

platform::Status LogMemory::load(std::span<const std::uint8_t> bytes) {
  // Checked before clear(), so an oversized file leaves the memory as it was; 678 pages hold 32544
  // bytes.
  if (bytes.size() > records_.size() * kRecordBytes)
    return platform::Status::fail(platform::Fault::TooLarge,
                                  "memory file of " + std::to_string(bytes.size()) + " bytes; this memory holds " +
                                      std::to_string(records_.size() * kRecordBytes));
  clear();
  for (std::size_t i = 0; i * kRecordBytes < bytes.size(); ++i) {
    // A short last chunk fills only part of its record, and clear() has already zeroed the rest;
    // 50 bytes give records of 24, 24 and 2 bytes.
    const std::size_t n = std::min(kRecordBytes, bytes.size() - i * kRecordBytes);
    std::copy_n(bytes.begin() + i * kRecordBytes, n, records_[i].begin());
    // Empty slots between filled ones do not lower the pointer; it always follows the last
    // non-zero kind.
    if (records_[i][0] != 0) pointer_ = i + 1;
  }
  // Full only when the very last record slot holds a non-empty record.
  full_ = pointer_ == records_.size();
  return platform::Status::success();
}

void LogMemory::append(const MemoryRecord& r, bool circular) {
  if (records_.empty()) return;
  // At the end, a linear memory drops the record, while a circular one overwrites from the oldest
  // slot and stays marked full.
  if (pointer_ >= records_.size()) {
    if (!circular) return;
    pointer_ = 0;
  }
  records_[pointer_++] = r;
  if (pointer_ == records_.size()) full_ = true;
}

MemoryPage LogMemory::page(int p) const {
  MemoryPage out{};
  // Pages outside 0..pages()-1 come back all zeros.
  if (p < 0 || p >= pages()) return out;
  std::copy(records_[2 * p].begin(), records_[2 * p].end(), out.begin());
  std::copy(records_[2 * p + 1].begin(), records_[2 * p + 1].end(), out.begin() + kRecordBytes);
  return out;
}

void LogMemory::clear() {
  std::fill(records_.begin(), records_.end(), MemoryRecord{});
  pointer_ = 0;
  full_ = false;
}

// The records stay; the next append overwrites them from the first slot.
void LogMemory::resetPointer() {
  pointer_ = 0;
  full_ = false;
}

}  // namespace sim
