// The settings panel's dialog offscreen: the Zephor form's names and size, the fields it
// shows, the user's edits reaching the block, calibration editing, and the service chord with
// the pulse generator; the Halden and Nimbrel forms, what each has, hides and lacks.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include "modules/datalog/core/profiles.h"
#include "modules/datalog/ui/settings_panel_dialog.h"
#include "tests/datalog/panel_fixture.h"

using namespace modules::datalog;
using datalog_testing::ModelPanel;
using datalog_testing::nimbrelBlock;
using datalog_testing::zephorBlock;

namespace {

// Holds one module panel and its settings dialog inside a parent widget that the test owns.
// Members are destroyed in reverse order, so mainWindow goes before z, and the dialog found among
// mainWindow's children goes with it.
struct PanelWindow {
  PanelWindow() : PanelWindow(zephorBlock()) {}
  // The program's profile, if any, follows the block: a Zephor without one.
  template <typename... Program>
  explicit PanelWindow(const BlockBytes& block, Program&&... program) : z(std::forward<Program>(program)...) {
    // The block is in the module before addSettingsPanel runs, and the dialog is looked up
    // afterwards as a child of mainWindow. If none was made, dialog stays null, and each test's
    // ASSERT_NE stops there.
    z.module.block() = block;
    addSettingsPanel(z.panel, &mainWindow);
    dialog = mainWindow.findChild<SettingsPanelDialog*>();
  }
  template <typename W>
  W* control(const char* name) {
    // Searches all of the dialog's descendants by object name and type. A control that is absent,
    // or that has another type, fails the check with its name, and the null is still returned.
    W* w = dialog->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  ModelPanel z;
  QWidget mainWindow;
  SettingsPanelDialog* dialog = nullptr;
};

}  // namespace

namespace {

// The texts of the labels, check boxes and radio buttons the user sees.
QStringList visibleTexts(const QWidget& dialog) {
  // isVisible is false for every widget while its window is hidden, so this list stays empty until
  // the panel is shown. QAbstractButton includes push buttons, so their captions count as well.
  QStringList texts;
  for (const QLabel* l : dialog.findChildren<QLabel*>())
    if (l->isVisible()) texts << l->text();
  for (const QAbstractButton* b : dialog.findChildren<QAbstractButton*>())
    if (b->isVisible()) texts << b->text();
  return texts;
}

// The visible controls that stand outside the window or on one another, by name or text.
std::vector<std::string> crowdedControls(const QWidget& dialog) {
  std::vector<std::pair<QString, QRect>> placed;
  for (QWidget* w : dialog.findChildren<QWidget*>()) {
    // Only widgets the user reads or handles are measured. The group boxes and panels that merely
    // hold them are skipped, so a control lying inside its own frame is never reported.
    const bool leaf = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
                      qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QLineEdit*>(w) ||
                      qobject_cast<QComboBox*>(w) || qobject_cast<QSlider*>(w);
    // The editor and arrow parts that a spin box or combo box holds inside itself are skipped,
    // since they always lie within their owner.
    const bool part = qobject_cast<QAbstractSpinBox*>(w->parentWidget()) || qobject_cast<QComboBox*>(w->parentWidget());
    if (!leaf || part || !w->isVisible()) continue;
    const auto* label = qobject_cast<QLabel*>(w);
    const auto* button = qobject_cast<QAbstractButton*>(w);
    const QString name = label ? label->text() : button ? button->text() : w->objectName();
    // A label or box as wide as its text, not as the space it was given.
    QRect r(w->mapTo(&dialog, QPoint(0, 0)), label || button ? w->sizeHint().boundedTo(w->size()) : w->size());
    // A word-wrapping label keeps the whole space it was given, since its text is laid out over
    // that width.
    if (label && label->wordWrap()) r.setSize(w->size());
    placed.emplace_back(name, r);
  }
  std::vector<std::string> crowded;
  // Each pair is compared once, i before j, so an overlap gives the single entry "A on B".
  // QRect::intersects is false for rectangles that only share an edge, so controls that merely
  // touch pass. Any part beyond the dialog's own rect counts as outside.
  for (std::size_t i = 0; i < placed.size(); ++i) {
    if (!dialog.rect().contains(placed[i].second)) crowded.push_back(placed[i].first.toStdString() + " outside");
    for (std::size_t j = i + 1; j < placed.size(); ++j)
      if (placed[i].second.intersects(placed[j].second))
        crowded.push_back(placed[i].first.toStdString() + " on " + placed[j].first.toStdString());
  }
  return crowded;
}

}  // namespace

// Without a profile the panel uses the Zephor form, "frmCalZephor", at 434 by 551. Every listed
// name must exist even before the dialog is shown, including controls that stay hidden.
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

  // Shown, the dialog holds the fixture block's values: serial ZX1234, a dead time written with
  // three decimals and an exponent, logging interval 15, contrast 25.
  w.z.panel.show();
  EXPECT_TRUE(w.dialog->isVisible());
  EXPECT_EQ(w.dialog->windowTitle(), "Calibration Panel");
  EXPECT_EQ(w.control<QLineEdit>("edtSN")->text(), "ZX1234");
  EXPECT_TRUE(w.control<QLineEdit>("edtSN")->isReadOnly());
  EXPECT_EQ(w.control<QDateEdit>("dtpCalDate")->text(), "Mar 15, 2017");
  EXPECT_EQ(w.control<QLineEdit>("edtDeadTime")->text(), "2.500E-04");
  EXPECT_EQ(w.control<QSpinBox>("numDataloggingInterval")->value(), 15);
  EXPECT_EQ(w.control<QLabel>("lblContrast")->text(), "Contrast: 25");
  // The pulse generator stays hidden until the service chord, and sensitivity stays disabled until
  // the calibration box is ticked; the next test covers both.
  EXPECT_FALSE(w.control<QWidget>("pnlPulseGen")->isVisible());
  EXPECT_FALSE(w.control<QWidget>("numSensitivity")->isEnabled());

  // With byte 24 zeroed, a block arriving while the dialog is open turns the date field to "(not
  // set)". This shows the open dialog follows each arriving block.
  BlockBytes uncalibrated = zephorBlock();
  uncalibrated[24] = 0;
  w.z.arrive(uncalibrated);
  EXPECT_EQ(w.control<QDateEdit>("dtpCalDate")->text(), "(not set)");
}

// Edits stay in the controls until Update. Afterwards bytes 18 and 19 hold 0x71 and 0x02, the
// upper two bytes of 160000 = 0x027100. Byte 27 holds the contrast 40, and the module has an
// update pending. On this form the contrast label follows the bar at once.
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

  // Typing "1" alters the dead-time text. Close hides the dialog and puts the block's dead time
  // back. The alarm spin keeps 160000, which Update had already written.
  QTest::keyClicks(w.control<QLineEdit>("edtDeadTime"), "1");
  QTest::mouseClick(w.control<QPushButton>("btnClose"), Qt::LeftButton);
  EXPECT_FALSE(w.dialog->isVisible());
  EXPECT_EQ(w.control<QLineEdit>("edtDeadTime")->text(), "2.500E-04");
  EXPECT_EQ(w.control<QSpinBox>("numAlarmCPM")->value(), 160000);
}

TEST(SettingsPanelDialog, CalibrationEditingAndServiceChord) {
  PanelWindow w;
  w.z.panel.show();
  // On the Zephor form, ticking the box enables sensitivity and the efficiencies too; the Halden
  // form below enables fewer fields.
  QTest::mouseClick(w.control<QCheckBox>("chkUpdateCalDate"), Qt::LeftButton);
  EXPECT_TRUE(w.control<QWidget>("numSensitivity")->isEnabled());
  EXPECT_TRUE(w.control<QWidget>("numCo60")->isEnabled());

  auto* sn = w.control<QLineEdit>("edtSN");
  // Control+Shift+S lacks Alt, so it leaves the serial read-only. With Alt added, the chord makes
  // the serial editable without changing its text and shows the pulse generator. The enlarged
  // layout must still have no overlapping or outlying control.
  QTest::keyClick(sn, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);  // not the chord
  EXPECT_TRUE(sn->isReadOnly());
  QTest::keyClick(sn, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
  EXPECT_FALSE(sn->isReadOnly());
  EXPECT_EQ(sn->text(), "ZX1234");
  ASSERT_TRUE(w.control<QWidget>("pnlPulseGen")->isVisible());
  EXPECT_EQ(crowdedControls(*w.dialog), std::vector<std::string>{});

  // Choosing 600 cpm sends "Pa" to the host and fills the expected-rate fields; 600 cpm is 10 cps.
  QTest::mouseClick(w.control<QRadioButton>("rdo600cpm"), Qt::LeftButton);
  EXPECT_EQ(w.z.host.commands.back(), "Pa");
  EXPECT_EQ(w.control<QLineEdit>("edtExpectedCPS")->text(), "10 cps");
  // Traced: 10 / (1 − 10 × 2.5E-4) ≈ 10.025 cps, which is 601.5 cpm. Over a sensitivity of 3600
  // cpm per mR/h that is about 0.1671 mR/h, and at 10 uSv/h per mR/h it gives 1.671 uSv/h.
  EXPECT_EQ(w.control<QLineEdit>("edtExpectedusvh")->text(), "1.671 uSv/h");  // 10 pulses a second less 2.5E-4 s each

  // The chord toggles: a second press makes the serial read-only again and hides the pulse
  // generator.
  QTest::keyClick(sn, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
  EXPECT_TRUE(sn->isReadOnly());
  EXPECT_FALSE(w.control<QWidget>("pnlPulseGen")->isVisible());
}

// Each row gives a program's profile, the block it loads, the dialog size and three name lists.
// Shown names must exist and be visible, hidden names must exist but not be visible, and absent
// names must not be created. The two text lists check the visible wording the same way.
TEST(SettingsPanelDialog, EachFormHasItsControlsAndHidesOrLacksTheOthers) {
  struct Form {
    const char* program;
    std::function<modules::framework::Profile()> profile;
    BlockBytes block;
    QSize size;
    std::vector<const char*> shown;
    std::vector<const char*> hidden;
    std::vector<const char*> absent;
    QStringList shownTexts;
    QStringList hiddenTexts;
  };
  // Both Halden forms share these lists and the Zephor block. They keep the isotope and efficiency
  // controls but hide them, and have none of the Nimbrel's name, unit-system or preset-minutes
  // controls.
  const std::vector<const char*> haldenShown = {
      "edtSN", "chkUpdateCalDate", "dtpCalDate", "edtDeadTime", "numSensitivity", "numAlarmCPM", "chkAlarmEnabled",
      "numPresetSec", "chkDatalogging", "numDataloggingInterval", "chkCircular", "btnClear", "numLCDOnTime",
      "cmbDisplayMode", "lblContrast", "trkContrast", "chkAutoAveraging", "chkClicksEnabled", "chkQuietMode",
      "btnUpdate", "btnClose"};
  const std::vector<const char*> haldenHidden = {"cmbAppliedIsotope", "numC14", "numS35",   "numCs137", "numP32",
                                                 "numSrY90",          "numI131", "numAlpha", "numCo60",  "pnlPulseGen"};
  const std::vector<const char*> haldenAbsent = {"edtName", "chkEditName", "rdoAmerican", "rdoMetric", "numPresetMins"};
  // Wording of the isotope area, which must not be visible on either Halden form.
  const QStringList isotopeTexts = {"Applied Isotope", "Efficiencies (c/d)", "Named Isotope", "C-14"};
  const std::vector<Form> forms = {
      {"Halden200", [] { return halden200Profile("1"); }, zephorBlock(), QSize(434, 551), haldenShown,
       haldenHidden, haldenAbsent, {"Lighter", "Darker", "Edit Calibration Values"}, isotopeTexts},
      {"Halden1000EC", [] { return halden1000ecProfile("1"); }, zephorBlock(), QSize(434, 551), haldenShown,
       haldenHidden, haldenAbsent, {"Lighter", "Darker", "Edit Calibration Values"}, isotopeTexts},
      {"Nimbrel200",
       [] { return nimbrel200Profile("1"); },
       nimbrelBlock(),
       QSize(404, 405),
       {"edtSN", "edtDeadTime", "numSensitivity", "numAlarmCPM", "numPresetMins", "chkDatalogging",
        "numDataloggingInterval", "chkCircular", "btnClear", "numLCDOnTime", "trkContrast", "chkAutoAveraging",
        "rdoAmerican", "rdoMetric", "btnUpdate", "btnClose"},
       {"pnlPulseGen"},
       {"chkUpdateCalDate", "dtpCalDate", "cmbDisplayMode", "chkAlarmEnabled", "chkClicksEnabled", "chkQuietMode",
        "lblBufferFull", "numPresetSec", "lblContrast", "cmbAppliedIsotope", "numC14", "numCo60", "edtName",
        "chkEditName"},
       {"Serial Number", "DeadTime (sec)", "Sensitivity (cpm per mR/h)", "Alarm cpm", "Preset Counting Time",
        "Use Datalogging", "Datalogging Interval (min)", "Circular Buffer", "Clear Memory", "Backlight On Time",
        "Contrast", "Darker", "Lighter", "Auto Averaging", "American (mR/h, cpm, dpm)", "Metric (uSv/h, cps, Bq)"},
       {"Edit Calibration Values", "Display Mode"}},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.program);
    // profile() is called for each row, so each PanelWindow gets a profile of its own.
    PanelWindow w(form.block, form.profile());
    ASSERT_NE(w.dialog, nullptr);
    w.z.panel.show();
    // All three forms carry the object name "frmCalNimb", not the Zephor's "frmCalZephor".
    EXPECT_EQ(w.dialog->objectName(), "frmCalNimb");
    EXPECT_EQ(w.dialog->size(), form.size);
    EXPECT_EQ(w.dialog->windowTitle(), "Calibration Panel");
    for (const char* name : form.shown) EXPECT_TRUE(w.control<QWidget>(name)->isVisible()) << name;
    for (const char* name : form.hidden) EXPECT_FALSE(w.control<QWidget>(name)->isVisible()) << name;
    // findChild<QObject*> matches objects of any type, so the check fails if anything at all
    // carries that name.
    for (const char* name : form.absent)
      EXPECT_EQ(w.dialog->findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
    const QStringList texts = visibleTexts(*w.dialog);
    for (const QString& t : form.shownTexts) EXPECT_TRUE(texts.contains(t)) << t.toStdString();
    for (const QString& t : form.hiddenTexts) EXPECT_FALSE(texts.contains(t)) << t.toStdString();

    // Service mode shows the pulse generator, without "Refresh".
    w.z.panel.toggleServiceMode();
    // The panel's toggleServiceMode is called here instead of the key chord. Refresh stays hidden
    // on these forms, and the layout is checked again with the pulse generator showing.
    EXPECT_TRUE(w.control<QWidget>("pnlPulseGen")->isVisible());
    EXPECT_TRUE(w.control<QWidget>("rdo600cpm")->isVisible());
    EXPECT_FALSE(w.control<QWidget>("btnRefresh")->isVisible());
    EXPECT_EQ(crowdedControls(*w.dialog), std::vector<std::string>{});
  }
}

// The Halden isotope combo has a single entry. Calibration editing opens only the date, dead time
// and sensitivity; the efficiencies stay disabled.
TEST(SettingsPanelDialog, HaldenCalibrationEditingEnablesOnlyDateDeadTimeAndSensitivity) {
  PanelWindow w(zephorBlock(), halden200Profile("1"));
  w.z.panel.show();
  EXPECT_EQ(w.z.module.applicationTitle(), "Halden 200 #ZX1234");
  EXPECT_EQ(w.control<QComboBox>("cmbAppliedIsotope")->count(), 1);
  QTest::mouseClick(w.control<QCheckBox>("chkUpdateCalDate"), Qt::LeftButton);
  for (const char* name : {"dtpCalDate", "edtDeadTime", "numSensitivity"})
    EXPECT_TRUE(w.control<QWidget>(name)->isEnabled()) << name;
  for (const char* name : {"numC14", "numAlpha", "numCo60"})
    EXPECT_FALSE(w.control<QWidget>(name)->isEnabled()) << name;

  // The contrast label follows the bar only at the next load.
  w.control<QSlider>("trkContrast")->setValue(40);
  // Here, unlike on the Zephor form, moving the bar to 40 leaves the label at 25. Update writes 40
  // to byte 27, and load then rereads the block into the label.
  EXPECT_EQ(w.control<QLabel>("lblContrast")->text(), "Contrast: 25");
  QTest::mouseClick(w.control<QPushButton>("btnUpdate"), Qt::LeftButton);
  EXPECT_EQ(w.z.module.block()[27], 40);
  w.z.panel.load();
  EXPECT_EQ(w.control<QLabel>("lblContrast")->text(), "Contrast: 40");
}

// Nimbrel 200 loads its own block. The serial N200123 is read-only, dead time and sensitivity are
// enabled without ticking anything, American units and the circular buffer are on, and the
// contrast bar runs from 0 to 7 and sits at 5.
TEST(SettingsPanelDialog, NimbrelFormShowsTheByteFlagsBlockAndWritesItsEdits) {
  PanelWindow w(nimbrelBlock(), nimbrel200Profile("1"));
  w.z.panel.show();
  EXPECT_EQ(w.z.module.applicationTitle(), "Nimbrel 200 #N200123");
  EXPECT_EQ(w.control<QLineEdit>("edtSN")->text(), "N200123");
  EXPECT_TRUE(w.control<QLineEdit>("edtSN")->isReadOnly());
  EXPECT_EQ(w.control<QLineEdit>("edtDeadTime")->text(), "2.500E-04");
  EXPECT_TRUE(w.control<QWidget>("edtDeadTime")->isEnabled());
  EXPECT_TRUE(w.control<QWidget>("numSensitivity")->isEnabled());
  EXPECT_TRUE(w.control<QRadioButton>("rdoAmerican")->isChecked());
  EXPECT_TRUE(w.control<QCheckBox>("chkCircular")->isChecked());
  auto* bar = w.control<QSlider>("trkContrast");
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 7);
  EXPECT_EQ(bar->value(), 5);
  QLabel* darker = nullptr;
  QLabel* lighter = nullptr;
  for (QLabel* l : w.dialog->findChildren<QLabel*>()) {
    if (l->text() == "Darker") darker = l;
    if (l->text() == "Lighter") lighter = l;
  }
  ASSERT_TRUE(darker && lighter);
  // Darker starts at the bar's left edge, and Lighter ends at its right edge.
  EXPECT_EQ(darker->x(), bar->x());  // at its left end
  EXPECT_EQ(lighter->geometry().right(), bar->geometry().right());

  // Changed bytes: 16 becomes 0 (buffer off), 23 becomes 0 (metric) and 27 becomes 7. Bytes 46 and
  // 47 become 44 and 1, which is 300 = 0x012C with the low byte first.
  QTest::mouseClick(w.control<QCheckBox>("chkCircular"), Qt::LeftButton);
  QTest::mouseClick(w.control<QRadioButton>("rdoMetric"), Qt::LeftButton);
  bar->setValue(7);
  w.control<QSpinBox>("numPresetMins")->setValue(300);
  QTest::mouseClick(w.control<QPushButton>("btnUpdate"), Qt::LeftButton);
  // Besides the edits, the two fixed values the instrument expects (100 and 1).
  EXPECT_EQ(datalog_testing::changedBytes(nimbrelBlock(), w.z.module.block()),
            (std::map<std::size_t, int>{{16, 0}, {21, 100}, {23, 0}, {24, 1}, {27, 7}, {46, 44}, {47, 1}}));
  EXPECT_TRUE(w.z.module.pendingUpdate());

  // The chord opens the serial number for 15 characters.
  auto* sn = w.control<QLineEdit>("edtSN");
  // After the chord, a 16-character entry makes Update refuse with one message, since the Nimbrel
  // block has room for 15.
  QTest::keyClick(sn, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
  EXPECT_FALSE(sn->isReadOnly());
  sn->selectAll();
  QTest::keyClicks(sn, "ABCDEFGHIJKLMNOP");
  QTest::mouseClick(w.control<QPushButton>("btnUpdate"), Qt::LeftButton);
  EXPECT_EQ(w.z.dialogs.texts, QStringList{"Entered Serial Number exceeds 15 characters! Operatation canceled."});
}
