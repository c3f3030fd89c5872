// The hub's main window shows the hub's state under the controls' own names.

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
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

namespace {

// The application object each window test needs, named as the hub's.
struct WidgetApp {
  // QApplication keeps a reference to argc and the argv pointers, so they are members declared
  // before app: they are built first and stay alive as long as the application object.
  int argc = 1;
  // argv needs writable char pointers, so the name sits in its own array, sized for nine letters
  // plus the terminator.
  char name[10] = "VantorUSB";
  char* argv[2] = {name, nullptr};
  QApplication app{argc, argv};
};

}  // namespace

TEST_F(HubOnBus, MainWindowShowsTheHubUnderItsControlNames) {
  // Built before the window and so destroyed after it, since locals are destroyed in reverse
  // order; every widget below needs a live QApplication.
  WidgetApp app;
  // The instrument is plugged before the hub starts, so the window opens with it already
  // identified as device 0.
  ASSERT_EQ(sim("plug 8 512"), "ok plugged 512");
  hub::Hub& hub = startHub();
  hub::MainWindow w(hub);

  EXPECT_EQ(w.objectName(), "VantorUSB");
  EXPECT_EQ(w.windowTitle(), "Vantor USB -- 1 Devices Connected");
  // Building the window does not show it; it stays hidden until it is shown explicitly, or by the
  // About gesture below.
  EXPECT_FALSE(w.isVisible());
  auto* devices = w.findChild<QPlainTextEdit*>("memoDevices");
  ASSERT_TRUE(devices);
  EXPECT_EQ(devices->toPlainText(), "Device 0, SN 512, type = Zephor (1 tries)");
  auto* devNum = w.findChild<QComboBox*>("cmbDevNum");
  ASSERT_TRUE(devNum);
  EXPECT_EQ(devNum->currentText(), "0");
  EXPECT_TRUE(devNum->isEnabled());
  // With one device, "Get All Mem" starts disabled and the tone button is hidden inside the
  // window.
  EXPECT_FALSE(w.findChild<QPushButton*>("Button8")->isEnabled());
  EXPECT_FALSE(w.findChild<QPushButton*>("btnPlayTone")->isVisibleTo(&w));
  EXPECT_EQ(w.findChild<QTimer*>("Timer1")->interval(), 10);
  for (const char* control : {"grdResults", "Memo1", "btnRefresh", "btnWriteSN", "edtSN", "Button1", "Button2",
                              "btnGetMem", "edtIdx", "Button3", "Button4", "Button5", "btnTest", "Button6", "Button7",
                              "btnSeqFeat", "edtFreq", "btnUp", "cmbClicks", "cmbVolume", "Label11"})
    EXPECT_TRUE(w.findChild<QWidget*>(control)) << control;

  // After second(), the results grid has one column per instrument; row 8 holds the serial number
  // and row 4 starts with "Units = ".
  second();
  auto* grid = w.findChild<QTableWidget*>("grdResults");
  ASSERT_EQ(grid->columnCount(), 1);
  EXPECT_EQ(grid->item(8, 0)->text(), "512");
  EXPECT_EQ(grid->item(4, 0)->text().left(8), "Units = ");

  auto* menu = w.findChild<QMenu*>("PopupMenu1");
  ASSERT_TRUE(menu);
  // Only visible actions are compared, so hidden items in the tray menu do not affect the expected
  // list.
  QStringList visible;
  for (auto* a : menu->actions())
    if (a->isVisible()) visible << a->text();
  EXPECT_EQ(visible, (QStringList{"Reopen All Windows", "About...", "Exit Vantor USB"}));

  // The About box gesture: Ctrl+Shift and a click on the logo shows the hidden window.
  w.aboutBox()->show();
  // Before any application version is set, the label reads "Version 1.1".
  EXPECT_EQ(w.aboutBox()->findChild<QLabel*>("Version")->text(), "Version 1.1");
  auto* logo = w.aboutBox()->findChild<QLabel*>("Image1");
  // The press carries both Ctrl and Shift. The position (5, 5) is given as both the local and the
  // scene point, so it lands inside the logo.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                    Qt::ControlModifier | Qt::ShiftModifier);
  // sendEvent delivers the press synchronously, so the window's visibility can be checked without
  // running the event loop.
  QApplication::sendEvent(logo, &press);
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(w.aboutBox()->isVisible());
  // Setting a new application version and showing the box again changes the label, so its text is
  // set each time the box is shown.
  QCoreApplication::setApplicationVersion("1.3.0.10");
  w.aboutBox()->show();
  EXPECT_EQ(w.aboutBox()->findChild<QLabel*>("Version")->text(), "Version 1.3.0.10");
}

TEST_F(HubOnBus, RowCaptionsBesideTheirRowsAndTheScrollBarBelowTheLastRow) {
  WidgetApp app;
  // More instruments than columns fit at the design size.
  for (int i = 0; i < 9; ++i) ASSERT_EQ(sim("plug 8 60" + std::to_string(i)), "ok plugged 60" + std::to_string(i));
  hub::Hub& hub = startHub();
  hub::MainWindow w(hub);
  w.show();
  second();
  // Lets the layout and the grid's new columns settle before any geometry is measured.
  QApplication::processEvents();

  auto* grid = w.findChild<QTableWidget*>("grdResults");
  ASSERT_EQ(grid->columnCount(), 9);
  QWidget* rows = grid->viewport();
  // Maps a row's top edge from the grid's viewport into window coordinates, so rows and captions
  // can be compared in the same frame.
  auto rowTop = [&](int r) { return rows->mapTo(&w, QPoint(0, grid->rowViewportPosition(r))).y(); };
  // Ten captions for rows 0 to 9. Row 10 is measured below but has no caption here.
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
    // Each caption's right edge must not pass the grid's left edge.
    EXPECT_LE(at.right(), grid->mapTo(&w, QPoint(0, 0)).x()) << captions[r][1];  // left of the grid
  }
  // The scroll bar shows, below the whole of row 10.
  QScrollBar* bar = grid->horizontalScrollBar();
  ASSERT_TRUE(bar->isVisible());
  // The bar must start at or below the bottom of row 10, so it never covers the last row.
  EXPECT_GE(bar->mapTo(&w, QPoint(0, 0)).y(), rowTop(10) + grid->rowHeight(10));
  EXPECT_GE(rows->height(), grid->rowViewportPosition(10) + grid->rowHeight(10));

  // Widened until every column fits: no scroll bar, and no room left for one under row 10.
  w.resize(1400, w.height());
  QApplication::processEvents();
  EXPECT_FALSE(bar->isVisible());
  // Without the bar, the viewport ends exactly at the bottom of row 10, with no spare room.
  EXPECT_EQ(rows->height(), grid->rowViewportPosition(10) + grid->rowHeight(10));
  // Captions stay beside their rows after the resize; row 7 is Label8, "Time".
  EXPECT_EQ(w.findChild<QLabel*>("Label8")->mapTo(&w, QPoint(0, 0)).y(), rowTop(7));
}

TEST_F(HubOnBus, TrayAndPollingStartBeforeTheInstrumentsAreTakenIn) {
  WidgetApp app;
  ASSERT_EQ(sim("plug 8 512"), "ok plugged 512");
  // makeHub, unlike startHub, leaves starting to w.start(), so the window's state can be sampled
  // while the instruments are being taken in.
  hub::Hub& hub = makeHub();
  hub::MainWindow w(hub);
  auto* tray = w.findChild<QSystemTrayIcon*>("TrayIcon1");
  auto* timer = w.findChild<QTimer*>("Timer1");
  ASSERT_TRUE(tray && timer);
  bool trayShown = false, polling = false;
  // Runs as each instrument's module is started. It records whether the tray icon and the polling
  // timer were already running at that moment.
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
  WidgetApp app;
  ASSERT_EQ(sim("plug 6 1201"), "ok plugged 1201");
  hub::Hub& hub = startHub();
  hub::MainWindow w(hub);
  w.show();
  // The main window takes the focus first, so the later check that the progress window never
  // becomes active means something.
  w.activateWindow();
  QApplication::processEvents();
  hub::ProgressWindow* progress = w.progressWindow();
  ASSERT_TRUE(progress);
  auto* bar = progress->findChild<QProgressBar*>("ProgressBar1");
  ASSERT_TRUE(bar);

  struct Seen { bool visible; int value, maximum; bool active; };
  std::vector<Seen> seen;
  pump.duringWait = [&] {
    // Samples the progress window on the first wait and on the hundredth.
    if (pump.waits == 1 || pump.waits == 100)
      seen.push_back({progress->isVisible(), bar->value(), bar->maximum(), progress->isActiveWindow()});
  };
  EXPECT_EQ(moduleAsks("X1201YGetMem"), 1);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].visible);
  // The bar's maximum is the download's page count.
  EXPECT_EQ(seen[0].maximum, 678);
  EXPECT_EQ(seen[1].value, 98);  // the page before the one being read
  EXPECT_FALSE(seen[0].active || seen[1].active);
  // When the download ends, the window hides and its bar is reset to 0.
  EXPECT_FALSE(progress->isVisible());
  EXPECT_EQ(bar->value(), 0);

  EXPECT_EQ(progress->objectName(), "frmGettingData");
  EXPECT_EQ(progress->windowTitle(), "Retreiving Data");
  EXPECT_EQ(progress->size(), QSize(482, 115));
  // Equal minimum and maximum sizes mean the window cannot be resized.
  EXPECT_EQ(progress->minimumSize(), progress->maximumSize());
  EXPECT_TRUE(progress->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(progress->windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint));
  EXPECT_EQ(progress->font().family(), "Tahoma");
  EXPECT_EQ(bar->size(), QSize(464, 25));
  EXPECT_FALSE(bar->isTextVisible());
  auto* text = progress->findChild<QLabel*>("Label1");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(), "Please be patient...");
  // Centred over the main window, allowing up to 2 pixels of rounding in total.
  const QPoint off = progress->frameGeometry().center() - w.frameGeometry().center();
  EXPECT_LE(off.manhattanLength(), 2) << off.x() << "," << off.y() << " " << progress->frameGeometry().width() << "x"
                                      << progress->frameGeometry().height();
}

// The service panel driven by its control names: each control's command reaches the device
// it names (device 0 for the buttons, the one in cmbDevNum for tone, clicks and volume), with
// the bytes it does not name kept from before.
TEST_F(HubOnBus, ServicePanelControlsSendTheirCommands) {
  WidgetApp app;
  ASSERT_EQ(sim("plug 8 512"), "ok plugged 512");
  hub::Hub& hub = startHub();
  hub::MainWindow w(hub);
  ASSERT_EQ(sim("plug 1 77"), "ok plugged 77");
  // The second instrument is plugged after the window exists, so the test waits until the hub
  // counts both devices.
  ASSERT_TRUE(pumpUntil([&] { return hub.deviceCount() == 2; }));
  ASSERT_EQ(hub.serialOf(0), "512");
  openModule("TfrmZephor", "Zephor #512 ");

  const char* texts[][2] = {
      {"btnWriteSN", "Write SN"}, {"Label10", "to device #"}, {"Button1", "Bump"},     {"Button2", "Refresh"},
      {"btnGetMem", "Get 1 Mem"}, {"edtIdx", "0"},            {"Button3", "btnBeep"},  {"Button4", "Clear"},
      {"Button5", "Reset Ptr"},   {"btnTest", "Pulse a"},     {"Button6", "Pulse OFF"}, {"Button7", "Pulse B"},
      {"btnSeqFeat", "Seq Feat"}, {"Button8", "Get All Mem"}, {"btnPlayTone", "Play Freq"}, {"edtFreq", "1000"},
      {"btnUp", "^"},             {"Label13", "Clicks"},      {"Label14", "Volume"}};
  for (const auto& [control, text] : texts) {
    QWidget* c = w.findChild<QWidget*>(control);
    ASSERT_TRUE(c) << control;
    // The generic "text" property serves buttons, labels and line edits alike.
    const QVariant shown = c->property("text");
    EXPECT_EQ(shown.toString(), text) << control;
  }
  EXPECT_EQ(w.findChild<QComboBox*>("cmbClicks")->currentText(), "Both");
  EXPECT_EQ(w.findChild<QComboBox*>("cmbVolume")->count(), 3);

  auto* devNum = w.findChild<QComboBox*>("cmbDevNum");
  // cmbDevNum follows the most recently identified device, index 1 (serial 77).
  ASSERT_EQ(devNum->currentText(), "1");  // the last device identified
  // Reading each instrument's commands first discards those already sent, so each step sees only
  // its own.
  commands("512");
  commands("77");
  struct Step {
    const char* control;
    const char* choose;  // an item of a drop-down list; "again" chooses the shown one again
    const char* serial;
    const char* sent;  // nullptr: nothing
  };
  const Step steps[] = {
      {"Button3", nullptr, "512", "6200000000000000"},     {"Button4", nullptr, "512", "4300000000000000"},
      {"Button5", nullptr, "512", "5200000000000000"},     {"btnTest", nullptr, "512", "5061000000000000"},
      {"Button7", nullptr, "512", "5062000000000000"},     {"Button6", nullptr, "512", "7062000000000000"},
      {"btnSeqFeat", nullptr, "512", nullptr},             {"btnPlayTone", nullptr, "77", "5003e80000000000"},
      {"btnUp", nullptr, "77", "5003e90000000000"},        {"cmbClicks", "Peanut", "77", "6203e90000000000"},
      {"cmbClicks", "again", "77", "6203e90000000000"},    {"cmbClicks", "Off", "77", "6603e90000000000"},
      {"cmbVolume", "Soft", "77", "4c03e90000000000"},     {"cmbVolume", "Loud", "77", "4803e90000000000"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string(s.control) + " " + (s.choose ? s.choose : ""));
    if (!s.choose) {
      auto* b = w.findChild<QPushButton*>(s.control);
      ASSERT_TRUE(b);
      b->click();
    } else {
      auto* c = w.findChild<QComboBox*>(s.control);
      ASSERT_TRUE(c);
      // setCurrentText never emits activated, so "again" emits it directly, as a user re-choosing
      // the shown item would. The same command is still sent.
      if (std::string(s.choose) == "again")
        emit c->activated(c->currentIndex());
      else
        c->setCurrentText(s.choose);
    }
    // Lets any queued slots run before the sent commands are read.
    QApplication::processEvents();
    const std::string other = std::string(s.serial) == "512" ? "77" : "512";
    // Exactly the expected command reaches the named instrument, or none when sent is null, as for
    // btnSeqFeat.
    EXPECT_EQ(commands(s.serial), s.sent ? std::vector<std::string>{s.sent} : std::vector<std::string>{});
    EXPECT_EQ(commands(other), std::vector<std::string>{});
  }
  // The earlier btnUp step raised the frequency by one, from 1000 to 1001.
  EXPECT_EQ(w.findChild<QLineEdit*>("edtFreq")->text(), "1001");

  // "Get 1 Mem" from 0 shows the next page number; "Refresh" and "Bump" reach the module.
  w.findChild<QPushButton*>("btnGetMem")->click();
  // One page request goes out for index 0, and edtIdx then advances to the next page.
  EXPECT_EQ(commands("512").front(), "4d00000000000000");
  EXPECT_EQ(w.findChild<QLineEdit*>("edtIdx")->text(), "1");
  w.findChild<QPushButton*>("Button2")->click();
  EXPECT_TRUE(w.findChild<QPlainTextEdit*>("Memo1")->toPlainText().contains("Zephor ready\n8\t"));
  w.findChild<QPushButton*>("Button1")->click();
  // Refresh and Bump each relay one block to the open Zephor module.
  EXPECT_EQ(modules["Zephor #512 "].size(), 2u);  // Refresh's block and Bump's

  // "Write SN" 88 to device 1 of two, answered Yes: the question names both serial numbers.
  w.findChild<QLineEdit*>("edtSN")->setText("88");
  // Selects device 1 (serial 77), so the question names 77 as the current serial and 88 as the new
  // one.
  devNum->setCurrentText("1");
  w.findChild<QPushButton*>("btnWriteSN")->click();
  ASSERT_FALSE(dialogs.shown.empty());
  EXPECT_EQ(dialogs.shown.back(), "Vantor USB: Write new serial number\r\n88\r\nto Device #1\r\n(current SN is 77)?");
  const std::string st = sim("state 77");
  // Takes the 34 hex digits after "feature=" in the simulator's state to check the feature bytes
  // that were written.
  EXPECT_EQ(st.substr(st.find("feature=") + 8, 34), "0138380000000000000000000000000000");
}
