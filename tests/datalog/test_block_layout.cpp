// The data-logging configuration block: both layouts decoded and encoded over a copy of the
// block that arrived, the unit codes, and the dead-time and efficiency conversions.

#include <gtest/gtest.h>

#include <QString>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "modules/datalog/core/block_layout.h"
#include "modules/framework/core/units.h"

using namespace modules::datalog;

namespace {

// No 0 byte anywhere in the first 200 (7 is odd, so i*7+3 is 0 only at i = 219), so every
// text field is full; bit 7 of byte 16 is clear; bytes 21, 24, 25 (150, 171, 178) are no date.
BlockBytes patterned() {
  // Every byte is its index times 7 plus 3, cut to eight bits, so an encoder that touches a byte
  // it should not shows up as a mismatch against the copy that arrived.
  BlockBytes b{};
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return b;
}

// Copies count bytes starting at from, so a field or an untouched stretch can be compared as a
// vector; from + count must not pass the end of the block.
std::vector<std::uint8_t> bytes(const BlockBytes& b, std::size_t from, std::size_t count) {
  return {b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(from + count)};
}

}  // namespace

TEST(PackedBlock, WorkedExamplesEncodeToTheirBytes) {
  BlockBytes block = patterned();
  const BlockBytes arrived = block;
  // Starting from the decoded arrived block, only the fields set below differ, so every byte
  // outside them must keep its patterned value.
  PackedSettings s = decodePacked(block);
  s.serial = "201234";
  s.presetTime = 300;
  s.calibrationDate = CalibrationDate{2017, 3, 15};
  s.flags = kAutoAveraging | kAlarmEnabled | kDatalogging;
  s.alarmLevel = 160000;
  // 2.5e-4 seconds gives the reciprocal 1 / 2.5e-4 = 4000, which is 0x0FA0 and is stored as A0 0F
  // in bytes 28 and 29.
  s.deadTimeReciprocal = deadTimeReciprocalFor(2.5e-4).value();
  // 0.0317 is 317 ten-thousandths, 0x013D, so bytes 38 and 39 hold 3D 01.
  s.efficiencies[kC14] = efficiencyUnitsFor(0.0317).value();
  encodePacked(s, block);

  EXPECT_EQ(s.flags, 0x45);
  // The six serial characters are followed by two zero bytes because bytes 7 and 8 also carry the
  // upper half of the preset time, which is 0 for 300.
  EXPECT_EQ(bytes(block, 1, 8), (std::vector<std::uint8_t>{'2', '0', '1', '2', '3', '4', 0, 0}));
  // 300 is 0x012C, so its low half goes least significant byte first into bytes 46 and 47 as 44
  // and 1.
  EXPECT_EQ(block[46], 44);
  EXPECT_EQ(block[47], 1);
  // The date is split: the day is at 21, the month at 24 and the year less 2000 at 25, with bytes
  // 22 and 23 between them.
  EXPECT_EQ(block[21], 15);
  EXPECT_EQ(block[24], 3);
  EXPECT_EQ(block[25], 17);
  EXPECT_EQ(block[16], 0x45);
  // 160000 is 0x00027100, written least significant byte first over bytes 17 to 20.
  EXPECT_EQ(bytes(block, 17, 4), (std::vector<std::uint8_t>{0x00, 0x71, 0x02, 0x00}));
  EXPECT_EQ(bytes(block, 28, 2), (std::vector<std::uint8_t>{0xA0, 0x0F}));
  EXPECT_EQ(bytes(block, 38, 2), (std::vector<std::uint8_t>{0x3D, 0x01}));
  // Byte 0 and everything from byte 53 on are not fields of this layout and pass through exactly
  // as they arrived.
  EXPECT_EQ(block[0], arrived[0]);
  EXPECT_EQ(bytes(block, 53, 147), bytes(arrived, 53, 147));

  const PackedSettings back = decodePacked(block);
  EXPECT_EQ(back.serial, "201234");
  EXPECT_EQ(back.presetTime, 300u);
  EXPECT_EQ(back.calibrationDate, (CalibrationDate{2017, 3, 15}));
  EXPECT_EQ(back.alarmLevel, 160000u);
  EXPECT_EQ(back.deadTimeReciprocal, 4000);
  EXPECT_DOUBLE_EQ(deadTimeSeconds(back.deadTimeReciprocal), 2.5e-4);
  EXPECT_EQ(modules::framework::deadTimeText(deadTimeSeconds(back.deadTimeReciprocal)), QStringLiteral("2.500E-04"));
  // A reciprocal of 0 means no dead-time correction and converts to 0 seconds instead of a
  // division by zero.
  EXPECT_EQ(deadTimeSeconds(0), 0.0);
}

TEST(PackedBlock, DecodeThenEncodeLeavesEveryByteAsItCame) {
  BlockBytes withDate = patterned();
  withDate[21] = 29;  // 29 February 2024
  withDate[24] = 2;
  withDate[25] = 24;
  BlockBytes widePreset = patterned();
  widePreset[7] = 0;  // serial ends at byte 7; the preset's high bytes still travel
  // The cases are the patterned block, a valid leap-day date, a serial ended early and the
  // all-zero block; decode then encode must give back every byte, including bytes that no decoded
  // field can express.
  for (const BlockBytes& arrived : {patterned(), withDate, widePreset, BlockBytes{}}) {
    BlockBytes block = arrived;
    encodePacked(decodePacked(block), block);
    EXPECT_EQ(block, arrived);
  }
  EXPECT_EQ(decodePacked(withDate).calibrationDate, (CalibrationDate{2024, 2, 29}));
  EXPECT_EQ(decodePacked(patterned()).serial.size(), 8u);  // bytes 7 and 8 read as characters
  // The preset time joins bytes 46, 47, 7 and 8 from low to high: 0x45, 0x4C, 0x34 and 0x3B in the
  // patterned block.
  EXPECT_EQ(decodePacked(patterned()).presetTime, 0x3B344C45u);
}

TEST(PackedBlock, TextsAreCutToTheirRoomAndEndInZeros) {
  BlockBytes block = patterned();
  PackedSettings s = decodePacked(block);
  s.serial = "12345678";
  s.name = "TRITIUM9";
  // 0x00020001 puts 0x0001 into bytes 46 and 47 and 0x0002 into bytes 7 and 8, which leaves the
  // serial only six bytes of its own.
  s.presetTime = 0x00020001;
  encodePacked(s, block);
  // "12345678" keeps six characters; bytes 7 and 8 then hold the preset's high half, 02 00, and
  // not '7' and '8'.
  EXPECT_EQ(bytes(block, 1, 8), (std::vector<std::uint8_t>{'1', '2', '3', '4', '5', '6', 0x02, 0x00}));
  // The name has seven bytes, 9 to 15; an eight-letter name loses its last letter, and a
  // seven-letter name gets no terminating zero.
  EXPECT_EQ(bytes(block, 9, 7), (std::vector<std::uint8_t>{'T', 'R', 'I', 'T', 'I', 'U', 'M'}));
  s.serial = "77";
  s.name = "P";
  encodePacked(s, block);
  // Shorter texts are padded with zeros to the end of their room, which clears the characters left
  // by the earlier write.
  EXPECT_EQ(bytes(block, 1, 6), (std::vector<std::uint8_t>{'7', '7', 0, 0, 0, 0}));
  EXPECT_EQ(bytes(block, 9, 7), (std::vector<std::uint8_t>{'P', 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(decodePacked(block).name, "P");
}

TEST(PackedBlock, ACalibrationDateThatIsNoDateDecodesAsNoneAndItsBytesGoBackUnchanged) {
  struct Case {
    std::uint8_t day, month, year;
    std::optional<CalibrationDate> date;
  };
  // A valid date decodes with the year byte added to 2000, so 255 gives 2255; a zero day or month,
  // 31 April, 29 February of a non-leap year, month 13 and day 32 each decode as no date.
  const Case cases[] = {
      {15, 3, 17, CalibrationDate{2017, 3, 15}},
      {29, 2, 24, CalibrationDate{2024, 2, 29}},
      {31, 12, 255, CalibrationDate{2255, 12, 31}},
      {0, 0, 0, std::nullopt},  // never calibrated, the all-zero block
      {0, 3, 17, std::nullopt},
      {31, 4, 17, std::nullopt},
      {29, 2, 23, std::nullopt},
      {1, 13, 17, std::nullopt},
      {32, 1, 17, std::nullopt},
  };
  for (const auto& c : cases) {
    BlockBytes block = patterned();
    block[21] = c.day;
    block[24] = c.month;
    block[25] = c.year;
    PackedSettings s = decodePacked(block);
    EXPECT_EQ(s.calibrationDate, c.date) << int(c.day) << "." << int(c.month) << "." << int(c.year);
    // The fields after the date still load.
    EXPECT_EQ(s.sensitivity, decodePacked(patterned()).sensitivity);
    // The edit elsewhere makes the encode write the block, yet with no date decoded the three date
    // bytes must keep whatever they held.
    s.alarmLevel = 1;
    encodePacked(s, block);
    EXPECT_EQ(block[21], c.day);
    EXPECT_EQ(block[24], c.month);
    EXPECT_EQ(block[25], c.year);
  }

  // The all-zero block loads as no date, an empty serial and sensitivity 0.
  const PackedSettings zero = decodePacked(BlockBytes{});
  EXPECT_FALSE(zero.calibrationDate);
  EXPECT_EQ(zero.serial, "");
  EXPECT_EQ(zero.sensitivity, 0);
}

TEST(PackedBlock, NoSelectionIsWrittenAs255AndFlagBit7As0) {
  BlockBytes block{};
  PackedSettings s;
  s.displayMode = -1;
  s.isotope = -1;
  // With every flag set, the encode writes 0x7F, because bit 7 of byte 16 is cleared.
  s.flags = 0xFF;
  encodePacked(s, block);
  EXPECT_EQ(block[22], 255);
  EXPECT_EQ(block[26], 255);
  EXPECT_EQ(block[16], 0x7F);
  // -1, meaning no selection, is written as 255 and decodes back as 255 rather than -1.
  EXPECT_EQ(decodePacked(block).displayMode, 255);
  EXPECT_EQ(decodePacked(block).isotope, 255);
}

TEST(ByteFlagsBlock, SwitchesAreBytesOfOneAndTheFixedValuesAreWritten) {
  BlockBytes block = patterned();
  const BlockBytes arrived = block;
  // None of the patterned bytes at the switch positions is 1, so every switch reads as off.
  ByteFlagsSettings s = decodeByteFlags(block);
  // Byte values other than 1 read as off.
  EXPECT_FALSE(s.circularBuffer || s.autoAveraging || s.american || s.datalogging);
  // A patterned serial has no zero byte and decodes at its full room; a longer serial is cut to
  // that room, so the 17 characters below become 15.
  EXPECT_EQ(s.serial.size(), kByteFlagsSerialMax);
  s.serial = "N2001234567890123";
  s.circularBuffer = false;
  s.autoAveraging = true;
  s.american = true;
  s.datalogging = false;
  s.alarmLevel = 160000;
  s.presetTime = 300;
  encodeByteFlags(s, block);

  EXPECT_EQ(decodeByteFlags(block).serial, "N20012345678901");
  // Bytes 16 and 25 hold the two switches set false, 22 and 23 the two set true, 17 to 20 the
  // alarm level, and 21 and 24 the fixed values 100 and 1 that the encode writes.
  EXPECT_EQ(bytes(block, 16, 10), (std::vector<std::uint8_t>{0, 0x00, 0x71, 0x02, 0x00, 100, 1, 1, 1, 0}));
  EXPECT_EQ(block[46], 44);
  EXPECT_EQ(block[47], 1);
  EXPECT_EQ(bytes(block, 26, 20), bytes(arrived, 26, 20));  // isotope, contrast, dead time, efficiencies
  EXPECT_EQ(bytes(block, 48, 5), bytes(arrived, 48, 5));    // backlight, sensitivity, interval
  EXPECT_EQ(block[0], arrived[0]);
  EXPECT_EQ(bytes(block, 53, 147), bytes(arrived, 53, 147));

  BlockBytes on = block;
  // Setting the four switch bytes to 1 turns every switch on, while bytes 21 and 24 already hold
  // the fixed values from the encode above.
  on[16] = on[22] = on[23] = on[25] = 1;
  const ByteFlagsSettings back = decodeByteFlags(on);
  EXPECT_TRUE(back.circularBuffer && back.autoAveraging && back.american && back.datalogging);
  // With the switches and fixed values as a module writes them, a round trip changes nothing.
  BlockBytes again = on;
  encodeByteFlags(back, again);
  EXPECT_EQ(again, on);
}

TEST(UnitCode, FollowsDisplayModeAndIsotope) {
  struct Case {
    int displayMode, isotope;
    bool isotopeCodes;
    std::uint8_t expected;
  };
  // Display modes 2 to 5 each give one code whatever the isotope. Modes 0 and 1 take their code
  // from the isotope only when isotopeCodes is true, and mode 1 falls back to 1 for isotopes 0, 9
  // and -1. A mode out of range gives the fallback argument, 42 here.
  const Case cases[] = {
      {0, 0, true, 0},   {0, 5, true, 4},   {0, 8, true, 11},  {0, 1, true, 5},
      {1, 2, true, 17},  {1, 7, true, 15},  {1, 0, true, 1},   {1, 9, true, 1},   {1, -1, true, 1},
      {2, 3, true, 2},   {3, 0, true, 23},  {4, 6, true, 3},   {5, 1, true, 20},
      {0, 5, false, 0},  {1, 5, false, 1},  {3, 5, false, 23}, {5, 8, false, 20},
      {-1, 5, true, 42}, {-1, 0, false, 42}, {6, 0, true, 42},
  };
  for (const auto& c : cases)
    EXPECT_EQ(unitCodeFor(c.displayMode, c.isotope, c.isotopeCodes, 42), c.expected)
        << c.displayMode << "/" << c.isotope << "/" << c.isotopeCodes;
}

TEST(DeadTime, ReciprocalWithinWhatSixteenBitsHold) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double seconds;
    std::optional<std::uint16_t> reciprocal;
  };
  // Zero and negative seconds give 0, which turns correction off; otherwise the result is the
  // whole part of 1/seconds and must lie in 1 to 65535, so more than one second, less than
  // 1/65535, NaN and infinity are refused.
  const Case cases[] = {
      {0, 0},          {-1, 0},
      {2.5e-4, 4000},  {1.0, 1},     {0.001, 1000}, {1.0 / 65535, 65535},
      {3.0e-4, 3333},  // the whole part, never rounded up
      // 1/x in doubles falls just short of these whole numbers
      {3.2e-4, 3125},  {1.6e-4, 6250}, {8e-5, 12500}, {4e-5, 25000},
      {1.0000001, std::nullopt}, {kDeadTimeMinSeconds, std::nullopt}, {1e-300, std::nullopt},
      {nan, std::nullopt},       {inf, std::nullopt},
  };
  // The cases are compared by value, so expecting 3125 rather than 3124 requires the conversion to
  // absorb the rounding error of the double quotient before it truncates.
  for (const auto& c : cases) EXPECT_EQ(deadTimeReciprocalFor(c.seconds), c.reciprocal) << c.seconds;
}

TEST(Efficiency, LargestWholeTenThousandthsNotAboveTheValue) {
  struct Case {
    double value;
    std::optional<std::uint16_t> units;
  };
  // The units are the whole part of value × 10000: 0.03179 gives 317.9 and then 317, and 0.00009
  // gives 0. Values from 6.5536 up, negatives and NaN do not fit 16 bits and are refused.
  const Case cases[] = {
      {0.0317, 317}, {0.0113, 113}, {0.0029, 29}, {0.03179, 317}, {0, 0}, {0.00009, 0},
      {6.5535, 65535}, {6.55359, 65535},
      {6.5536, std::nullopt}, {10, std::nullopt}, {99.99, std::nullopt}, {-0.001, std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(efficiencyUnitsFor(c.value), c.units) << c.value;

  // Every value the block holds, shown with four decimals as the panel shows it and read
  // back, is written as it was.
  int changed = 0;
  // Each n from 0 to 65535 is printed as n/10000 with four decimals and parsed back, and the
  // conversion must return n every time, even where the product with 10000 lands just under the
  // whole number in doubles.
  for (int n = 0; n <= 65535; ++n) {
    char text[16];
    std::snprintf(text, sizeof text, "%.4f", n / 10000.0);
    if (efficiencyUnitsFor(std::strtod(text, nullptr)) != n) ++changed;
  }
  EXPECT_EQ(changed, 0);
}
