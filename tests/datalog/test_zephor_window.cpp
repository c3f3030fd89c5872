// The Zephor main window offscreen: the readout in place of the meter, the echo box, the
// Functions menu, the hidden refresh button, Save Grid, the design size.

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "modules/datalog/core/profiles.h"
#include "modules/datalog/ui/data_logging_window.h"
#include "modules/framework/ui/module_assembly.h"
#include "modules/framework/ui/run_module.h"
#include "tests/modules/module_fakes.h"
#include "tests/modules/window_fixture.h"

using namespace module_testing;
using modules::framework::ModuleAssembly;

namespace {

// Builds the Zephor window through the shared window fixture, with the data-logging controls added
// and the caption the program expects for instrument 201234; each test works on its assembly, its
// fake hub and its find helper.
class ZephorWindow : public ::testing::Test, public ModuleWindowFixture {
 protected:
  ZephorWindow()
      : ModuleWindowFixture(modules::datalog::zephorProfile("1.0.0.0"), modules::datalog::addDataLoggingControls,
                            "Zephor #201234 ") {}
};

TEST_F(ZephorWindow, ReadoutInPlaceOfTheMeterAndTheDataLoggingControls) {
  auto& w = assembly.window();
  // The central widget keeps Zephor's design size, 788 by 671; the table test below checks the
  // same height for the other programs.
  EXPECT_EQ(w.centralWidget()->size(), QSize(788, 671));
  // The meter and its range controls are removed, not merely hidden: no child of the window
  // carries these names.
  for (const char* gone : {"mMeter1", "chkAutoRange", "cmbRange", "edtScaleMax"})
    EXPECT_EQ(w.findChild<QWidget*>(QLatin1String(gone)), nullptr) << gone;
  EXPECT_TRUE(find<QPushButton>("SaveGridB")->isVisible());
  // The refresh button exists with its caption but stays hidden, while Save Grid is shown.
  EXPECT_FALSE(find<QPushButton>("btnTest")->isVisible());
  EXPECT_EQ(find<QPushButton>("btnTest")->text(), "Refresh Feature");

  QStringList menus;
  // Collects each top-level menu by object name, in the order the menu bar holds them.
  for (QAction* a : w.menuBar()->actions()) menus << a->menu()->objectName();
  EXPECT_EQ(menus, (QStringList{"File1", "View1", "Functions1", "Help1"}));
  EXPECT_EQ(find<QAction>("SynchronizeTessalytoPCClock1")->text(), "Synchronize Zephor to PC Clock");
  // The data window action exists but is not visible.
  EXPECT_FALSE(find<QAction>("DataWindow1")->isVisible());

  // The clock menu item sends the PC's time to the instrument of the last block.
  find<QAction>("SynchronizeTessalytoPCClock1")->trigger();
  // The fake hub has recorded the message by the time trigger returns, so no event turn is needed
  // before checking it.
  ASSERT_FALSE(hub.sent.empty());
  EXPECT_TRUE(hub.sent.back().isText("XYTimeZ24 01 31 23 59 58"));
}

TEST_F(ZephorWindow, TheEchoBoxNarrowsTheReadoutAndShowsTheInstrumentsUnit) {
  auto* echo = find<QCheckBox>("chkEchoDisplay");
  auto* memo = find<QLineEdit>("Memo1");
  auto* units = find<QLabel>("lblEchoUnits");
  // The check box names the display it echoes after the program, as the table test checks for
  // every program.
  EXPECT_EQ(echo->text(), "Echo ZephorDisplay");
  EXPECT_EQ(memo->width(), 334);
  EXPECT_FALSE(units->isVisible());
  // A display message, null-terminated, is taken on 3 before the box is ticked; ticking then shows
  // its unit and value without waiting for another message.
  assembly.module().takeMessage(3, std::vector<std::uint8_t>{'D', 'I', 'S', 'P', '2', '5', '0', '_', 'c', 'p', 's', 0});
  QTest::mouseClick(echo, Qt::LeftButton);
  // Ticking narrows the readout by 88 pixels, from 334 to 246, making room for the unit label
  // beside it.
  EXPECT_EQ(memo->width(), 246);
  EXPECT_TRUE(units->isVisible());
  EXPECT_EQ(units->text(), "cps");
  // The expected text goes through QLocale, so the decimal separator follows the machine's locale:
  // 250 in the message shows as 2.5 with two decimals.
  EXPECT_EQ(memo->text(), QLocale().toString(2.5, 'f', 2));
  // Unticking restores the full width and hides the unit again.
  QTest::mouseClick(echo, Qt::LeftButton);
  EXPECT_EQ(memo->width(), 334);
  EXPECT_FALSE(units->isVisible());
}

// Every data-logging program's names, texts and design size.
TEST(DataLoggingPrograms, NamesTextsAndSizes) {
  using namespace modules::datalog;
  // One row per program: object names of its window, its panel and its data widget, the design
  // height, and the texts of the echo box, the clock action and the About caption.
  struct Case {
    modules::framework::Profile profile;
    const char* windowObject;
    const char* panelObject;
    const char* dataObject;
    int height;
    const char* echo;
    const char* clock;
    const char* aboutCaption;
  };
  const Case cases[] = {
      {zephorProfile("1"), "frmZephor", "frmCalZephor", "frmData", 671, "Echo ZephorDisplay",
       "Synchronize Zephor to PC Clock", "About Zephor Module"},
      {halden1000ecProfile("1"), "frmHalden1000EC", "frmCalNimb", "frmNimbData", 633, "Echo Halden 1000 EC Display",
       "Synchronize Halden 1000 EC to PC Clock", "About Halden 1000 Module"},
      {halden200Profile("1"), "frmHalden200", "frmCalNimb", "frmNimbData", 614, "Echo Halden 200 Display",
       "Synchronize Halden 200 to PC Clock", "About Nimbrel 200 Module"},
      {nimbrel200Profile("1"), "frmNimb200", "frmCalNimb", "frmNimbData", 614, "Echo Nimbrel 200 Display",
       "Synchronize Nimbrel 200 to PC Clock", "About Nimbrel 200 Module"},
  };
  // Each program gets fresh fakes and its own assembly, so nothing one window sends or records
  // reaches the next case.
  for (const Case& c : cases) {
    FakeHub hub;
    FakeClock clock;
    RecordingDialogs dialogs;
    ModuleAssembly assembly{c.profile, addDataLoggingControls, hub, clock, dialogs};
    auto& w = assembly.window();
    w.show();
    const QString program = QString::fromStdString(c.profile.programName);
    EXPECT_EQ(w.objectName(), c.windowObject) << program.toStdString();
    EXPECT_EQ(w.centralWidget()->size(), QSize(788, c.height)) << program.toStdString();
    // Zephor's panel and data widget have names of their own; the other three programs share
    // frmCalNimb and frmNimbData.
    EXPECT_NE(w.findChild<QWidget*>(QLatin1String(c.panelObject)), nullptr) << program.toStdString();
    EXPECT_NE(w.findChild<QWidget*>(QLatin1String(c.dataObject)), nullptr) << program.toStdString();
    EXPECT_EQ(w.findChild<QCheckBox*>(QStringLiteral("chkEchoDisplay"))->text(), c.echo);
    EXPECT_EQ(w.findChild<QAction*>(QStringLiteral("SynchronizeTessalytoPCClock1"))->text(), c.clock);
    EXPECT_EQ(c.profile.aboutCaption, c.aboutCaption);
  }
}

// Started for another model's instrument, or without a caption, a program quits at once.
TEST(DataLoggingPrograms, EachQuitsAtOnceForAnotherModelsCaption) {
  using namespace modules::datalog;
  // Captions as argument lists; the Nimbrel caption comes as one argument, and halden4 names a
  // model that none of the four profiles here runs.
  const std::vector<std::string> zephor = {"Zephor", "#1"}, h1000 = {"Halden", "1000", "EC", "#1"},
                                 h200 = {"Halden", "200", "#1"}, nimbrel = {"Nimbrel 200 #1"},
                                 halden4 = {"Halden", "4", "#1"};
  struct Case {
    modules::framework::Profile profile;
    std::vector<std::vector<std::string>> others;
  };
  // Each program's rejected captions: none at all, every other program's caption, and near-misses
  // of its own such as lower case or joined words.
  const Case cases[] = {
      {zephorProfile("1"), {{}, h1000, h200, nimbrel, halden4, {"zephor", "#1"}}},
      {halden1000ecProfile("1"), {{}, zephor, h200, nimbrel, {"Halden", "1000EC", "#1"}}},
      {halden200Profile("1"), {{}, zephor, h1000, nimbrel, halden4}},
      {nimbrel200Profile("1"), {{}, zephor, h1000, h200, {"Nimbrel", "#1"}}},
  };
  // Every rejected argument list makes runModule return 0.
  for (const auto& c : cases)
    for (const auto& args : c.others)
      EXPECT_EQ(modules::framework::runModule(c.profile, addDataLoggingControls, args), 0) << c.profile.programName;
}

}  // namespace
