// The memory dump's lines, from the bytes of one record.

#include <gtest/gtest.h>

#include "hub/memory_dump.h"
#include "models/instrument_model.h"
#include "sim/log_memory.h"

namespace {

using Record = std::array<std::uint8_t, hub::kMemoryRecordBytes>;

// Kind, then the BCD date 2024-01-31 12:05, then the kind's bytes from offset 6.
Record record(std::uint8_t kind, std::initializer_list<std::pair<int, std::uint8_t>> bytes = {}) {
  // Bytes 1-5 hold the BCD date of the comment above, so every record built here prints as
  // "2024/01/31" and "12:05"; the array's remaining bytes start at zero.
  Record r{kind, 0x24, 0x01, 0x31, 0x12, 0x05};
  // Each pair sets the byte at its offset, and a later pair for the same offset overwrites an
  // earlier one.
  for (auto [at, b] : bytes) r[at] = b;
  return r;
}

// Turns a simulator record into the fixed-size array that dumpLine takes.
Record copy(const sim::MemoryRecord& m) {
  Record r;
  std::copy(m.begin(), m.end(), r.begin());
  return r;
}

}  // namespace

// Each column is padded with spaces to one width across all three rows: "Interval ", "(minutes)"
// and "---------" are all nine characters, and "Date      " is ten, as wide as "2024/01/31".
TEST(MemoryDump, HeaderColumnsHaveTheirWidths) {
  const auto& h = hub::dumpHeader();
  EXPECT_EQ(h[0], "          \t     \tTotal   \tInterval \tHighest\tHi Time  \tLowest \tLo Time  ");
  EXPECT_EQ(h[1], "Date      \tTime \t(counts)\t(minutes)\t(cpm)  \t(seconds)\t(cpm)  \t(seconds)");
  EXPECT_EQ(h[2], "----      \t---- \t--------\t---------\t-------\t---------\t------ \t---------");
}

TEST(MemoryDump, LinesByKind) {
  // The same date and time that record() writes, so simulator-built and hand-built records print
  // the same date.
  const sim::DateTime t{2024, 1, 31, 12, 5, 0};
  struct Case {
    const char* what;
    Record record;
    bool large;
    char separator;
    // std::nullopt means dumpLine writes no line at all for the record.
    std::optional<std::string> line;
  };
  // The cases trace the record layout. A summary count of 1234 is padded to the Total column's
  // eight characters, but 4000000000 is written whole, and the next column is not shifted. A
  // counting time of 0x12345 keeps only its low 16 bits without the large memory: 0x2345 = 9029,
  // or 74565 with it. 123456 & 0xFFFF is 57920, and 5 hundredths with ',' prints "0,05". In the
  // hand-made kind-8 record, byte 6 gives 10 cpm and byte 10 gives 0x1E = 30 hundredths, shown as
  // "0.3". Bytes 17-23 hold 'C', 0, 's', 0, 0, 0, '7' and print as "Cs7".
  const Case cases[] = {
      {"power on", record(2), false, '.', "2024/01/31\t12:05\tPower On"},
      {"clock set", record(3), false, '.', "2024/01/31\t12:05\tClock Set"},
      {"clock failure", record(4), false, '.', "2024/01/31\t12:05\tClock Fail"},
      {"BCD bytes as hex figures, whatever they hold", Record{2, 0x99, 0x12, 0x09, 0x00, 0x3A}, false, '.',
       "2099/12/09\t00:3A\tPower On"},
      {"interval summary", copy(sim::summaryRecord(t, 1234, 1, 420, 17, 180, 41)), false, '.',
       "2024/01/31\t12:05\t1234    \t1        \t420    \t17       \t180    \t41       \t"},
      {"numbers longer than their column are written whole",
       copy(sim::summaryRecord(t, 4000000000u, 65535, 16777215, 16777215, 12345678, 9999999)), false,
       '.', "2024/01/31\t12:05\t4000000000\t65535    \t16777215\t16777215 \t12345678\t9999999  \t"},
      {"timed count, 16-bit counting time", copy(sim::timedCountRecord(t, 1234, 300, false)), false, '.',
       "2024/01/31\t12:05\t1234    \t300      \tTimed Count"},
      {"the small memory reads only bytes 10-11", copy(sim::timedCountRecord(t, 7, 0x12345, true)), false, '.',
       "2024/01/31\t12:05\t7       \t9029     \tTimed Count"},
      {"timed count, 32-bit counting time", copy(sim::timedCountRecord(t, 7, 0x12345, true)), true, '.',
       "2024/01/31\t12:05\t7       \t74565    \tTimed Count"},
      {"sensitivity 12.5 %", copy(sim::sensitivityRecord(6, t, 3400, 1250, "Cs137")), false, '.',
       "2024/01/31\t12:05\t3400     cpm per mR/h\t12.5 % Cs137"},
      {"whole percentage", copy(sim::sensitivityRecord(7, t, 3400, 1200, "Co60")), false, '.',
       "2024/01/31\t12:05\t3400     cpm per mR/h\t12 % Co60"},
      {"the user's separator", copy(sim::sensitivityRecord(8, t, 123456 & 0xFFFF, 5, "Am241")), true, ',',
       "2024/01/31\t12:05\t57920    cpm per mR/h\t0,05 % Am241"},
      {"0 bytes in the name are left out", record(8, {{6, 10}, {10, 0x1E}, {17, 'C'}, {18, 0}, {19, 's'}, {23, '7'}}),
       false, '.', "2024/01/31\t12:05\t10       cpm per mR/h\t0.3 % Cs7"},
      {"an empty slot", Record{}, false, '.', std::nullopt},
      {"an empty slot with a date", record(0), false, '.', std::nullopt},
      {"an unknown kind", record(9, {{6, 1}}), false, '.', std::nullopt},
      {"erased memory", Record{0xFF, 0xFF, 0xFF}, true, '.', std::nullopt},
  };
  // The options are passed as {large memory, separator}, and c.what names the failing case in the
  // report.
  for (const auto& c : cases)
    EXPECT_EQ(hub::dumpLine(c.record, {c.large, c.separator}), c.line) << c.what;
}

// The value is in hundredths and is written with trailing zeros dropped, and with no separator
// when the fraction is zero: 1250 gives "12.5" and 1200 gives "12". The leading zero of the
// fraction stays, so 5 gives "0.05".
TEST(MemoryDump, HundredthsInShortestForm) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {1250, "12.5"}, {1200, "12"}, {0, "0"}, {5, "0.05"}, {101, "1.01"}, {65535, "655.35"}, {10, "0.1"}};
  for (auto [v, text] : cases) EXPECT_EQ(hub::hundredthsText(v, '.'), text) << v;
}

// Of the codes listed, only types 8, 10 and 11 have 2726 pages and the large memory; every other
// one, from 1 up to 200, gets 678 pages and the small memory.
TEST(MemoryDump, PagesAndLargeMemoryByModel) {
  struct Case { int type, pages; bool large; };
  const Case cases[] = {{5, 678, false}, {6, 678, false}, {8, 2726, true}, {9, 678, false},
                        {10, 2726, true}, {11, 2726, true}, {1, 678, false}, {200, 678, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(models::modelFor(c.type).memoryPages, c.pages) << c.type;
    EXPECT_EQ(models::modelFor(c.type).largeMemory(), c.large) << c.type;
  }
}
