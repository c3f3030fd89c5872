// The small shared pieces every program parses its peers' bytes with.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/deadline.h"
#include "platform/hex.h"
#include "platform/link/records.h"

namespace {

// parseHex takes bare hex digits in either case, with no sign, prefix or spaces. It refuses values
// that overflow the target type, such as 10000 for 16 bits.
TEST(Hex, AcceptsOnlyWholeUnsignedNumbersThatFit) {
  struct Case {
    const char* text;
    std::optional<std::uint16_t> value;
  };
  const Case cases[] = {
      {"1781", 0x1781}, {"08e9", 0x08e9}, {"08E9", 0x08e9}, {"0", 0},  {"ffff", 0xffff},
      {"", {}},         {"10000", {}},    {"-1", {}},       {"+1", {}}, {"0x1", {}},
      {" 1", {}},       {"1 ", {}},       {"g", {}},        {"12z", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::parseHex<std::uint16_t>(c.text), c.value) << c.text;
  // A byte: two digits at most, so "001" is refused even though its value fits.
  EXPECT_EQ(platform::parseHex<std::uint8_t>("26"), 0x26);
  // Three digits are refused for uint8_t even with leading zeros, so the digit count is checked,
  // not just the value.
  EXPECT_EQ(platform::parseHex<std::uint8_t>("001"), std::nullopt);
}

// Deadline(-1) reports -1 remaining and never expires. Deadline(0) has already expired. A positive
// time reports a remainder greater than 0 and no greater than the time it was given.
TEST(Deadline, NegativeNeverRunsOutZeroAlreadyHas) {
  const platform::Deadline never(-1);
  EXPECT_EQ(never.remainingMs(), -1);
  EXPECT_FALSE(never.expired());
  const platform::Deadline now(0);
  EXPECT_EQ(now.remainingMs(), 0);
  EXPECT_TRUE(now.expired());
  const platform::Deadline later(60000);
  EXPECT_GT(later.remainingMs(), 0);
  EXPECT_LE(later.remainingMs(), 60000);
  EXPECT_FALSE(later.expired());
}

// textPayload appends exactly one 0 byte. payloadText stops at the first 0 byte or at the end of
// the span, so a missing terminator is tolerated and an early one cuts the text short.
TEST(TextPayload, EndsInOneNulAndReadsBackUpToTheFirst) {
  const auto bytes = platform::link::textPayload("bump!");
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'b', 'u', 'm', 'p', '!', 0}));
  EXPECT_EQ(platform::link::payloadText(bytes), "bump!");
  const std::uint8_t noNul[] = {'a', 'b'};
  EXPECT_EQ(platform::link::payloadText(noNul), "ab");
  const std::uint8_t early[] = {'a', 0, 'b', 0};
  EXPECT_EQ(platform::link::payloadText(early), "a");
  EXPECT_EQ(platform::link::payloadText({}), "");
  const std::uint8_t micro[] = {0xB5, 'S', 'v', 0};  // Windows-1252 passes through untouched
  EXPECT_EQ(platform::link::payloadText(micro), "\xB5Sv");
}

}  // namespace
