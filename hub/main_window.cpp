/*
 * Builds the hub's Qt window: a results grid with row captions kept beside it, the device list,
 * the log, the service controls, the menus and the tray icon. A 10 ms timer calls
 * Hub::pollInstruments. The hub reports each change through display.changed, and refreshPart
 * copies the named part of Display into the widgets. Each button click first copies the edit
 * fields into Display with takeEntries, then calls the hub, which reads the entries from there.
 * Exiting stops the timer, runs the hub's farewell and quits, and does so only once.
 */
#include "hub/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "hub/hub.h"
#include "hub/named_controls.h"
#include "models/instrument_model.h"
#include "platform/encoding.h"

namespace hub {

MainWindow::MainWindow(Hub& hub) : hub_(hub) {
  setObjectName("VantorUSB");
  setWindowTitle("Vantor USB");
  // The application title, where a desktop shows a short name without touching the caption
  // (no application display name: Qt would append it to every caption on X11).
  setWindowIconText("Vantor USB");
  QFont f("MS Sans Serif");
  f.setPixelSize(11);
  setFont(f);
  buildControls();
  buildMenus();
  // The added menu-bar height leaves 590 pixels below the menu.
  resize(641, 590 + menuBar()->sizeHint().height());
  if (auto* s = QApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
  // The about box is given a callback that shows or hides this window.
  about_ = new AboutBox([this] { toggleVisible(); });
  progress_ = new ProgressWindow(this);

  // From here on each hub change reaches refreshPart. Each listed part is then drawn once, and
  // column -1 means the whole grid. Progress is not drawn here, so the progress window stays as
  // built.
  hub_.display.changed = [this](Display::Part p, int column) { refreshPart(static_cast<int>(p), column); };
  for (auto p : {Display::Part::Caption, Display::Part::Devices, Display::Part::Log, Display::Part::Grid,
                 Display::Part::SerialControls, Display::Part::ServiceEntries})
    refreshPart(static_cast<int>(p), -1);
}

MainWindow::~MainWindow() {
  // Cleared first, so a hub notification during or after destruction calls no handler on a dead
  // window.
  hub_.display.changed = nullptr;
  delete progress_;
}

void MainWindow::buildControls() {
  auto* central = new QWidget(this);
  auto* grid = new QGridLayout(central);

  // The row captions sit beside their rows wherever the layout puts the grid: they are
  // placed from the grid's own row positions (alignRowLabels).
  rowLabels_ = new QWidget(central);
  rowLabels_->setObjectName("pnlRowLabels");
  const char* names[] = {"Label1", "Label2", "Label3", "Label4", "Label5", "Label6", "Label7", "Label8", "Label9", "Label12"};
  const char* texts[] = {"cps a", "cps b", "ADC a", "ADC b", "ADC d", "Status", "Cycle", "Time", "SN", "Device #"};
  int labelWidth = 0;
  // Ten captions. The panel is as wide as the widest caption plus 4 pixels.
  for (int i = 0; i < 10; ++i) {
    auto* l = label(rowLabels_, names[i], texts[i]);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    labelWidth = std::max(labelWidth, l->sizeHint().width());
    rowCaptions_.push_back(l);
  }
  rowLabels_->setFixedWidth(labelWidth + 4);
  rowLabels_->installEventFilter(this);
  grid->addWidget(rowLabels_, 0, 0);

  // Seven columns to begin with; refreshPart sets the count to the number of columns in
  // Display::grid whenever the two differ.
  grid_ = new QTableWidget(Display::kGridRows, 7, central);
  grid_->setObjectName("grdResults");
  grid_->horizontalHeader()->hide();
  grid_->verticalHeader()->hide();
  grid_->horizontalHeader()->setDefaultSectionSize(100);
  // Rows keep a fixed 18 pixels, and a minimum of 1 lets that height hold whatever the style's
  // minimum is.
  grid_->verticalHeader()->setMinimumSectionSize(1);
  grid_->verticalHeader()->setDefaultSectionSize(18);
  grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // No vertical scrolling: fitGridHeight makes the widget tall enough to show every row.
  grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Resizes and moves of the grid refit its height and move the row captions with it
  // (eventFilter).
  grid_->installEventFilter(this);
  fitGridHeight();
  grid->addWidget(grid_, 0, 1, 1, 3, Qt::AlignTop);

  auto* refresh = button(central, "btnRefresh", "btnRefresh");
  refresh->setFixedSize(100, 40);
  connect(refresh, &QPushButton::clicked, this, [this] { hub_.reopenModuleWindows(); });
  grid->addWidget(refresh, 1, 0, Qt::AlignTop);

  auto* deviceBox = new QVBoxLayout;
  deviceBox->addWidget(label(central, "Label11", "Connected Device List"));
  devices_ = new QPlainTextEdit(central);
  devices_->setObjectName("memoDevices");
  devices_->setReadOnly(true);
  devices_->setFixedSize(285, 132);
  deviceBox->addWidget(devices_);
  grid->addLayout(deviceBox, 1, 1);

  log_ = new QPlainTextEdit(central);
  log_->setObjectName("Memo1");
  log_->setReadOnly(true);
  log_->setMinimumSize(274, 187);
  // QPlainTextEdit drops the oldest lines once Display::kLogLines is reached.
  log_->setMaximumBlockCount(static_cast<int>(Display::kLogLines));
  // The service panel logs bytes eight to a line, separated by tabs: a tab the width of
  // four figures keeps each line of them whole in the log's design width.
  log_->setTabStopDistance(log_->fontMetrics().horizontalAdvance(QStringLiteral("0000")));
  grid->addWidget(log_, 1, 2, 2, 2);

  // Service controls: each click takes the entries as they stand, then the hub acts.
  auto* service = new QGridLayout;
  // Wraps a button so that its click copies the entries into Display before the action runs;
  // otherwise the hub would act on stale text.
  auto forward = [this](QAbstractButton* b, auto action) {
    connect(b, &QAbstractButton::clicked, this, [this, action] {
      takeEntries();
      action();
    });
    return b;
  };
  auto* writeSn = forward(button(central, "btnWriteSN", "Write SN"), [this] { hub_.writeSerial(); });
  serialEntry_ = edit(central, "edtSN", "");
  devNum_ = new QComboBox(central);
  devNum_->setObjectName("cmbDevNum");
  devNum_->setEditable(true);
  devNum_->addItem("0");
  // These three are switched on or off together from Display::serialControlsEnabled.
  serialControls_ = {writeSn, serialEntry_, devNum_};
  service->addWidget(writeSn, 0, 0);
  service->addWidget(serialEntry_, 0, 1);
  service->addWidget(label(central, "Label10", "to device #"), 0, 2);
  service->addWidget(devNum_, 0, 3);

  using Command = Hub::ServiceCommand;
  auto command = [&](const char* name, const char* text, Command c) {
    return forward(button(central, name, text), [this, c] { hub_.sendServiceCommand(c); });
  };
  service->addWidget(forward(button(central, "Button1", "Bump"), [this] { hub_.sendBlocksToModules(); }), 1, 0);
  service->addWidget(forward(button(central, "Button2", "Refresh"), [this] { hub_.refreshRecord(); }), 1, 1);
  service->addWidget(forward(button(central, "btnGetMem", "Get 1 Mem"), [this] { hub_.readOnePage(); }), 1, 2);
  pageIndex_ = edit(central, "edtIdx", "0");
  service->addWidget(pageIndex_, 1, 3);
  service->addWidget(command("Button3", "btnBeep", Command::Beep), 2, 0);
  service->addWidget(command("Button4", "Clear", Command::ClearMemory), 2, 1);
  service->addWidget(command("Button5", "Reset Ptr", Command::ResetPointer), 2, 2);
  service->addWidget(button(central, "btnSeqFeat", "Seq Feat"), 2, 3);  // does nothing
  service->addWidget(command("btnTest", "Pulse a", Command::PulsesA), 3, 0);
  service->addWidget(command("Button6", "Pulse OFF", Command::PulsesOff), 3, 1);
  service->addWidget(command("Button7", "Pulse B", Command::PulsesB), 3, 2);
  auto* getAll = forward(button(central, "Button8", "Get All Mem"),
                         [this] { hub_.downloadMemory(0, Hub::kMemoryDumpFile); });
  // Built with its click handler but disabled, so it cannot be clicked.
  getAll->setEnabled(false);
  service->addWidget(getAll, 3, 3);

  // Present but not shown, as designed.
  frequency_ = edit(central, "edtFreq", "1000");
  auto* clicks = dropDown(central, "cmbClicks", {"Both", "Pancake", "Peanut", "Off"});
  // The click source goes out whenever an item is chosen, also the one already shown (the
  // instrument's own keys may have changed it since); a change made by a program sends it too.
  // A choice from the list changes the item first and then reports it chosen: it is sent once.
  auto sendClicks = [this](int item) {
    takeEntries();
    hub_.setClickSource(item);
  };
  // A choice from the list first fires currentIndexChanged, which sets clicksJustSent_ and sends.
  // Then activated sees the flag, clears it and sends nothing. Picking the item already shown
  // fires only activated, with the flag false, so it sends. A program's change fires only
  // currentIndexChanged, and the zero-time single shot clears the flag on the next pass of the
  // event loop, so a later activation is not swallowed.
  connect(clicks, &QComboBox::currentIndexChanged, this, [this, sendClicks](int item) {
    clicksJustSent_ = true;
    QTimer::singleShot(0, this, [this] { clicksJustSent_ = false; });
    sendClicks(item);
  });
  connect(clicks, &QComboBox::activated, this, [this, sendClicks](int item) {
    if (!std::exchange(clicksJustSent_, false)) sendClicks(item);
  });
  auto* volume = dropDown(central, "cmbVolume", {"Loud", "Medium", "Soft"});
  // Volume goes out only on a change of item: choosing the item already shown sends nothing.
  connect(volume, &QComboBox::currentIndexChanged, this, [this](int item) {
    takeEntries();
    hub_.setVolume(item);
  });
  QList<QWidget*> hidden = {forward(button(central, "btnPlayTone", "Play Freq"), [this] { hub_.playTone(); }),
                            frequency_,
                            forward(button(central, "btnUp", "^"), [this] { hub_.raiseTone(); }),
                            label(central, "Label13", "Clicks"),
                            clicks,
                            label(central, "Label14", "Volume"),
                            volume};
  // Four hidden widgets to a row, from row 4: the fifth (i = 4, the clicks box) lands at row 5,
  // column 0.
  for (int i = 0; i < hidden.size(); ++i) {
    service->addWidget(hidden[i], 4 + i / 4, i % 4);
    hidden[i]->setVisible(false);
  }
  grid->addLayout(service, 2, 0, 1, 2);
  grid->setRowStretch(3, 1);
  setCentralWidget(central);

  timer_ = new QTimer(this);
  timer_->setObjectName("Timer1");
  // Started in start(), not here, so no poll runs before the window is started.
  timer_->setInterval(10);
  connect(timer_, &QTimer::timeout, this, [this] { hub_.pollInstruments(); });
}

void MainWindow::buildMenus() {
  auto* file = menuBar()->addMenu("File");
  menuBar()->setObjectName("MainMenu1");
  auto* hide = file->addAction("Hide");
  hide->setObjectName("Hide1");
  connect(hide, &QAction::triggered, this, &QWidget::hide);
  auto* exit = file->addAction("Exit");
  exit->setObjectName("Exit2");
  connect(exit, &QAction::triggered, this, &MainWindow::exitProgram);

  trayMenu_ = new QMenu(this);
  trayMenu_->setObjectName("PopupMenu1");
  auto add = [&](const char* name, const char* text, auto slot) {
    auto* a = trayMenu_->addAction(QString::fromLatin1(text));
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  add("OpenAllWindows1", "Reopen All Windows", [this] { hub_.reopenModuleWindows(); });
  add("Show1", "Show...", [this] { toggleVisible(); })->setVisible(false);
  add("About1", "About...", [this] { about_->show(); });
  add("Exit1", "Exit Vantor USB", [this] { exitProgram(); });
  add("Bump1", "Bump", [this] { hub_.sendBlocksToModules(); })->setVisible(false);
  add("ShowAllLiveDevices1", "Show All Live Devices", [this] {
    // Opens module windows for the type code of the model registered under that program name.
    hub_.openModuleWindows(models::modelForProgram("Halden4")->typeCode);
  })->setVisible(false);

  tray_ = new QSystemTrayIcon(this);
  tray_->setObjectName("TrayIcon1");
  tray_->setIcon(QIcon(AboutBox::logo(64)));
  tray_->setToolTip("Korvane Vantor USB");
  tray_->setContextMenu(trayMenu_);
}

platform::Status MainWindow::start() {
  tray_->show();
  tray_->showMessage("Korvane", "Vantor USB is running.", QSystemTrayIcon::Information, 100);
  // The timer starts before the hub. Its ticks arrive only through the event loop.
  timer_->start();
  return hub_.start();
}

void MainWindow::toggleVisible() { setVisible(!isVisible()); }

void MainWindow::takeEntries() {
  Display& d = hub_.display;
  // Each entry is converted to CP1252 for the hub, which works on byte strings.
  d.devNumText = platform::toCp1252(devNum_->currentText());
  d.serialEntry = platform::toCp1252(serialEntry_->text());
  d.pageIndex = platform::toCp1252(pageIndex_->text());
  d.frequency = platform::toCp1252(frequency_->text());
}

void MainWindow::fitGridHeight() {
  // Every row shows, and the horizontal scroll bar, when the columns need one, goes below
  // the last row instead of over it. The height does not change the width, so this settles.
  const int frame = 2 * grid_->frameWidth();
  // A horizontal bar is expected when the columns together are wider than the inside of the frame.
  // For example, seven columns of 100 pixels (700) in a grid 502 wide with a 1-pixel frame (inner
  // width 500) need one.
  const bool bar = grid_->horizontalHeader()->length() > grid_->width() - frame;
  // Worked example: a 1-pixel frame (2), rows totalling 180 and no bar give a fixed height of 182.
  const int height =
      frame + grid_->verticalHeader()->length() + (bar ? grid_->horizontalScrollBar()->sizeHint().height() : 0);
  // Set only when the height differs, so the resize this causes refits to the same value and
  // stops.
  if (grid_->height() != height || grid_->minimumHeight() != height) grid_->setFixedHeight(height);
}

void MainWindow::alignRowLabels() {
  for (int r = 0; r < static_cast<int>(rowCaptions_.size()); ++r) {
    // The row's top is mapped from the grid's viewport to the central widget and from there into
    // the caption panel, so the caption follows the row wherever the layout puts the grid.
    const QPoint rowTop = grid_->viewport()->mapTo(centralWidget(), QPoint(0, grid_->rowViewportPosition(r)));
    const QPoint at = rowLabels_->mapFrom(centralWidget(), rowTop);
    rowCaptions_[static_cast<std::size_t>(r)]->setGeometry(0, at.y(), rowLabels_->width(), grid_->rowHeight(r));
  }
  // Keeps the caption panel at least as tall as the grid, so that no caption is cut off.
  rowLabels_->setMinimumHeight(grid_->height());
}

bool MainWindow::eventFilter(QObject* watched, QEvent* e) {
  const auto type = e->type();
  // Only grid changes refit the height, but moves of either widget realign the captions. The event
  // is always passed on.
  if ((watched == grid_ || watched == rowLabels_) && (type == QEvent::Resize || type == QEvent::Move)) {
    if (watched == grid_) fitGridHeight();
    alignRowLabels();
  }
  return QMainWindow::eventFilter(watched, e);
}

void MainWindow::exitProgram() {
  // exiting_ makes a second exit, such as the close event that follows the menu's Exit, do
  // nothing.
  if (exiting_) return;
  exiting_ = true;
  timer_->stop();
  tray_->hide();
  // The farewell runs while the event loop still exists; the hub's destructor then finds it done.
  hub_.farewell();
  QApplication::quit();
}

void MainWindow::closeEvent(QCloseEvent* e) {
  exitProgram();
  e->accept();
}

void MainWindow::refreshPart(int part, int column) {
  const Display& d = hub_.display;
  switch (static_cast<Display::Part>(part)) {
    case Display::Part::Caption:
      setWindowTitle(platform::fromCp1252(d.caption));
      break;
    case Display::Part::Devices: {
      QStringList lines;
      for (const auto& l : d.devices) lines << platform::fromCp1252(l);
      devices_->setPlainText(lines.join('\n'));
      devNum_->clear();
      for (const auto& i : d.devNumItems) devNum_->addItem(platform::fromCp1252(i));
      // Set after the list is refilled, because clear() also empties the editable text.
      devNum_->setCurrentText(platform::fromCp1252(d.devNumText));
      break;
    }
    case Display::Part::Log:
      // Each Log notification stands for one added line, so only the newest one is appended.
      if (!d.log.empty()) log_->appendPlainText(platform::fromCp1252(d.log.back()));
      break;
    case Display::Part::Grid: {
      // A change of column count can add or remove the horizontal scroll bar, so the height is
      // refit.
      if (grid_->columnCount() != static_cast<int>(d.grid.size())) {
        grid_->setColumnCount(static_cast<int>(d.grid.size()));
        fitGridHeight();
      }
      // Column -1 refreshes every column. Column 2 refreshes only column 2, and a column at or
      // past the grid's size refreshes nothing.
      const int first = column < 0 ? 0 : column;
      const int last = column < 0 ? static_cast<int>(d.grid.size()) - 1 : column;
      for (int c = first; c <= last && c < static_cast<int>(d.grid.size()); ++c)
        for (int r = 0; r < Display::kGridRows; ++r) {
          const QString text = platform::fromCp1252(d.grid[c][r]);
          auto* item = grid_->item(r, c);
          // Cells are created on first use. Text is set only when it differs, so unchanged cells
          // are not redrawn on every poll.
          if (!item) grid_->setItem(r, c, item = new QTableWidgetItem);
          if (item->text() != text) item->setText(text);
        }
      break;
    }
    case Display::Part::SerialControls:
      for (auto* w : serialControls_) w->setEnabled(d.serialControlsEnabled);
      break;
    case Display::Part::Progress:
      progress_->showProgress(d.progress.shown, d.progress.maximum, d.progress.position);
      break;
    case Display::Part::ServiceEntries:
      pageIndex_->setText(platform::fromCp1252(d.pageIndex));
      frequency_->setText(platform::fromCp1252(d.frequency));
      break;
  }
}

}  // namespace hub
