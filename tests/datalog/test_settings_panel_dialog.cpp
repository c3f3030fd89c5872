// The Zephor settings panel's dialog offscreen: its names and size, the fields it shows, the
// user's edits reaching the block, calibration editing, and the service chord with the
// pulse generator.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include "modules/datalog/ui/settings_panel_dialog.h"
#include "tests/datalog/panel_fixture.h"

using namespace modules::datalog;
using datalog_testing::ZephorPanel;
using datalog_testing::zephorBlock;

namespace {

struct PanelWindow {
  PanelWindow() {
    z.module.block() = zephorBlock();
    addSettingsPanel(z.panel, &mainWindow);
    dialog = mainWindow.findChild<SettingsPanelDialog*>();
  }
  template <typename W>
  W* control(const char* name) {
    W* w = dialog->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  ZephorPanel z;
  QWidget mainWindow;
  SettingsPanelDialog* dialog = nullptr;
};

}  // namespace

TEST(SettingsPanelDialog, HasTheDesignedControlsAndShowsTheBlock) {
  PanelWindow w;
  ASSERT_NE(w.dialog, nullptr);
  EXPECT_EQ(w.dialog->objectName(), "frmCalZephor");
  EXPECT_EQ(w.dialog->size(), QSize(434, 551));
  for (const char* name :
       {"edtSN", "chkUpdateCalDate", "dtpCalDate", "edtDeadTime", "numSensitivity", "cmbAppliedIsotope", "numC14",
        "numS35", "numCs137", "numP32", "numSrY90", "numI131", "numAlpha", "chkEditName", "edtName", "numCo60",
        "numAlarmCPM", "chkAlarmEnabled", "numPresetSec", "chkDatalogging", "lblBufferFull", "numDataloggingInterval",
        "chkCircular", "btnClear", "numLCDOnTime", "cmbDisplayMode", "lblContrast", "trkContrast", "chkAutoAveraging",
        "chkClicksEnabled", "chkQuietMode", "pnlPulseGen", "rdoOff", "btnCalUnits", "rdo600cpm", "rdo6000cpm",
        "rdo60000cpm", "RadioButton3", "edtExpectedCPM", "edtExpectedCPS", "edtExpectedmrh", "edtExpectedusvh",
        "btnRefresh", "btnUpdate", "btnClose"})
    EXPECT_NE(w.dialog->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;

  w.z.panel.show();
  EXPECT_TRUE(w.dialog->isVisible());
  EXPECT_EQ(w.dialog->windowTitle(), "Calibration Panel");
  EXPECT_EQ(w.control<QLineEdit>("edtSN")->text(), "ZX1234");
  EXPECT_TRUE(w.control<QLineEdit>("edtSN")->isReadOnly());
  EXPECT_EQ(w.control<QDateEdit>("dtpCalDate")->text(), "Mar 15, 2017");
  EXPECT_EQ(w.control<QLineEdit>("edtDeadTime")->text(), "2.500E-04");
  EXPECT_EQ(w.control<QSpinBox>("numDataloggingInterval")->value(), 15);
  EXPECT_EQ(w.control<QLabel>("lblContrast")->text(), "Contrast: 25");
  EXPECT_FALSE(w.control<QWidget>("pnlPulseGen")->isVisible());
  EXPECT_FALSE(w.control<QWidget>("numSensitivity")->isEnabled());

  BlockBytes uncalibrated = zephorBlock();
  uncalibrated[24] = 0;
  w.z.arrive(uncalibrated);
  EXPECT_EQ(w.control<QDateEdit>("dtpCalDate")->text(), "(not set)");
}

TEST(SettingsPanelDialog, EditsReachTheBlockAtUpdateAndCloseRefillsSerialAndDeadTime) {
  PanelWindow w;
  w.z.panel.show();
  w.control<QSpinBox>("numAlarmCPM")->setValue(160000);
  QTest::mouseClick(w.control<QCheckBox>("chkQuietMode"), Qt::LeftButton);
  w.control<QSlider>("trkContrast")->setValue(40);
  EXPECT_EQ(w.control<QLabel>("lblContrast")->text(), "Contrast: 40");
  QTest::mouseClick(w.control<QPushButton>("btnUpdate"), Qt::LeftButton);
  const BlockBytes& b = w.z.module.block();
  EXPECT_EQ(b[16], 0x55);
  EXPECT_EQ(b[18], 0x71);
  EXPECT_EQ(b[19], 0x02);
  EXPECT_EQ(b[27], 40);
  EXPECT_TRUE(w.z.module.pendingUpdate());

  QTest::keyClicks(w.control<QLineEdit>("edtDeadTime"), "1");
  QTest::mouseClick(w.control<QPushButton>("btnClose"), Qt::LeftButton);
  EXPECT_FALSE(w.dialog->isVisible());
  EXPECT_EQ(w.control<QLineEdit>("edtDeadTime")->text(), "2.500E-04");
  EXPECT_EQ(w.control<QSpinBox>("numAlarmCPM")->value(), 160000);
}

TEST(SettingsPanelDialog, CalibrationEditingAndServiceChord) {
  PanelWindow w;
  w.z.panel.show();
  QTest::mouseClick(w.control<QCheckBox>("chkUpdateCalDate"), Qt::LeftButton);
  EXPECT_TRUE(w.control<QWidget>("numSensitivity")->isEnabled());
  EXPECT_TRUE(w.control<QWidget>("numCo60")->isEnabled());

  auto* sn = w.control<QLineEdit>("edtSN");
  QTest::keyClick(sn, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);  // not the chord
  EXPECT_TRUE(sn->isReadOnly());
  QTest::keyClick(sn, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
  EXPECT_FALSE(sn->isReadOnly());
  EXPECT_EQ(sn->text(), "ZX1234");
  ASSERT_TRUE(w.control<QWidget>("pnlPulseGen")->isVisible());

  QTest::mouseClick(w.control<QRadioButton>("rdo600cpm"), Qt::LeftButton);
  EXPECT_EQ(w.z.host.commands.back(), "Pa");
  EXPECT_EQ(w.control<QLineEdit>("edtExpectedCPS")->text(), "10 cps");
  EXPECT_EQ(w.control<QLineEdit>("edtExpectedusvh")->text(), "1.671 uSv/h");  // 10 pulses a second less 2.5E-4 s each

  QTest::keyClick(sn, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
  EXPECT_TRUE(sn->isReadOnly());
  EXPECT_FALSE(w.control<QWidget>("pnlPulseGen")->isVisible());
}
