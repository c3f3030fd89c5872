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
#include "tests/modules/module_fakes.h"

using namespace module_testing;
using modules::framework::ModuleAssembly;

namespace {

class ZephorWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    assembly.window().setCaption("Zephor #201234 ");
    assembly.window().show();
  }
  template <typename W>
  W* find(const char* name) {
    W* w = assembly.window().findChild<W*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  modules::framework::Profile profile = modules::datalog::zephorProfile("1.0.0.0");
  FakeHub hub;
  FakeClock clock;
  RecordingDialogs dialogs;
  ModuleAssembly assembly{profile, modules::datalog::addDataLoggingControls, hub, clock, dialogs};
};

TEST_F(ZephorWindow, ReadoutInPlaceOfTheMeterAndTheDataLoggingControls) {
  auto& w = assembly.window();
  EXPECT_EQ(w.centralWidget()->size(), QSize(788, 671));
  for (const char* gone : {"mMeter1", "chkAutoRange", "cmbRange", "edtScaleMax"})
    EXPECT_EQ(w.findChild<QWidget*>(QLatin1String(gone)), nullptr) << gone;
  EXPECT_TRUE(find<QPushButton>("SaveGridB")->isVisible());
  EXPECT_FALSE(find<QPushButton>("btnTest")->isVisible());
  EXPECT_EQ(find<QPushButton>("btnTest")->text(), "Refresh Feature");

  QStringList menus;
  for (QAction* a : w.menuBar()->actions()) menus << a->menu()->objectName();
  EXPECT_EQ(menus, (QStringList{"File1", "View1", "Functions1", "Help1"}));
  EXPECT_EQ(find<QAction>("SynchronizeTessalytoPCClock1")->text(), "Synchronize Zephor to PC Clock");
  EXPECT_FALSE(find<QAction>("DataWindow1")->isVisible());

  // The clock menu item sends the PC's time to the instrument of the last block.
  find<QAction>("SynchronizeTessalytoPCClock1")->trigger();
  ASSERT_FALSE(hub.sent.empty());
  EXPECT_TRUE(hub.sent.back().isText("XYTimeZ24 01 31 23 59 58"));
}

TEST_F(ZephorWindow, TheEchoBoxNarrowsTheReadoutAndShowsTheInstrumentsUnit) {
  auto* echo = find<QCheckBox>("chkEchoDisplay");
  auto* memo = find<QLineEdit>("Memo1");
  auto* units = find<QLabel>("lblEchoUnits");
  EXPECT_EQ(echo->text(), "Echo ZephorDisplay");
  EXPECT_EQ(memo->width(), 334);
  EXPECT_FALSE(units->isVisible());
  assembly.module().takeMessage(3, std::vector<std::uint8_t>{'D', 'I', 'S', 'P', '2', '5', '0', '_', 'c', 'p', 's', 0});
  QTest::mouseClick(echo, Qt::LeftButton);
  EXPECT_EQ(memo->width(), 246);
  EXPECT_TRUE(units->isVisible());
  EXPECT_EQ(units->text(), "cps");
  EXPECT_EQ(memo->text(), QLocale().toString(2.5, 'f', 2));
  QTest::mouseClick(echo, Qt::LeftButton);
  EXPECT_EQ(memo->width(), 334);
  EXPECT_FALSE(units->isVisible());
}

}  // namespace
