// The Halden 4 main window and calibration panel, offscreen, driven by hub messages and by
// the user's keys and clicks; controls are found by their object names.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "modules/countrate/ui/cal_panel.h"
#include "modules/framework/ui/module_assembly.h"
#include "modules/framework/ui/run_module.h"
#include "platform/widgets/meter120.h"
#include "tests/modules/module_fakes.h"

using namespace module_testing;
using modules::framework::ModuleAssembly;
using modules::framework::ModuleWindow;
using platform::widgets::Meter120;

namespace {

// Each test gets a fresh window and module, built from the Halden 4 profile and the calibration
// panel, and wired to the fake hub, clock and dialogs. The window is shown before the test body
// runs.
class Halden4Window : public ::testing::Test {
 protected:
  void SetUp() override {
    // The locale is fixed before the window shows, so numbers are formatted with a dot, as in
    // "120.0 cpm" and "1.000E-04". TearDown puts back the system locale so later tests see the
    // usual default.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    window().setCaption("Halden 4 #77 ");
    window().show();
  }
  void TearDown() override { QLocale::setDefault(QLocale::system()); }

  // A control missing by that object name is recorded as a failure naming it, and nullptr is
  // returned.
  template <typename W>
  W* find(const char* name) {
    W* w = window().findChild<W*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  ModuleWindow& window() { return assembly.window(); }
  modules::framework::Module& module() { return assembly.module(); }
  // Count payloads hold the count plus one, and zero carries no count, so count(42) sends 43 under
  // kind 0.
  void count(int c) { module().takeMessage(0, countPayload(c + 1)); }
  // Checks visibility relative to the window, that is, whether the control and its parents up to
  // the window are shown.
  bool shown(const char* name) { return find<QWidget>(name)->isVisibleTo(&window()); }

  modules::framework::Profile profile = modules::countrate::halden4Profile("1.1.2.0");
  FakeHub hub;
  FakeClock clock;
  RecordingDialogs dialogs;
  // Declared after the objects it is given, so the profile, hub, clock and dialogs are built
  // before the assembly and destroyed after it.
  ModuleAssembly assembly{profile, modules::countrate::addCalPanel, hub, clock, dialogs};
};

}  // namespace

// The state before any message: the labels are hidden, auto range is on, the averaging time is 10
// seconds, the unit is cpm, and the gauge runs to 100.
TEST_F(Halden4Window, StartsWithTheDesignControls) {
  EXPECT_EQ(window().windowTitle(), "Halden 4 #77 ");
  EXPECT_EQ(window().objectName(), "frmHalden4");
  EXPECT_FALSE(shown("lblMessage"));
  EXPECT_FALSE(shown("lblMessage2"));
  EXPECT_FALSE(shown("edtTemp"));
  EXPECT_TRUE(find<QCheckBox>("chkAutoRange")->isChecked());
  EXPECT_FALSE(find<QComboBox>("cmbRange")->isEnabled());
  EXPECT_FALSE(find<QLineEdit>("edtScaleMax")->isEnabled());
  EXPECT_EQ(find<QLineEdit>("edtScaleMax")->text(), "100");
  EXPECT_EQ(find<QComboBox>("cmbAveragingTime")->currentText(), "10");
  EXPECT_EQ(find<QComboBox>("cmbAveragingTime")->count(), 60);
  auto* units = find<QComboBox>("cmbUnits");
  EXPECT_EQ(units->currentText(), "cpm");
  QStringList items;
  for (int i = 0; i < units->count(); ++i) items << units->itemText(i);
  EXPECT_EQ(items, (QStringList{"cps", "cpm", QString::fromUtf8("\xC2\xB5R/h"), "mR/h", QString::fromUtf8("\xC2\xB5Sv/h")}));
  EXPECT_EQ(find<QPushButton>("btnZeroMeter")->text(), "Zero");
  auto* meter = find<Meter120>("mMeter1");
  EXPECT_EQ(meter->size(), QSize(252, 157));
  EXPECT_EQ(meter->text(), "0.0 cpm");
  EXPECT_EQ(meter->valueTo(), 100);
  for (const char* name : {"Exit1", "ViewAll1", "ViewChart1", "ViewMeter1", "CalPanel1"})
    EXPECT_TRUE(find<QAction>(name)->isEnabled()) << name;
  EXPECT_TRUE(find<QAction>("ViewAll1")->isChecked());
}

// Counts, lost signal and the live rate are followed through the gauge and its unit.
TEST_F(Halden4Window, ShowsCountsLostSignalAndTheLiveRate) {
  count(42);
  EXPECT_EQ(find<QLineEdit>("edtTemp")->text(), "42");
  // Before a block arrives a count only reaches the temperature field, and the gauge keeps its
  // zero.
  EXPECT_EQ(find<Meter120>("mMeter1")->text(), "0.0 cpm");  // no block yet

  // Three watchdog ticks with no count in between are enough to show both lost-signal labels.
  for (int i = 0; i < 3; ++i) module().watchdogTick();
  EXPECT_TRUE(shown("lblMessage"));
  EXPECT_TRUE(shown("lblMessage2"));
  EXPECT_EQ(find<QLabel>("lblMessage")->text(), "Lost Signal from Device!");
  EXPECT_EQ(find<QLabel>("lblMessage2")->text(), "Lost Signal from Device!");

  module().takeMessage(1, halden4Block("77", "1600"));  // a block also clears the indication
  EXPECT_FALSE(shown("lblMessage"));
  EXPECT_FALSE(shown("lblMessage2"));
  // Ten seconds of 2 counts over a 10-second average give 2 cps, which is 120 cpm.
  for (int i = 0; i < 10; ++i) count(2);
  auto* meter = find<Meter120>("mMeter1");
  EXPECT_EQ(meter->text(), "120.0 cpm");
  EXPECT_EQ(meter->valueTo(), 500);
  EXPECT_FLOAT_EQ(meter->value(), 120);

  // Choosing a unit writes its index, here 3 for mR/h, into byte 183 of the block. With a factor
  // of 16 cps per mR/h, 2 cps reads as 0.125 mR/h.
  find<QComboBox>("cmbUnits")->setCurrentIndex(modules::framework::kMilliRh);
  EXPECT_EQ(module().block()[183], 3);
  count(2);
  EXPECT_EQ(meter->text(), "0.125 mR/h");
  EXPECT_EQ(meter->valueTo(), 0.5f);

  // Index 0 is a one-second average, so one count of 4 gives 4 / 16 = 0.250 mR/h.
  find<QComboBox>("cmbAveragingTime")->setCurrentIndex(0);
  count(4);
  EXPECT_EQ(meter->text(), "0.250 mR/h");
  QTest::mouseClick(find<QPushButton>("btnZeroMeter"), Qt::LeftButton);
  count(4);
  EXPECT_EQ(meter->text(), "0.250 mR/h");  // N = 1: a zeroed ring changes nothing the next second
  EXPECT_EQ(module().countRing().at(1), 0);
}

// Turning auto range off enables the range box and the scale edit. Full scale is then the edit's
// value times the range multiplier.
TEST_F(Halden4Window, ManualRangeAndTheScaleMaxEdit) {
  auto* autoRange = find<QCheckBox>("chkAutoRange");
  auto* range = find<QComboBox>("cmbRange");
  auto* scaleMax = find<QLineEdit>("edtScaleMax");
  auto* meter = find<Meter120>("mMeter1");
  autoRange->setChecked(false);
  EXPECT_TRUE(range->isEnabled());
  EXPECT_TRUE(scaleMax->isEnabled());
  range->setCurrentIndex(3);  // x1K
  scaleMax->clear();
  // An emptied edit becomes "1", so with x1K the full scale is 1000. Typed keys are appended, so
  // "2.5" gives "12.5" and a full scale of 12500.
  EXPECT_EQ(scaleMax->text(), "1");  // emptied: "1"
  EXPECT_EQ(meter->valueTo(), 1000);
  QTest::keyClicks(scaleMax, "2.5");
  EXPECT_EQ(scaleMax->text(), "12.5");
  EXPECT_EQ(meter->valueTo(), 12500);
  EXPECT_EQ(meter->valueFrom(), 0);

  scaleMax->setText("9999");
  // Only the digit of "9x-" is taken. A sixth digit, which would make 999990, is refused and the
  // text stays at five digits.
  QTest::keyClicks(scaleMax, "9x-");
  EXPECT_EQ(scaleMax->text(), "99999");
  QTest::keyClick(scaleMax, Qt::Key_0);  // 999990 is too large
  EXPECT_EQ(scaleMax->text(), "99999");
  QTest::keyClick(scaleMax, Qt::Key_Backspace);
  EXPECT_EQ(scaleMax->text(), "9999");

  // Above full scale the gauge shows its overflow mark.
  module().takeMessage(1, halden4Block());
  // With range 0 and a scale max of 5, ten seconds of 1 count give 60 cpm, which is above full
  // scale.
  range->setCurrentIndex(0);
  scaleMax->setText("5");
  for (int i = 0; i < 10; ++i) count(1);
  EXPECT_EQ(meter->valueTo(), 5);
  EXPECT_TRUE(meter->overflow());
}

// Each view action is checked for which panels it shows and for the client size it leaves.
TEST_F(Halden4Window, ViewLayouts) {
  struct Case {
    const char* action;
    bool top, bottom;
    QSize client;
  };
  const Case cases[] = {{"ViewChart1", true, false, {792, 336}},
                        {"ViewMeter1", false, true, {376, 218}},
                        {"ViewAll1", true, true, {792, 554}}};
  for (const auto& c : cases) {
    find<QAction>(c.action)->trigger();
    // Pending events are processed so that layout and resize changes are applied before the sizes
    // are read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(find<QAction>(c.action)->isChecked());
    EXPECT_TRUE(window().isVisible()) << c.action;
    EXPECT_EQ(shown("pnlTop"), c.top) << c.action;
    EXPECT_EQ(shown("pnlBottom"), c.bottom) << c.action;
    EXPECT_EQ(window().centralWidget()->size(), c.client) << c.action;
  }
  find<QAction>("ViewMeter1")->trigger();
  // The meter-only view leaves a window with equal minimum and maximum sizes and no maximize
  // button.
  EXPECT_EQ(window().minimumSize(), window().maximumSize());  // fixed border
  EXPECT_FALSE(window().windowFlags() & Qt::WindowMaximizeButtonHint);
}

TEST_F(Halden4Window, CalibrationPanelShowsBlockValuesAndHasAServiceChord) {
  // A block with factor "0029" appears in the spin box as "00.29". Its dead time appears in E
  // notation.
  module().takeMessage(1, halden4Block("77", "0029", 10000));
  find<QAction>("CalPanel1")->trigger();
  auto* panel = window().findChild<QDialog*>("frmCal");
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->windowTitle(), "Calibration Panel");
  auto* sn = panel->findChild<QLineEdit*>("edtSN");
  auto* deadTime = panel->findChild<QLineEdit*>("edtDeadTime");
  auto* updateSN = panel->findChild<QCheckBox*>("chkUpdateSN");
  auto* calFactor = panel->findChild<QDoubleSpinBox*>("numedtCalFactor");
  EXPECT_EQ(sn->text(), "77");
  EXPECT_EQ(deadTime->text(), "1.000E-04");
  EXPECT_EQ(calFactor->text(), "00.29");
  EXPECT_TRUE(sn->isReadOnly());
  EXPECT_FALSE(updateSN->isVisibleTo(panel));

  module().takeMessage(1, halden4Block("77", "0000", 10000));
  // Factor "0000" is shown as it stands. Together with the notice from the block it raises exactly
  // one notice.
  EXPECT_EQ(calFactor->text(), "00.00");  // uncalibrated, shown as it is, and said once without waiting
  EXPECT_EQ(dialogs.notices.size(), 1);
  dialogs.texts.clear();
  // The chord only counts in the dead-time field, with exactly its modifiers.
  QTest::keyClick(sn, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyClick(deadTime, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
  QTest::keyClick(deadTime, Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(sn->isReadOnly());
  QTest::keyClick(deadTime, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(sn->isReadOnly());
  EXPECT_TRUE(updateSN->isVisibleTo(panel));

  // A new serial number and an unusable dead time: the message, then the block at the tick.
  sn->setText("78");
  updateSN->setChecked(true);
  panel->findChild<QCheckBox*>("chkUpdateDT")->setChecked(true);
  deadTime->setText("0");
  QTest::mouseClick(panel->findChild<QPushButton*>("btnUpdate"), Qt::LeftButton);
  EXPECT_EQ(dialogs.texts, QStringList{"Dead time must be between 3.921E-6 and 0.001 seconds!"});
  EXPECT_TRUE(hub.sent.empty());
  // Cancel closes the panel and puts back the shown dead time, while the title already carries the
  // new serial number.
  QTest::mouseClick(panel->findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
  EXPECT_FALSE(panel->isVisible());
  EXPECT_EQ(panel->windowTitle(), "78");
  EXPECT_EQ(deadTime->text(), "1.000E-04");
  // At the next tick after a count, the hub receives the old serial number as text, then the block
  // with "78" in bytes 1 and 2.
  count(1);
  module().watchdogTick();
  ASSERT_EQ(hub.sent.size(), 2u);
  EXPECT_TRUE(hub.sent[0].isText("77"));
  EXPECT_EQ(hub.sent[1].payload[1], '7');
  EXPECT_EQ(hub.sent[1].payload[2], '8');

  // Locking again hides the box but leaves it ticked.
  QTest::keyClick(deadTime, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(sn->isReadOnly());
  EXPECT_FALSE(updateSN->isVisibleTo(panel));
  EXPECT_TRUE(updateSN->isChecked());
}

// With no caption, another model's caption, a caption without the "4", or a lower-case name,
// runModule returns 0 without starting a window.
TEST(Halden4Program, QuitsAtOnceForAnotherModelsCaptionOrNone) {
  const auto profile = modules::countrate::halden4Profile("1.1.2.0");
  const std::vector<std::vector<std::string>> captions = {
      {}, {"Halden", "4EC", "#123"}, {"Pallas", "#5"}, {"Halden", "#4"}, {"halden", "4", "#77"}};
  for (const auto& args : captions) EXPECT_EQ(modules::framework::runModule(profile, modules::countrate::addCalPanel, args), 0);
}
