// The data-logging programs end to end, each driven through the link by a test acting as its hub.

#include <gtest/gtest.h>

#include "modules/datalog/core/block_layout.h"
#include "tests/datalog/panel_fixture.h"
#include "tests/modules/desktop_fixture.h"

using namespace module_testing;

namespace {

// A block of the program's layout naming serial number 201234 and a sensitivity of 3600.
modules::datalog::BlockBytes blockOf(std::uint8_t type, bool byteFlags) {
  modules::datalog::BlockBytes block = datalog_testing::zephorBlock();
  block[0] = type;
  if (byteFlags) {
    modules::datalog::ByteFlagsSettings s = modules::datalog::decodeByteFlags(block);
    s.serial = "201234";
    s.sensitivity = 3600;
    modules::datalog::encodeByteFlags(s, block);
  } else {
    modules::datalog::PackedSettings s = modules::datalog::decodePacked(block);
    s.serial = "201234";
    s.sensitivity = 3600;
    modules::datalog::encodePacked(s, block);
  }
  return block;
}

// Preferences set up beforehand; counts with display messages after each, as the hub sends
// them; every autosaved row holds the count and the mR/h and cpm rates it implies at a
// sensitivity of 3600; "EXIT" ends the program without writing its preference file.
TEST_F(ProgramWithOutsideHub, DataLoggingProgramsRecordTheRatesOfTheirSensitivityAndExitLeavesTheirPreferences) {
  struct Case {
    const char* program;
    const char* windowClass;
    const char* caption;
    std::vector<std::string> args;
    std::uint8_t type;
    bool byteFlags;
  };
  const Case cases[] = {
      {"Zephor", "TfrmZephor", "Zephor #201234 ", {"Zephor", "#201234"}, 8, false},
      {"Halden1000EC", "TfrmHalden1000EC", "Halden 1000 EC #201234 ", {"Halden", "1000", "EC", "#201234"}, 11, false},
      {"Halden200", "TfrmHalden200", "Halden 200 #201234 ", {"Halden", "200", "#201234"}, 10, false},
      {"Nimbrel200", "TfrmNimb200", "Nimbrel 200 #201234 ", {"Nimbrel 200 #201234"}, 6, true},
  };
  // mR/h in the first column, cpm in the second; the echo on.
  const std::string preferences =
      "[Preferences]\r\nAveragingTime=0\r\nUnits=3\r\nEcho=1\r\nIntervalSec=1\r\nAutoSaveGridDatapoints=4\r\n"
      "GridOpt1=3\r\nGridOpt2=1\r\nAutoSaveGrid=1\r\n";
  const std::vector<std::uint32_t> counts = {60, 120, 0, 3600, 70000, 60, 90, 1};
  for (const Case& c : cases) {
    const ProgramRun r = runProgram(
        c.program, c.windowClass, c.caption, c.args, preferences, blockOf(c.type, c.byteFlags),
        [&](const Send& send) {
          for (std::uint32_t n : counts) {
            EXPECT_EQ(send(0, countPayload(n + 1)), 1) << c.program << " " << n;
            EXPECT_EQ(send(3, textPayload("DISP" + std::to_string(n * 1000 / 60) + "_mR/h")), 1);
            pumpFor(300);  // four rows per autosave take over a second: each save gets a name of its own
          }
        },
        "EXIT");
    ASSERT_EQ(r.rows.size(), 8u) << c.program << r.err;
    for (std::size_t i = 0; i < r.rows.size(); ++i) {
      ASSERT_EQ(r.rows[i].size(), 4u) << c.program << i;
      EXPECT_EQ(r.rows[i][1], std::to_string(counts[i])) << c.program << i;
      EXPECT_NEAR(leadingNumber(r.rows[i][2]), counts[i] / 60.0, 0.05) << c.program << i;  // one decimal
      EXPECT_DOUBLE_EQ(leadingNumber(r.rows[i][3]), 60.0 * counts[i]) << c.program << i;
    }
    EXPECT_EQ(r.ini, preferences) << c.program;
  }
}

}  // namespace
