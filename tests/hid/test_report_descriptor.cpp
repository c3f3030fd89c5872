/*
 * Feeds byte descriptors to parseReportDescriptor and checks the ReportDescriptor it fills: its
 * reports (kind, report ID, bit length) and its variables (usage page and range, bit offset, size,
 * count, array flag, logical and physical ranges, signedness, unit exponent). Table-driven cases
 * compare each parsed variable with a VarWant row. Further tests probe the kernel's size bounds,
 * the error text for each kind of malformed input, every truncation of the simulator's descriptor,
 * and random bytes. The status the parser returns converts to bool and carries a fault and a
 * detail string, and the tests expect a failure to leave rd.reports empty.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/hid/report_descriptor.h"
#include "sim/reports.h"
#include "tests/hid/memory_device.h"

using namespace platform::hid;
using Bytes = std::vector<std::uint8_t>;

namespace {

// What a test expects of one variable.
struct VarWant {
  // kind and reportId are not fields of a parsed Variable; they are checked through the report
  // that the variable's report index points to.
  ReportKind kind;
  std::uint8_t reportId;
  // usage equals usageMax for a single usage; an array field keeps its whole range, as 0xE0 to
  // 0xE7 in the array case.
  std::uint16_t page, usage, usageMax;
  // bitOffset counts from the start of the variable's own report, so each report ID starts again
  // at 0; count is how many equal fields the variable covers.
  std::uint32_t bitOffset, bitSize, count;
  bool array;
};

struct ParseCase {
  const char* name;
  Bytes bytes;
  // The instrument's input length follows from its rows: seven 16-bit fields and one 8-bit field
  // give 7×16 + 8 = 120 bits.
  std::vector<std::pair<ReportKind, std::uint32_t>> reportBits;  // in descriptor order
  std::vector<VarWant> vars;
};

// Short aliases keep each expected row on one line.
constexpr auto In = ReportKind::Input;
constexpr auto Out = ReportKind::Output;
constexpr auto Feat = ReportKind::Feature;

// In the report-ID case the fields are laid out per report. Report 1 gets two 8-bit fields at bits
// 0 and 8, and report 2 gets 16 bits. When report 1 comes back, its next field continues at bit
// 16, so report 1 totals 24 bits. In the push/pop case the input is 16 + 3×1 + 16 = 35 bits, and
// the three 1-bit usages take page 9 while the last field is back on page 1.
std::vector<ParseCase> parseCases() {
  return {
      {"the simulator's instrument",
       sim::instrumentDescriptor(),
       {{In, 120}, {Out, 64}, {Feat, 512}},
       {{In, 0, 1, 0x30, 0x30, 0, 16, 1, false},
        {In, 0, 1, 0x31, 0x31, 16, 16, 1, false},
        {In, 0, 1, 0x38, 0x38, 32, 16, 1, false},
        {In, 0, 1, 0x42, 0x42, 48, 16, 1, false},
        {In, 0, 1, 0x41, 0x41, 64, 16, 1, false},
        {In, 0, 1, 0x40, 0x40, 80, 16, 1, false},
        {In, 0, 1, 0x46, 0x46, 96, 16, 1, false},
        {In, 0, 1, 0x32, 0x32, 112, 8, 1, false},
        {Out, 0, 1, 0x43, 0x43, 0, 8, 8, false},
        {Feat, 0, 1, 0x44, 0x44, 0, 8, 64, false}}},
      {"report IDs keep separate offsets",
       {0x05, 0x01, 0xA1, 0x01, 0x85, 0x01, 0x75, 0x08, 0x95, 0x02, 0x09, 0x30, 0x09, 0x31, 0x81, 0x02,
        0x85, 0x02, 0x75, 0x10, 0x95, 0x01, 0x09, 0x38, 0x81, 0x02, 0x85, 0x01, 0x75, 0x08, 0x09, 0x32,
        0x81, 0x02, 0x85, 0x03, 0x95, 0x04, 0x09, 0x44, 0xB1, 0x02, 0xC0},
       {{In, 24}, {In, 16}, {Feat, 32}},
       {{In, 1, 1, 0x30, 0x30, 0, 8, 1, false},
        {In, 1, 1, 0x31, 0x31, 8, 8, 1, false},
        {In, 2, 1, 0x38, 0x38, 0, 16, 1, false},
        {In, 1, 1, 0x32, 0x32, 16, 8, 1, false},
        {Feat, 3, 1, 0x44, 0x44, 0, 8, 4, false}}},
      {"a usage range spreads over the fields",
       {0x05, 0x01, 0xA1, 0x01, 0x19, 0x30, 0x29, 0x32, 0x75, 0x10, 0x95, 0x03, 0x81, 0x02, 0xC0},
       {{In, 48}},
       {{In, 0, 1, 0x30, 0x30, 0, 16, 1, false},
        {In, 0, 1, 0x31, 0x31, 16, 16, 1, false},
        {In, 0, 1, 0x32, 0x32, 32, 16, 1, false}}},
      // Globals after the usage, the page last and a push/pop around another page: usages
      // take the page in force at their main item.
      {"items in another order, push and pop",
       {0xA1, 0x01, 0x09, 0x30, 0x95, 0x01, 0x75, 0x10, 0x05, 0x01, 0x81, 0x02, 0xA4, 0x05, 0x09, 0x75,
        0x01, 0x95, 0x03, 0x19, 0x01, 0x29, 0x03, 0x81, 0x02, 0xB4, 0x09, 0x31, 0x81, 0x02, 0xC0},
       {{In, 35}},
       {{In, 0, 1, 0x30, 0x30, 0, 16, 1, false},
        {In, 0, 9, 1, 1, 16, 1, 1, false},
        {In, 0, 9, 2, 2, 17, 1, 1, false},
        {In, 0, 9, 3, 3, 18, 1, 1, false},
        {In, 0, 1, 0x31, 0x31, 19, 16, 1, false}}},
      {"array field, constant padding, extended usage",
       {0x05, 0x07, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x01,             // padding byte
        0x19, 0xE0, 0x29, 0xE7, 0x95, 0x06, 0x81, 0x00,                          // array of 6
        0x0B, 0x44, 0x00, 0x01, 0x00, 0x95, 0x02, 0x91, 0x02, 0xC0},            // usage 1:0x44
       {{In, 56}, {Out, 16}},
       {{In, 0, 7, 0xE0, 0xE7, 8, 8, 6, true}, {Out, 0, 1, 0x44, 0x44, 0, 8, 2, false}}},
      {"numbered reports with signed fields",
       testing_support::numberedSignedDescriptor(),
       {{In, 24}, {Out, 32}, {Feat, 64}},
       {{In, 1, 1, 0x30, 0x30, 0, 8, 1, false},
        {In, 1, 1, 0x31, 0x31, 8, 12, 1, false},
        {Out, 2, 1, 0x43, 0x43, 0, 8, 4, false},
        {Feat, 3, 1, 0x44, 0x44, 0, 8, 8, false}}},
  };
}

// Report and variable counts are asserted before the loops so that the indexing below stays in
// range; a size mismatch stops the case instead of reading past either vector.
TEST(ReportDescriptor, ParsesReportsAndVariables) {
  for (const auto& c : parseCases()) {
    SCOPED_TRACE(c.name);
    ReportDescriptor rd;
    const auto st = parseReportDescriptor(c.bytes, rd);
    ASSERT_TRUE(st) << platform::describe(st);
    ASSERT_EQ(rd.reports.size(), c.reportBits.size());
    for (std::size_t i = 0; i < rd.reports.size(); ++i) {
      EXPECT_EQ(rd.reports[i].kind, c.reportBits[i].first) << i;
      EXPECT_EQ(rd.reports[i].bits, c.reportBits[i].second) << i;
    }
    ASSERT_EQ(rd.variables.size(), c.vars.size());
    for (std::size_t i = 0; i < rd.variables.size(); ++i) {
      SCOPED_TRACE(i);
      const Variable& v = rd.variables[i];
      const VarWant& w = c.vars[i];
      // v.report is an index into rd.reports, which is how a variable's kind and report ID are
      // found.
      EXPECT_EQ(rd.reports[v.report].kind, w.kind);
      EXPECT_EQ(rd.reports[v.report].id, w.reportId);
      EXPECT_EQ(v.usagePage, w.page);
      EXPECT_EQ(v.usage, w.usage);
      EXPECT_EQ(v.usageMax, w.usageMax);
      EXPECT_EQ(v.bitOffset, w.bitOffset);
      EXPECT_EQ(v.bitSize, w.bitSize);
      EXPECT_EQ(v.count, w.count);
      EXPECT_EQ(v.isArray(), w.array);
    }
  }
}

TEST(ReportDescriptor, LogicalAndPhysicalRanges) {
  // Signed -127..127; then 0..0xFFFF in two bytes, which must not read as -1; physical
  // 0..5000 in two bytes.
  const Bytes bytes = {0x15, 0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x01, 0x09, 0x30, 0x81, 0x02,
                       0x15, 0x00, 0x26, 0xFF, 0xFF, 0x35, 0x00, 0x46, 0x88, 0x13, 0x75, 0x10,
                       0x09, 0x31, 0x81, 0x02};
  // The first variable is a signed 8-bit field; the second has two-byte bounds whose maximum must
  // come out as 65535.
  ReportDescriptor rd;
  ASSERT_TRUE(parseReportDescriptor(bytes, rd));
  ASSERT_EQ(rd.variables.size(), 2u);
  EXPECT_EQ(rd.variables[0].logicalMin, -127);
  EXPECT_EQ(rd.variables[0].logicalMax, 127);
  EXPECT_TRUE(rd.variables[0].isSigned());
  // physicalMax takes the logical maximum when no physical range is given; physicalMin is not
  // checked for the first variable.
  EXPECT_EQ(rd.variables[0].physicalMax, 127);  // no physical range: the logical one
  EXPECT_EQ(rd.variables[1].logicalMax, 65535);
  EXPECT_FALSE(rd.variables[1].isSigned());
  EXPECT_EQ(rd.variables[1].physicalMin, 0);
  EXPECT_EQ(rd.variables[1].physicalMax, 5000);
  // With no report ID in the descriptor, usesReportIds reports false.
  EXPECT_FALSE(rd.usesReportIds());
}

// The 12-bit field's range of −2048 to 2047 is the full two's-complement range of 12 bits; the
// 8-bit field that follows is unsigned, up to 255.
TEST(ReportDescriptor, SignsAndUnitExponents) {
  ReportDescriptor rd;
  ASSERT_TRUE(parseReportDescriptor(testing_support::numberedSignedDescriptor(), rd));
  EXPECT_TRUE(rd.usesReportIds());
  EXPECT_EQ(rd.variables[1].logicalMin, -2048);
  EXPECT_EQ(rd.variables[1].logicalMax, 2047);
  EXPECT_TRUE(rd.variables[1].isSigned());
  EXPECT_FALSE(rd.variables[2].isSigned());
  EXPECT_EQ(rd.variables[2].logicalMax, 255);

  // One data byte holds a 4-bit two's-complement exponent; wider data is a plain signed number.
  const std::vector<std::pair<Bytes, std::int32_t>> exponents = {
      {{0x55, 0x07}, 7}, {{0x55, 0x08}, -8}, {{0x55, 0x0F}, -1}, {{0x55, 0x00}, 0}, {{0x56, 0xF8, 0xFF}, -8}};
  // Each exponent item is put in front of a minimal one-field descriptor and parsed into the same
  // rd. Checking variables.at(0) relies on a new parse replacing rd's contents; appended variables
  // would keep the first exponent. Worked example: 0x0F is 15, and read as a 4-bit
  // two's-complement value it is 15 − 16 = −1.
  for (const auto& [item, want] : exponents) {
    Bytes d = item;
    d.insert(d.end(), {0x75, 0x08, 0x95, 0x01, 0x09, 0x30, 0x81, 0x02});
    ASSERT_TRUE(parseReportDescriptor(d, rd));
    EXPECT_EQ(rd.variables.at(0).unitExponent, want) << int(item[1]);
  }
}

// Up to the kernel's bounds a report is taken whole: 16383 payload bytes, 256 fields.
TEST(ReportDescriptor, TakesReportsUpToTheKernelsBounds) {
  // Two input items of 8-bit fields that together make 16383 payload bytes, the most the kernel
  // accepts.
  Bytes longest = {0x75, 0x08, 0x96, 0x00, 0x30, 0x81, 0x02, 0x96, 0xFF, 0x0F, 0x81, 0x02};
  Bytes fields = {0x75, 0x01, 0x95, 0x01};
  // Each repetition adds a usage, a one-bit data item and a padding item; only the data items
  // count toward the 256-field limit.
  for (int i = 0; i < 256; ++i) fields.insert(fields.end(), {0x09, 0x30, 0x81, 0x02, 0x81, 0x03});
  ReportDescriptor rd;
  ASSERT_TRUE(parseReportDescriptor(longest, rd));
  EXPECT_EQ(rd.reports.at(0).bytes(), 16383u);
  // One more 8-bit field makes 16384 bytes, and the parse must fail.
  longest.insert(longest.end(), {0x95, 0x01, 0x81, 0x02});
  EXPECT_FALSE(parseReportDescriptor(longest, rd));

  ASSERT_TRUE(parseReportDescriptor(fields, rd));  // padding is no field
  EXPECT_EQ(rd.variables.size(), 256u);
  // A 257th data field must be refused, and the detail text must name the limit.
  fields.insert(fields.end(), {0x81, 0x02});
  EXPECT_NE(parseReportDescriptor(fields, rd).detail.find("more than 256 fields"), std::string::npos);
}

TEST(ReportDescriptor, MalformedInputFailsWithClearError) {
  struct Bad {
    const char* name;
    Bytes bytes;
    const char* says;
  };
  const std::vector<Bad> cases = {
      {"empty", {}, "empty"},
      {"item data cut off", {0x05, 0x01, 0x27, 0xFF, 0xFF}, "runs past the end"},
      {"long item cut off", {0xFE, 0x10, 0x00, 0x01}, "long item"},
      {"pop without push", {0xB4}, "pop without push"},
      {"end collection alone", {0xC0}, "end collection"},
      {"collection left open", {0xA1, 0x01}, "not closed"},
      {"report ID 0", {0x85, 0x00}, "report ID"},
      // The kernel's bounds: 16384 bytes with the ID byte, 12288 fields or usages an item,
      // 256 bits a field.
      {"report too long", {0x75, 0x20, 0x96, 0x00, 0x10, 0x81, 0x02}, "longer than 16383 bytes"},
      {"report count over the kernel's", {0x96, 0x01, 0x30}, "report count 12289"},
      {"report size over the kernel's", {0x76, 0x01, 0x01}, "report size 257"},
      {"usage range over the kernel's", {0x19, 0x00, 0x2A, 0x00, 0x30}, "too many usages"},
      {"reserved item type", {0x0C}, "reserved"},
      {"usage range upside down", {0x19, 0x10, 0x29, 0x01}, "below"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReportDescriptor rd;
    rd.reports.push_back({});  // must be cleared on failure
    const auto st = parseReportDescriptor(c.bytes, rd);
    EXPECT_EQ(st.fault, platform::Fault::BadData);
    EXPECT_NE(st.detail.find(c.says), std::string::npos) << st.detail;
    EXPECT_TRUE(rd.reports.empty());
  }
}

TEST(ReportDescriptor, EveryTruncationOfARealDescriptorFails) {
  const Bytes& full = sim::instrumentDescriptor();
  // Only the cuts after its first two whole items (usage page, usage) are descriptors of
  // their own; every other cut ends inside an item or inside the open collection.
  for (std::size_t n = 0; n < full.size(); ++n) {
    ReportDescriptor rd;
    // The cast gives the signed difference type that iterator arithmetic takes; n runs from 0 up
    // to one short of the full length.
    Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
    // Cut 0 is the empty descriptor, which must fail like every other cut except 2 and 4.
    EXPECT_EQ(bool(parseReportDescriptor(cut, rd)), n == 2 || n == 4) << "cut at " << n;
  }
}

TEST(ReportDescriptor, RandomBytesNeverCrash) {
  // Each buffer is exactly as long as its content, so an out-of-bounds read shows up under
  // a sanitizer or valgrind; plain runs at least show crashes and runaway allocations.
  std::mt19937 rng(7);
  // The fixed seed makes every run parse the same 20000 buffers, so a crash can be reproduced;
  // lengths range from 0 to 63 bytes.
  for (int i = 0; i < 20000; ++i) {
    Bytes b(rng() % 64);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    ReportDescriptor rd;
    (void)parseReportDescriptor(b, rd);
  }
}

}  // namespace
