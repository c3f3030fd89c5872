// The Ostrel and Pallas windows offscreen: Ostrel's meter-panel additions and its timed-count
// window driven by clicks and keys, Pallas's unit selector and panel names; every count-rate
// program quits at once for another model's caption.

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "modules/countrate/core/ostrel_calibration.h"
#include "modules/countrate/ui/cal_panel.h"
#include "modules/countrate/ui/count_window.h"
#include "modules/framework/ui/module_assembly.h"
#include "modules/framework/ui/run_module.h"
#include "tests/modules/module_fakes.h"
#include "tests/modules/window_fixture.h"

using namespace module_testing;
using modules::framework::ModuleAssembly;

namespace {

class OstrelWindow : public ::testing::Test, public ModuleWindowFixture {
 protected:
  OstrelWindow()
      : ModuleWindowFixture(modules::countrate::ostrelProfile("1.0.0.2"), modules::countrate::addOstrelPanels,
                            "Ostrel Adapter #9 ") {}
  // Sends a kind-0 message built from c + 1: in the test below, count(3) shows as a total of "3",
  // so the payload carries one more than the count it stands for.
  void count(int c) { assembly.module().takeMessage(0, countPayload(c + 1)); }
};

}  // namespace

TEST_F(OstrelWindow, DeadTimeCorrectAndTheTimedCountWindow) {
  auto* dtc = find<QCheckBox>("chkDTC");
  EXPECT_EQ(dtc->text(), "Dead-time Correct");
  EXPECT_FALSE(dtc->isChecked());
  dtc->click();
  // The cast holds only because this fixture's family part is Ostrel's calibration; ticking the
  // box switches its correction on.
  EXPECT_TRUE(static_cast<modules::countrate::OstrelCalibration&>(assembly.familyPart()).correcting());

  auto* frm = find<QDialog>("frmCount");
  EXPECT_FALSE(frm->isVisible());  // created hidden
  QTest::mouseClick(find<QPushButton>("btnCount"), Qt::LeftButton);
  ASSERT_TRUE(frm->isVisible());
  EXPECT_EQ(frm->windowTitle(), "Count");
  EXPECT_EQ(frm->size(), QSize(222, 232));
  EXPECT_TRUE(frm->windowFlags() & Qt::WindowStaysOnTopHint);
  auto* start = find<QPushButton>("btnStart");
  auto* stop = find<QPushButton>("btnStop");
  auto* preset = find<QLineEdit>("edtPresetTime");
  auto* total = find<QLineEdit>("edtCounts");
  auto* elapsed = find<QLineEdit>("edtTotalTime");
  EXPECT_EQ(preset->text(), "60");
  EXPECT_TRUE(start->isEnabled());
  EXPECT_FALSE(stop->isEnabled());
  EXPECT_TRUE(total->isReadOnly() && elapsed->isReadOnly());

  // Tab order as designed.
  QWidget* w = elapsed;
  QStringList order;
  // Walks the focus chain from edtTotalTime, skipping widgets without tab focus, and records six
  // names; the walk can start at edtTotalTime itself only because that read-only box still takes
  // tab focus.
  for (int i = 0; i < 6; ++i, w = w->nextInFocusChain()) {
    while (!(w->focusPolicy() & Qt::TabFocus)) w = w->nextInFocusChain();
    order << w->objectName();
  }
  EXPECT_EQ(order, (QStringList{"edtTotalTime", "btnStart", "edtCounts", "btnStop", "btnClear", "edtPresetTime"}));

  // The key filter: "." and letters refused, digits taken at once.
  preset->setFocus();
  // With the cursor after "60", typing ".x5" inserts only the "5", giving "605"; Backspace then
  // removes it again.
  preset->setCursorPosition(2);
  QTest::keyClicks(preset, ".x5");
  EXPECT_EQ(preset->text(), "605");
  QTest::keyClick(preset, Qt::Key_Backspace);
  EXPECT_EQ(preset->text(), "60");
  // A preset of 2 seconds means the second count below meets it.
  preset->setText("2");

  QTest::mouseClick(start, Qt::LeftButton);
  EXPECT_FALSE(start->isEnabled());
  EXPECT_TRUE(stop->isEnabled());
  // First count after Start: a total of 3 and an elapsed time of 1 second.
  count(3);  // before any block: counted, uncorrected
  EXPECT_EQ(total->text(), "3");
  EXPECT_EQ(elapsed->text(), "1");
  // The window only hides, so counting goes on: 3 + 4 gives 7 after 2 seconds, which meets the
  // preset and swaps the buttons back.
  frm->close();  // only hides
  count(4);
  EXPECT_EQ(total->text(), "7");
  EXPECT_TRUE(start->isEnabled());
  EXPECT_FALSE(stop->isEnabled());
  // Start with the elapsed time already at the preset is refused through a recorded dialog.
  QTest::mouseClick(start, Qt::LeftButton);
  EXPECT_EQ(dialogs.texts, QStringList{"Preset time has already been met"});
  QTest::mouseClick(find<QPushButton>("btnClear"), Qt::LeftButton);
  EXPECT_EQ(total->text(), "");
  EXPECT_EQ(elapsed->text(), "");
  // Clear empties the total and the elapsed time, but edtTemp keeps 4, the last second's count.
  EXPECT_EQ(find<QLineEdit>("edtTemp")->text(), "4");
}

// Built directly on fakes, not the fixture, so that Pallas's own profile and panel maker are used.
TEST(PallasWindow, UnitSelectorStartsEmptyAndThePanelHasItsOwnNames) {
  auto profile = modules::countrate::pallasProfile("1.0.0.1");
  FakeHub hub;
  FakeClock clock;
  RecordingDialogs dialogs;
  ModuleAssembly assembly{profile, modules::countrate::addCalPanel, hub, clock, dialogs};
  auto* units = assembly.window().findChild<QComboBox*>("cmbUnits");
  EXPECT_EQ(units->currentIndex(), -1);
  EXPECT_EQ(assembly.window().findChild<QComboBox*>("cmbAveragingTime")->currentText(), "10");
  auto* panel = assembly.window().findChild<QDialog*>("frmCalPallas");
  ASSERT_NE(panel, nullptr);
  EXPECT_NE(panel->findChild<QPushButton*>("Button1"), nullptr);

  // Byte 182 sets the averaging time (20) and byte 183 the unit index (3, shown as "mR/h"); a
  // block from the hub leaves no update pending.
  ConfigBlock b = halden4Block("5");
  b[182] = 20;
  b[183] = 3;
  assembly.module().takeMessage(1, b);
  EXPECT_EQ(units->currentText(), "mR/h");
  EXPECT_EQ(assembly.window().findChild<QComboBox*>("cmbAveragingTime")->currentText(), "20");
  EXPECT_FALSE(assembly.module().pendingUpdate());
  // Choosing a unit by hand writes its index back into byte 183 and marks the block for sending.
  units->setCurrentIndex(0);
  EXPECT_EQ(assembly.module().block()[183], 0);
  EXPECT_TRUE(assembly.module().pendingUpdate());
}

TEST(CountRatePrograms, EachQuitsAtOnceForAnotherModelsCaption) {
  using namespace modules::countrate;
  // Captions as split argument lists; each program gets no arguments, the other three models'
  // captions and a near miss of its own ("pallas", "4EC#1", "Ostrel" without "Adapter"), and must
  // exit with 0 every time.
  const std::vector<std::string> halden4 = {"Halden", "4", "#1"}, halden4ec = {"Halden", "4EC", "#1"},
                                 pallas = {"Pallas", "#1"}, ostrel = {"Ostrel", "Adapter", "#1"};
  struct Case {
    modules::framework::Profile profile;
    modules::framework::PanelMaker panels;
    std::vector<std::vector<std::string>> others;
  };
  const Case cases[] = {
      {halden4ecProfile("1.1.2.0"), addCalPanel, {{}, halden4, pallas, ostrel, {"Halden", "4EC#1"}}},
      {pallasProfile("1.0.0.1"), addCalPanel, {{}, halden4, halden4ec, ostrel, {"pallas", "#1"}}},
      {ostrelProfile("1.0.0.2"), addOstrelPanels, {{}, halden4, halden4ec, pallas, {"Ostrel", "#1"}}},
  };
  for (const auto& c : cases)
    for (const auto& args : c.others)
      EXPECT_EQ(modules::framework::runModule(c.profile, c.panels, args), 0) << c.profile.programName;
}
