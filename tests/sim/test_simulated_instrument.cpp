// One simulated instrument, without sockets: records, readings, commands and memory.

#include <gtest/gtest.h>

#include <set>

#include "sim/simulated_instrument.h"

using namespace sim;

namespace {

// Fixed start clock for every instrument, so memory records get predictable times.
const DateTime kNow{2026, 7, 3, 14, 5, 9};

// make uses seed 1 and fails the test, printing the reason, if check refuses the spec.
SimulatedInstrument make(int type, const std::string& serial, std::vector<std::uint32_t> counts = {}, double cps = 0) {
  PlugSpec s;
  s.type = type;
  s.serial = serial;
  s.counts = std::move(counts);
  s.cps = cps;
  EXPECT_TRUE(SimulatedInstrument::check(s)) << platform::describe(SimulatedInstrument::check(s));
  return SimulatedInstrument(s, 1, kNow);
}

// cmd fills the leading bytes of an otherwise zero command record.
CommandRecord cmd(std::initializer_list<std::uint8_t> bytes) {
  CommandRecord c{};
  std::copy(bytes.begin(), bytes.end(), c.begin());
  return c;
}

// Reads the little-endian 16-bit field that starts at the given offset of the input report.
std::uint16_t u16(const InputReport& r, std::size_t at) { return static_cast<std::uint16_t>(r[at] | r[at + 1] << 8); }

TEST(SimInstrument, RecordOfEachFamily) {
  struct Case {
    int type;
    const char* serial;
    std::vector<std::pair<std::size_t, std::uint8_t>> bytes;  // offset, value
  };
  // Each case checks chosen bytes of the feature record. Byte 0 is the type and the serial starts
  // at byte 1; the rest of the layout depends on the family. A 16-character serial fills bytes 1
  // to 16 with no terminator.
  const std::vector<Case> cases = {
      // count-rate: ASCII calibration factor, big-endian dead time 10000
      {1, "77", {{0, 1}, {1, '7'}, {2, '7'}, {3, 0}, {21, '1'}, {22, '6'}, {23, '0'}, {24, '0'}, {25, 0x27}, {26, 0x10}}},
      {4, "PALLAS-000000001", {{0, 4}, {16, '1'}, {25, 0}, {26, 0}}},  // 16 characters, no 0 byte
      {0, "1", {{0, 0}, {1, '1'}}},
      {200, "1", {{0, 200}, {21, '1'}}},
      // packed flags: flags, valid calibration date, little-endian sensitivity 3300, interval 1
      {8, "512", {{0, 8}, {1, '5'}, {16, 0x4D}, {21, 15}, {24, 3}, {25, 24}, {49, 0xE4}, {50, 0x0C}, {51, 1}, {52, 0}}},
      {10, "201234", {{0, 10}, {6, '4'}, {7, 0}, {46, 0x2C}, {47, 1}, {49, 0xE8}, {50, 0x03}}},
      // byte flags: the two fixed values, American units, logging on
      {6, "123456789012345", {{0, 6}, {15, '5'}, {21, 100}, {23, 1}, {24, 1}, {25, 1}, {49, 0xB0}, {50, 0x04}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const SimulatedInstrument in = make(c.type, c.serial);
    const FeatureRecord f = in.feature();
    for (auto [at, value] : c.bytes) EXPECT_EQ(f[at], value) << "byte " << at;
  }
}

// The serial limit depends on the type: 16 characters for type 1, 15 for type 6 and 8 for type 8.
// An empty serial is refused as well.
TEST(SimInstrument, RefusesSerialsTheRecordCannotHold) {
  struct Case {
    int type;
    std::size_t length;
    bool ok;
  };
  for (const Case c : {Case{1, 16, true}, Case{1, 17, false}, Case{6, 15, true}, Case{6, 16, false},
                       Case{8, 8, true}, Case{8, 9, false}, Case{1, 0, false}}) {
    PlugSpec s;
    s.type = c.type;
    s.serial = std::string(c.length, '9');
    EXPECT_EQ(bool(SimulatedInstrument::check(s)), c.ok) << c.type << " " << c.length;
  }
}

// Counts come from the list, one per second. 70000 is split into 70000 & 0xFFFF = 4464 at offset 0
// and the high part, 1, at offset 2. Byte 14 is a stamp that starts at 0 and rises by one each
// second.
TEST(SimInstrument, EachSecondIsANewReading) {
  SimulatedInstrument in = make(1, "77", {57, 70000});
  EXPECT_EQ(in.input()[14], 0);
  in.second();
  EXPECT_EQ(u16(in.input(), 0), 57);
  EXPECT_EQ(in.input()[14], 1);
  in.second();
  EXPECT_EQ(u16(in.input(), 0), 70000 & 0xFFFF);
  EXPECT_EQ(u16(in.input(), 2), 1);
  // Once the list is used up, rate 0 gives 0 counts. The 2 earlier seconds plus these 254 make
  // 256, so the stamp comes back to 0.
  in.setRate(0);
  for (int i = 0; i < 254; ++i) in.second();
  EXPECT_EQ(in.input()[14], 0);  // the stamp wraps like a byte
  EXPECT_EQ(u16(in.input(), 0), 0);
}

// The same seed must give the same 2000 counts and a different seed different ones. The mean must
// land within 1 of the rate of 50, and more than ten distinct values show the counts are not
// constant.
TEST(SimInstrument, PoissonCountsFollowTheRateAndTheSeed) {
  auto run = [](std::uint64_t seed) {
    PlugSpec s;
    s.type = 1;
    s.serial = "1";
    s.cps = 50;
    SimulatedInstrument in(s, seed, kNow);
    std::vector<std::uint32_t> counts;
    for (int i = 0; i < 2000; ++i) {
      in.second();
      counts.push_back(in.lastCounts());
    }
    return counts;
  };
  const auto a = run(3), b = run(3), c = run(4);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  double sum = 0;
  for (auto x : a) sum += x;
  EXPECT_NEAR(sum / a.size(), 50.0, 1.0);  // standard error of the mean is 0.16
  EXPECT_GT(std::set<std::uint32_t>(a.begin(), a.end()).size(), 10u);
}

TEST(SimInstrument, DataLoggingDisplayFollowsTheUnitCode) {
  // 60 cps steady = 3600 cpm; Halden 1000EC sensitivity 3600 cpm per mR/h = 1 mR/h.
  struct Case {
    std::uint8_t unit;
    std::uint32_t display;
  };
  // Byte 23 of the record chooses the unit. It is written back through setFeature and echoed at
  // offset 8 of the input report, while the display value is a 32-bit number split over offsets 4
  // and 6. Ten seconds of 60 counts fill the ten-entry list.
  for (const Case c : {Case{0, 3600}, Case{1, 6000}, Case{2, 1000}, Case{23, 1000}, Case{3, 10000}, Case{20, 600},
                       Case{6, 18000}}) {  // dpm Cs-137 at efficiency 0.2
    SimulatedInstrument in = make(11, "5", std::vector<std::uint32_t>(10, 60));
    FeatureRecord r = in.record();
    r[23] = c.unit;
    // setFeature returns the number of bytes taken, 64 for a whole record.
    ASSERT_EQ(in.setFeature(r), 64);
    for (int i = 0; i < 10; ++i) in.second();
    const InputReport& rep = in.input();
    EXPECT_EQ(u16(rep, 4) | u16(rep, 6) << 16, c.display) << int(c.unit);
    EXPECT_EQ(u16(rep, 8), c.unit);
  }
}

TEST(SimInstrument, CommandsChangeWhatTheInstrumentDoes) {
  SimulatedInstrument in = make(8, "512", {}, 0);
  in.command(cmd({'A'}));
  EXPECT_TRUE(in.attached());
  in.command(cmd({'P', 'c'}));
  in.second();
  EXPECT_EQ(in.lastCounts(), 1000u);
  in.command(cmd({'p'}));
  in.second();
  EXPECT_EQ(in.lastCounts(), 0u);
  // The two bytes after 'P' are read big-endian: 0x03E8 = 1000 Hz.
  in.command(cmd({'P', 0x03, 0xE8}));
  EXPECT_EQ(in.toneHz(), 1000);
  in.command(cmd({'b'}));
  in.command(cmd({'L'}));
  in.command(cmd({'a'}));
  EXPECT_EQ(in.beeps(), 1);
  EXPECT_EQ(in.volume(), Volume::Soft);
  EXPECT_EQ(in.clicks(), Clicks::Pancake);
  // The clock command takes year, month, day, hour, minute and second in BCD; 0x24 reads as 2024
  // and 0x58 as 58.
  in.command(cmd({'T', 0x24, 0x01, 0x31, 0x23, 0x59, 0x58}));
  EXPECT_EQ(in.clock().year, 2024);
  EXPECT_EQ(in.clock().second, 58);
  in.command(cmd({'T', 0x24, 0x02, 0x30, 0x00, 0x00, 0x00}));  // 30 February: left alone
  in.command(cmd({'T', 0x2A, 0x01, 0x01, 0x00, 0x00, 0x00}));  // not BCD: left alone
  EXPECT_EQ(in.clock().month, 1);
  // The all-zero command is a keep-alive: it is counted but not logged, while lastCommand still
  // follows each newer command.
  in.command(cmd({0x00}));
  in.command(cmd({'X'}));
  EXPECT_FALSE(in.attached());
  EXPECT_EQ(in.keepAlives(), 1u);
  EXPECT_EQ(in.lastCommand()[0], 'X');
  const auto log = in.takeCommands();
  // A, P c, p, the tone, b, L, a, the three clock commands (refused ones included) and X make 11.
  ASSERT_EQ(log.size(), 11u);  // everything but the keep-alive
  EXPECT_EQ(log.front()[0], 'A');
  // takeCommands hands over the log and empties it.
  EXPECT_TRUE(in.takeCommands().empty());

  // On a model without memory, 'M' is the volume "medium" and the record stays presented.
  SimulatedInstrument h4 = make(1, "77");
  h4.command(cmd({'M', 1, 0}));
  EXPECT_EQ(h4.volume(), Volume::Medium);
  EXPECT_EQ(h4.feature()[0], 1);
}

// setFeature keeps the instrument's own type byte but takes the new serial bytes. A 10-byte record
// is refused with a negative result.
TEST(SimInstrument, SetFeatureKeepsTheTypeAndRefusesOtherSizes) {
  SimulatedInstrument in = make(1, "77");
  FeatureRecord r = in.record();
  r[0] = 8;
  r[1] = '8';
  r[2] = '8';
  EXPECT_EQ(in.setFeature(r), 64);
  EXPECT_EQ(in.feature()[0], 1);
  EXPECT_EQ(in.feature()[1], '8');
  EXPECT_LT(in.setFeature(std::span(r).first(10)), 0);
}

// The built-in memory of type 6 starts with records of every kind from 0 to 8, read from byte 0 of
// each 24-byte half of the first eight pages.
TEST(SimInstrument, MemoryHoldsEveryKindAndLogsAsTimePasses) {
  SimulatedInstrument in = make(6, "42", {}, 10);
  std::set<int> kinds;
  for (int p = 0; p < 8; ++p)
    for (int half = 0; half < 2; ++half) kinds.insert(in.memory().page(p)[half * 24]);
  EXPECT_EQ(kinds, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  const std::size_t before = in.memory().pointer();
  // Offset 10 of the input report carries the memory pointer.
  EXPECT_EQ(u16(in.input(), 10), before);
  for (int i = 0; i < 60; ++i) in.second();  // the default interval is one minute
  EXPECT_EQ(in.memory().pointer(), before + 1);
  const MemoryPage page = in.memory().page(static_cast<int>(before / 2));
  // Record number `before` sits in page before / 2 at byte (before % 2) * 24. kNow's 14:05:09 plus
  // sixty seconds gives the hour and minute stored in it.
  const auto* summary = page.data() + (before % 2) * 24;
  EXPECT_EQ(summary[0], 1);
  EXPECT_EQ(summary[4], 0x14);  // 14:06, BCD
  EXPECT_EQ(summary[5], 0x06);
  EXPECT_EQ(summary[10], 1);  // one minute

  // 'C' clears the memory: the pointer goes back to 0 and the first record's kind byte becomes 0.
  in.command(cmd({'C'}));
  EXPECT_EQ(in.memory().pointer(), 0u);
  EXPECT_EQ(in.memory().page(0)[0], 0);
}

TEST(SimInstrument, LinearMemoryFillsAndSaysSoCircularWraps) {
  PlugSpec s;
  s.type = 8;
  s.serial = "1";
  // 2726 pages less one 24-byte record, every record of kind 2, leave exactly one free slot in
  // type 8's memory.
  s.memory = std::vector<std::uint8_t>(2726 * 48 - 24, 0);
  for (std::size_t i = 0; i < s.memory->size(); i += 24) (*s.memory)[i] = 2;
  ASSERT_TRUE(SimulatedInstrument::check(s));
  SimulatedInstrument in(s, 1, kNow);
  EXPECT_FALSE(in.memory().full());
  in.command(cmd({'T', 0x26, 0x01, 0x01, 0x00, 0x00, 0x00}));  // logs a clock-set record, the last slot
  EXPECT_TRUE(in.memory().full());
  in.second();
  EXPECT_EQ(u16(in.input(), 12), 1);               // wComm: buffer full
  EXPECT_EQ(in.feature()[16] & 0x20, 0x20);        // and the flag in the record
  in.command(cmd({'T', 0x26, 0x01, 0x02, 0x00, 0x00, 0x00}));
  EXPECT_EQ(in.memory().page(0)[0], 2);            // linear: nothing overwritten

  // Bit 0x02 of byte 16 makes the buffer circular, so the next clock-set record overwrites record
  // 0 and its kind, 3, shows at page 0.
  FeatureRecord r = in.record();
  r[16] |= 0x02;  // circular buffer
  ASSERT_EQ(in.setFeature(r), 64);
  in.command(cmd({'T', 0x26, 0x01, 0x03, 0x00, 0x00, 0x00}));
  EXPECT_EQ(in.memory().page(0)[0], 3);
  // 'R' resets the pointer to 0.
  in.command(cmd({'R'}));
  EXPECT_EQ(in.memory().pointer(), 0u);
}

// A file one byte over 678 pages is TooLarge for type 6, and any memory at all is refused on type
// 1.
TEST(SimInstrument, MemoryFilesAreCheckedAndPaddedWithEmptyPages) {
  PlugSpec s;
  s.type = 6;
  s.serial = "1";
  s.memory = std::vector<std::uint8_t>(678 * 48 + 1, 0);
  EXPECT_EQ(SimulatedInstrument::check(s).fault, platform::Fault::TooLarge);
  s.type = 1;
  s.memory = std::vector<std::uint8_t>(48, 0);
  EXPECT_FALSE(SimulatedInstrument::check(s));  // no memory on a count-rate instrument
  s.type = 6;
  // 30 bytes hold record A whole and the first 6 bytes of record B. The pointer counts both
  // records, and every later page up to the last, 677, reads as empty.
  s.memory = std::vector<std::uint8_t>(30, 0);
  (*s.memory)[0] = 2;
  (*s.memory)[24] = 4;  // record B cut short: its remaining bytes read as 0
  ASSERT_TRUE(SimulatedInstrument::check(s));
  SimulatedInstrument in(s, 1, kNow);
  EXPECT_EQ(in.memory().pointer(), 2u);
  EXPECT_EQ(in.memory().page(0)[24], 4);
  EXPECT_EQ(in.memory().page(1), MemoryPage{});
  EXPECT_EQ(in.memory().page(677), MemoryPage{});
}

}  // namespace
