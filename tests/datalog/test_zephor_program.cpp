// The Zephor program end to end, driven through the link by a test acting as its hub.

#include <gtest/gtest.h>

#include "modules/datalog/core/block_layout.h"
#include "tests/datalog/panel_fixture.h"
#include "tests/modules/desktop_fixture.h"

using namespace module_testing;

namespace {

// Preferences set up beforehand; counts with display messages after each, as the hub sends
// them; every autosaved row holds the count and the mR/h and cpm rates it implies at a
// sensitivity of 3600; "EXIT" ends the program without writing its preference file.
TEST_F(ProgramWithOutsideHub, ZephorRecordsTheRatesOfItsSensitivityAndExitLeavesItsPreferences) {
  modules::datalog::BlockBytes block = datalog_testing::zephorBlock();
  modules::datalog::PackedSettings s = modules::datalog::decodePacked(block);
  s.serial = "201234";
  s.sensitivity = 3600;
  modules::datalog::encodePacked(s, block);
  // mR/h in the first column, cpm in the second; the echo on.
  const std::string preferences =
      "[Preferences]\r\nAveragingTime=0\r\nUnits=3\r\nEcho=1\r\nIntervalSec=1\r\nAutoSaveGridDatapoints=4\r\n"
      "GridOpt1=3\r\nGridOpt2=1\r\nAutoSaveGrid=1\r\n";
  const std::vector<std::uint32_t> counts = {60, 120, 0, 3600, 70000, 60, 90, 1};
  const ProgramRun r = runProgram(
      "Zephor", "TfrmZephor", "Zephor #201234 ", {"Zephor", "#201234"}, preferences, block,
      [&](const Send& send) {
        for (std::uint32_t c : counts) {
          EXPECT_EQ(send(0, countPayload(c + 1)), 1) << c;
          EXPECT_EQ(send(3, textPayload("DISP" + std::to_string(c * 1000 / 60) + "_mR/h")), 1);
          pumpFor(300);  // four rows per autosave take over a second: each save gets a name of its own
        }
      },
      "EXIT");
  ASSERT_EQ(r.rows.size(), 8u) << r.err;
  for (std::size_t i = 0; i < r.rows.size(); ++i) {
    ASSERT_EQ(r.rows[i].size(), 4u) << i;
    EXPECT_EQ(r.rows[i][1], std::to_string(counts[i])) << i;
    EXPECT_NEAR(leadingNumber(r.rows[i][2]), counts[i] / 60.0, 0.05) << i;  // one decimal
    EXPECT_DOUBLE_EQ(leadingNumber(r.rows[i][3]), 60.0 * counts[i]) << i;
  }
  EXPECT_EQ(r.ini, preferences);
}

}  // namespace
