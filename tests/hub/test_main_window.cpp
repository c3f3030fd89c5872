// The hub's main window shows the hub's state under the controls' own names.

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QTimer>

#include "hub/main_window.h"
#include "tests/hub/hub_fixture.h"

using namespace hubtest;

TEST_F(HubOnBus, MainWindowShowsTheHubUnderItsControlNames) {
  int argc = 1;
  char name[] = "VantorUSB";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  ASSERT_EQ(sim("plug 8 512"), "ok plugged 512");
  hub::Hub& hub = startHub();
  hub::MainWindow w(hub);

  EXPECT_EQ(w.objectName(), "VantorUSB");
  EXPECT_EQ(w.windowTitle(), "Vantor USB -- 1 Devices Connected");
  EXPECT_FALSE(w.isVisible());
  auto* devices = w.findChild<QPlainTextEdit*>("memoDevices");
  ASSERT_TRUE(devices);
  EXPECT_EQ(devices->toPlainText(), "Device 0, SN 512, type = Zephor (1 tries)");
  auto* devNum = w.findChild<QComboBox*>("cmbDevNum");
  ASSERT_TRUE(devNum);
  EXPECT_EQ(devNum->currentText(), "0");
  EXPECT_TRUE(devNum->isEnabled());
  EXPECT_FALSE(w.findChild<QPushButton*>("Button8")->isEnabled());
  EXPECT_FALSE(w.findChild<QPushButton*>("btnPlayTone")->isVisibleTo(&w));
  EXPECT_EQ(w.findChild<QTimer*>("Timer1")->interval(), 10);
  for (const char* control : {"grdResults", "Memo1", "btnRefresh", "btnWriteSN", "edtSN", "Button1", "Button2",
                              "btnGetMem", "edtIdx", "Button3", "Button4", "Button5", "btnTest", "Button6", "Button7",
                              "btnSeqFeat", "edtFreq", "btnUp", "cmbClicks", "cmbVolume", "Label11"})
    EXPECT_TRUE(w.findChild<QWidget*>(control)) << control;

  second();
  auto* grid = w.findChild<QTableWidget*>("grdResults");
  ASSERT_EQ(grid->columnCount(), 1);
  EXPECT_EQ(grid->item(8, 0)->text(), "512");
  EXPECT_EQ(grid->item(4, 0)->text().left(8), "Units = ");

  auto* menu = w.findChild<QMenu*>("PopupMenu1");
  ASSERT_TRUE(menu);
  QStringList visible;
  for (auto* a : menu->actions())
    if (a->isVisible()) visible << a->text();
  EXPECT_EQ(visible, (QStringList{"Reopen All Windows", "About...", "Exit Vantor USB"}));

  // The About box gesture: Ctrl+Shift and a click on the logo shows the hidden window.
  w.aboutBox()->show();
  EXPECT_EQ(w.aboutBox()->findChild<QLabel*>("Version")->text(), "Version 1.1");
  auto* logo = w.aboutBox()->findChild<QLabel*>("Image1");
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                    Qt::ControlModifier | Qt::ShiftModifier);
  QApplication::sendEvent(logo, &press);
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(w.aboutBox()->isVisible());
  QCoreApplication::setApplicationVersion("1.3.0.10");
  w.aboutBox()->show();
  EXPECT_EQ(w.aboutBox()->findChild<QLabel*>("Version")->text(), "Version 1.3.0.10");
}

TEST_F(HubOnBus, RowCaptionsBesideTheirRowsAndTheScrollBarBelowTheLastRow) {
  int argc = 1;
  char name[] = "VantorUSB";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  // More instruments than columns fit at the design size.
  for (int i = 0; i < 9; ++i) ASSERT_EQ(sim("plug 8 60" + std::to_string(i)), "ok plugged 60" + std::to_string(i));
  hub::Hub& hub = startHub();
  hub::MainWindow w(hub);
  w.show();
  second();
  QApplication::processEvents();

  auto* grid = w.findChild<QTableWidget*>("grdResults");
  ASSERT_EQ(grid->columnCount(), 9);
  QWidget* rows = grid->viewport();
  auto rowTop = [&](int r) { return rows->mapTo(&w, QPoint(0, grid->rowViewportPosition(r))).y(); };
  const char* captions[][2] = {{"Label1", "cps a"}, {"Label2", "cps b"}, {"Label3", "ADC a"}, {"Label4", "ADC b"},
                               {"Label5", "ADC d"}, {"Label6", "Status"}, {"Label7", "Cycle"}, {"Label8", "Time"},
                               {"Label9", "SN"},    {"Label12", "Device #"}};
  for (int r = 0; r < 10; ++r) {
    auto* label = w.findChild<QLabel*>(captions[r][0]);
    ASSERT_TRUE(label) << captions[r][0];
    EXPECT_EQ(label->text(), captions[r][1]);
    const QRect at(label->mapTo(&w, QPoint(0, 0)), label->size());
    EXPECT_EQ(at.top(), rowTop(r)) << captions[r][1];
    EXPECT_EQ(at.height(), grid->rowHeight(r)) << captions[r][1];
    EXPECT_LE(at.right(), grid->mapTo(&w, QPoint(0, 0)).x()) << captions[r][1];  // left of the grid
  }
  // The scroll bar shows, below the whole of row 10.
  QScrollBar* bar = grid->horizontalScrollBar();
  ASSERT_TRUE(bar->isVisible());
  EXPECT_GE(bar->mapTo(&w, QPoint(0, 0)).y(), rowTop(10) + grid->rowHeight(10));
  EXPECT_GE(rows->height(), grid->rowViewportPosition(10) + grid->rowHeight(10));

  // Widened until every column fits: no scroll bar, and no room left for one under row 10.
  w.resize(1400, w.height());
  QApplication::processEvents();
  EXPECT_FALSE(bar->isVisible());
  EXPECT_EQ(rows->height(), grid->rowViewportPosition(10) + grid->rowHeight(10));
  EXPECT_EQ(w.findChild<QLabel*>("Label8")->mapTo(&w, QPoint(0, 0)).y(), rowTop(7));
}

TEST_F(HubOnBus, TrayAndPollingStartBeforeTheInstrumentsAreTakenIn) {
  int argc = 1;
  char name[] = "VantorUSB";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  ASSERT_EQ(sim("plug 8 512"), "ok plugged 512");
  hub::Hub& hub = makeHub();
  hub::MainWindow w(hub);
  auto* tray = w.findChild<QSystemTrayIcon*>("TrayIcon1");
  auto* timer = w.findChild<QTimer*>("Timer1");
  ASSERT_TRUE(tray && timer);
  bool trayShown = false, polling = false;
  starter.onStart = [&] {
    trayShown = tray->isVisible();
    polling = timer->isActive();
  };
  ASSERT_TRUE(w.start().ok());
  ASSERT_EQ(starter.starts, std::vector<std::string>{"Zephor Zephor #512"});
  EXPECT_TRUE(trayShown);
  EXPECT_TRUE(polling);
  // The hub window greets with its current caption.
  auto window = link->findClass("TVantorUSB");
  ASSERT_TRUE(window);
  EXPECT_EQ(window->caption, "Vantor USB -- 1 Devices Connected");
}

// The memory download's progress window: shown on top, centred, without taking the focus;
// its bar follows the pages and it goes when the download ends.
TEST_F(HubOnBus, ProgressWindowFollowsTheDownload) {
  int argc = 1;
  char name[] = "VantorUSB";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  ASSERT_EQ(sim("plug 6 1201"), "ok plugged 1201");
  hub::Hub& hub = startHub();
  hub::MainWindow w(hub);
  w.show();
  w.activateWindow();
  QApplication::processEvents();
  hub::ProgressWindow* progress = w.progressWindow();
  ASSERT_TRUE(progress);
  auto* bar = progress->findChild<QProgressBar*>("ProgressBar1");
  ASSERT_TRUE(bar);

  struct Seen { bool visible; int value, maximum; bool active; };
  std::vector<Seen> seen;
  pump.duringWait = [&] {
    if (pump.waits == 1 || pump.waits == 100)
      seen.push_back({progress->isVisible(), bar->value(), bar->maximum(), progress->isActiveWindow()});
  };
  EXPECT_EQ(moduleAsks("X1201YGetMem"), 1);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].visible);
  EXPECT_EQ(seen[0].maximum, 678);
  EXPECT_EQ(seen[1].value, 98);  // the page before the one being read
  EXPECT_FALSE(seen[0].active || seen[1].active);
  EXPECT_FALSE(progress->isVisible());
  EXPECT_EQ(bar->value(), 0);

  EXPECT_EQ(progress->objectName(), "frmGettingData");
  EXPECT_EQ(progress->windowTitle(), "Retreiving Data");
  EXPECT_EQ(progress->size(), QSize(482, 115));
  EXPECT_EQ(progress->minimumSize(), progress->maximumSize());
  EXPECT_TRUE(progress->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(progress->windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint));
  EXPECT_EQ(progress->font().family(), "Tahoma");
  EXPECT_EQ(bar->size(), QSize(464, 25));
  EXPECT_FALSE(bar->isTextVisible());
  auto* text = progress->findChild<QLabel*>("Label1");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(), "Please be patient...");
  const QPoint off = progress->frameGeometry().center() - w.frameGeometry().center();
  EXPECT_LE(off.manhattanLength(), 2) << off.x() << "," << off.y() << " " << progress->frameGeometry().width() << "x"
                                      << progress->frameGeometry().height();
}
