/*
 * Builds the module's main window: menus, a top panel holding the chart area, its controls row and
 * a lost-signal message over the chart, and a bottom panel holding either a gauge or a readout
 * area, the unit and averaging selectors, and the grid area. The areas are empty containers that
 * other objects fill. Signals from Module and MeterPanel push state into the widgets through
 * connectModule, showMeter and showSelectors, which block the widgets' own signals while copying.
 * setViewLayout shows one of three layouts and sizes the window from the profile's client size,
 * and closeEvent emits closing before the window closes.
 */
#include "modules/framework/ui/module_window.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "modules/framework/core/meter_panel.h"
#include "modules/framework/core/meter_range.h"
#include "modules/framework/core/module.h"
#include "modules/framework/ui/placement.h"
#include "platform/encoding.h"
#include "platform/widgets/meter120.h"

namespace modules::framework {
namespace {

// Fixed height of the scroll-controls row under the chart.
constexpr int kChartControlsHeight = 35;
// Width of the meter part of the bottom panel in both arrangements; the grid takes the rest of the
// row.
constexpr int kMeterPanelWidth = 376;
// The bottom panel: meter, its scale controls and the alarm beside the meter; or, without the
// meter, the readout over the selectors over the alarm controls.
constexpr int kGaugeBottomHeight = 218;
constexpr int kReadoutBottomHeight = 268;

QFont lostSignalFont() {
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(16);
  f.setBold(true);
  return f;
}

// Starts hidden; lostSignalChanged shows and hides both labels together.
QLabel* lostSignalLabel(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QLatin1String(name));
  label->setFont(lostSignalFont());
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, QColor(255, 0, 255));  // fuchsia
  label->setPalette(pal);
  label->setText(QString::fromLatin1(kLostSignalText));
  label->hide();
  return label;
}

}  // namespace

ModuleWindow::ModuleWindow(Module& module, MeterPanel& meter, QWidget* parent)
    : QMainWindow(parent), module_(module), meter_(meter) {
  // mid(1) drops the first character of the profile's window class name.
  setObjectName(QString::fromStdString(module.profile().windowClass).mid(1));  // "frmHalden4"
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(8);
  setFont(font);
  // Menus come first, so the view actions exist before setViewLayout checks one of them at the
  // end.
  buildMenus();
  auto* central = new QWidget(this);
  central->setObjectName(QStringLiteral("central"));
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildTopPanel(), 1);
  column->addWidget(buildBottomPanel(), 0);
  setCentralWidget(central);
  connectModule();
  showMeter();
  showSelectors();
  // Sets the flags and size for All; the window is not visible yet, so it stays hidden.
  setViewLayout(ViewLayout::All);
}

void ModuleWindow::buildMenus() {
  auto add = [this](QMenu* menu, const char* name, const char* text) {
    QAction* a = menu->addAction(QString::fromLatin1(text));
    a->setObjectName(QLatin1String(name));
    return a;
  };
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  file->setObjectName(QStringLiteral("File1"));
  QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
  view->setObjectName(QStringLiteral("View1"));
  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  help->setObjectName(QStringLiteral("Help1"));

  // Chart and grid files, preferences, About and help are placed by their own parts, which
  // enable their items.
  add(file, "SaveChart1", "Save Chart...")->setEnabled(false);
  add(file, "SaveGrid1", "Save Grid...")->setEnabled(false);
  file->addSeparator();
  // Exit closes the window, which goes through closeEvent and its closing signal like any other
  // close.
  connect(add(file, "Exit1", "Exit"), &QAction::triggered, this, &QWidget::close);

  // A QActionGroup is exclusive by default, so only one layout item is checked at a time.
  auto* group = new QActionGroup(this);
  const char* names[] = {"ViewAll1", "ViewChart1", "ViewMeter1"};
  const char* texts[] = {"All", "Chart", "Meter"};
  for (int i = 0; i < 3; ++i) {
    QAction* a = add(view, names[i], texts[i]);
    a->setCheckable(true);
    group->addAction(a);
    layoutActions_[i] = a;
    // The index is cast to ViewLayout, so these arrays must follow the enum's order All, Chart,
    // Meter; setViewLayout indexes layoutActions_ the same way.
    connect(a, &QAction::triggered, this, [this, i] { setViewLayout(static_cast<ViewLayout>(i)); });
  }
  view->addSeparator();
  add(view, "Preferences1", "Preferences...")->setEnabled(false);
  view->addSeparator();
  connect(add(view, "CalPanel1", "Cal Panel..."), &QAction::triggered, this, [this] {
    // Does nothing until the assembly has given the module a family part.
    if (ModelFamilyPart* part = module_.familyPart()) part->showPanel();
  });
  add(help, "About1", "About...")->setEnabled(false);
  add(help, "ShowHelp1", "Show Help...")->setEnabled(false);
}

QWidget* ModuleWindow::buildTopPanel() {
  topPanel_ = new QWidget;
  topPanel_->setObjectName(QStringLiteral("pnlTop"));
  auto* grid = new QGridLayout(topPanel_);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  chartArea_ = new QWidget(topPanel_);
  chartArea_->setObjectName(QStringLiteral("pnlChart"));
  chartArea_->setMinimumHeight(60);
  chartControls_ = new QWidget(topPanel_);
  chartControls_->setObjectName(QStringLiteral("pnlChartControls"));
  chartControls_->setFixedHeight(kChartControlsHeight);
  lblMessage_ = lostSignalLabel("lblMessage", topPanel_);
  lblMessage_->setAlignment(Qt::AlignRight | Qt::AlignTop);
  grid->addWidget(chartArea_, 0, 0);
  // Same cell as the chart area, so the message is drawn over the chart's top right corner instead
  // of taking space.
  grid->addWidget(lblMessage_, 0, 0, Qt::AlignRight | Qt::AlignTop);  // over the chart
  grid->addWidget(chartControls_, 1, 0);
  return topPanel_;
}

QWidget* ModuleWindow::buildBottomPanel() {
  bottomPanel_ = new QWidget;
  bottomPanel_->setObjectName(QStringLiteral("pnlBottom"));
  bottomPanel_->setFixedHeight(bottomHeight());
  auto* row = new QHBoxLayout(bottomPanel_);
  row->setContentsMargins(0, 1, 0, 1);
  row->setSpacing(0);

  meterPanel_ = new QWidget(bottomPanel_);
  meterPanel_->setObjectName(QStringLiteral("pnlMeter"));
  // Two pixels less than the panel, for the row's 1-pixel top and bottom margins.
  meterPanel_->setFixedSize(kMeterPanelWidth, bottomHeight() - 2);
  QWidget* p = meterPanel_;
  QPushButton* zero = nullptr;
  int selectorsTop = 0;
  // With the gauge: the meter, the alarm and model areas to its right, and the range controls
  // under it; the selectors then go at 190, below those controls.
  if (module_.profile().meterGauge) {
    meterGauge_ = placed(new platform::widgets::Meter120(p), "mMeter1", 0, 0, 252, 157);
    alarmArea_ = placed(new QWidget(p), "pnlAlarm", 256, 0, 120, 96);
    modelArea_ = placed(new QWidget(p), "pnlModel", 256, 98, 120, 60);  // before the label, which covers it
    lblMessage2_ = lostSignalLabel("lblMessage2", p);
    lblMessage2_->setGeometry(256, 98, 118, 60);

    chkAutoRange_ = placed(new QCheckBox(QStringLiteral("Auto Range"), p), "chkAutoRange", 4, 162, 88, 22);
    chkAutoRange_->setChecked(true);
    cmbRange_ = placed(new QComboBox(p), "cmbRange", 94, 162, 60, 22);
    // The five ranges in order; the chosen index goes to MeterPanel::selectRange.
    cmbRange_->addItems({QStringLiteral("x1"), QStringLiteral("x10"), QStringLiteral("x100"), QStringLiteral("x1K"),
                         QStringLiteral("x10K")});
    placed(new QLabel(QStringLiteral("Scale Max"), p), "lblScaleMax", 160, 162, 56, 22);
    edtScaleMax_ = placed(new QLineEdit(p), "edtScaleMax", 216, 162, 60, 22);
    // Key presses here are vetted by this window's eventFilter.
    edtScaleMax_->installEventFilter(this);
    zero = placed(new QPushButton(QStringLiteral("Zero"), p), "btnZeroMeter", 296, 160, 72, 26);
    selectorsTop = 190;
    connect(chkAutoRange_, &QCheckBox::toggled, &meter_, &MeterPanel::setAutoRange);
    connect(cmbRange_, &QComboBox::currentIndexChanged, &meter_, &MeterPanel::selectRange);
    connect(edtScaleMax_, &QLineEdit::textChanged, &meter_, &MeterPanel::setScaleMax);
  } else {
    // Without the gauge the model area fills the top, with the selectors and Zero below it, then
    // the alarm area with the message beside it.
    modelArea_ = placed(new QWidget(p), "pnlModel", 0, 0, kMeterPanelWidth, 136);
    selectorsTop = 140;
    zero = placed(new QPushButton(QStringLiteral("Zero"), p), "btnZeroMeter", 296, selectorsTop - 2, 72, 26);
    alarmArea_ = placed(new QWidget(p), "pnlAlarm", 4, 168, 120, 96);
    lblMessage2_ = lostSignalLabel("lblMessage2", p);
    lblMessage2_->setGeometry(136, 168, 232, 60);
  }
  lblMessage2_->setWordWrap(true);

  placed(new QLabel(QStringLiteral("Units"), p), "lblUnits", 4, selectorsTop, 32, 22);
  cmbUnits_ = placed(new QComboBox(p), "cmbUnits", 38, selectorsTop, 76, 22);
  for (int u = 0; u < kUnitCount; ++u) cmbUnits_->addItem(unitLabel(u));
  placed(new QLabel(QStringLiteral("Averaging time"), p), "lblAveragingTime", 124, selectorsTop, 84, 22);
  cmbAveragingTime_ = placed(new QComboBox(p), "cmbAveragingTime", 210, selectorsTop, 56, 22);
  // Entries 1 to CountRing::kSize, so the index passed to setAveragingIndex is one less than the
  // number shown.
  for (int s = 1; s <= CountRing::kSize; ++s) cmbAveragingTime_->addItem(QString::number(s));

  // The count of every message (or the family's text in its place), never shown.
  edtTemp_ = placed(new QLineEdit(p), "edtTemp", 296, selectorsTop, 72, 22);
  edtTemp_->hide();

  connect(zero, &QPushButton::clicked, &module_, &Module::zeroMeter);
  connect(cmbUnits_, &QComboBox::currentIndexChanged, &module_, &Module::setDisplayUnit);
  connect(cmbAveragingTime_, &QComboBox::currentIndexChanged, &module_, &Module::setAveragingIndex);

  // Left empty for GridView; it takes all the width beside the meter panel.
  gridArea_ = new QWidget(bottomPanel_);
  gridArea_->setObjectName(QStringLiteral("pnlGrid"));
  row->addWidget(meterPanel_, 0, Qt::AlignTop);
  row->addWidget(gridArea_, 1);
  return bottomPanel_;
}

void ModuleWindow::connectModule() {
  connect(&module_, &Module::lostSignalChanged, this, [this](bool lost) {
    lblMessage_->setVisible(lost);
    lblMessage2_->setVisible(lost);
  });
  connect(&module_, &Module::countTextChanged, edtTemp_, &QLineEdit::setText);
  // The application title ("Hal4 #77") goes where desktops show a short name of their own:
  // the window's icon text. Qt would append an application display name to every caption
  // on X11, and the hub finds this window by its caption, so none is set.
  connect(&module_, &Module::applicationTitleChanged, this, &QWidget::setWindowIconText);
  connect(&module_, &Module::selectorsChanged, this, &ModuleWindow::showSelectors);
  if (meterGauge_) connect(&meter_, &MeterPanel::changed, this, &ModuleWindow::showMeter);
}

void ModuleWindow::showMeter() {
  if (!meterGauge_) return;
  const MeterFace& f = meter_.face();
  meterGauge_->setScale(f.valueFrom, f.valueTo);
  meterGauge_->setValue(f.value);
  meterGauge_->setText(f.text);
  // The gauge's inner bevel turns red while the alarm is indicated.
  meterGauge_->setInnerBevelColour(f.alarm ? QColor(255, 0, 0) : QColor(255, 251, 240));
  // Blocked so that copying MeterPanel's state does not call its setters back.
  const QSignalBlocker b1(chkAutoRange_), b2(cmbRange_), b3(edtScaleMax_);
  chkAutoRange_->setChecked(meter_.autoRange());
  cmbRange_->setCurrentIndex(meter_.rangeIndex());
  if (edtScaleMax_->text() != meter_.scaleMaxText()) edtScaleMax_->setText(meter_.scaleMaxText());
  // Range and scale max can be edited only with auto range off.
  cmbRange_->setEnabled(!meter_.autoRange());
  edtScaleMax_->setEnabled(!meter_.autoRange());
}

void ModuleWindow::showSelectors() {
  // Blocked so that showing the module's choice does not call setDisplayUnit or setAveragingIndex
  // again.
  const QSignalBlocker b1(cmbUnits_), b2(cmbAveragingTime_);
  cmbUnits_->setCurrentIndex(module_.displayUnit());
  cmbAveragingTime_->setCurrentIndex(module_.averagingIndex());
}

bool ModuleWindow::eventFilter(QObject* watched, QEvent* event) {
  // Only the scale-max edit is filtered; the null check covers the readout arrangement, where that
  // edit does not exist.
  if (edtScaleMax_ && watched == edtScaleMax_ && event->type() == QEvent::KeyPress) {
    // Character keys only; editing keys and control chords (which carry no printable
    // character) go through as they do in any edit.
    const QString typed = static_cast<QKeyEvent*>(event)->text();
    // Backspace is included explicitly because it is not printable; the key is swallowed when
    // acceptsScaleMaxKey refuses it for the current text.
    if (typed.size() == 1 && (typed[0] == QLatin1Char('\b') || typed[0].isPrint()))
      return !acceptsScaleMaxKey(edtScaleMax_->text(), typed[0]);
  }
  return QMainWindow::eventFilter(watched, event);
}

// The caption arrives as Windows-1252 bytes and is converted for the title bar.
void ModuleWindow::setCaption(const std::string& caption) { setWindowTitle(platform::fromCp1252(caption)); }

void ModuleWindow::setClientSize(QSize size) {
  // The menu bar sits above the client area, also while the window is hidden between layouts.
  const int menu = menuBar()->isNativeMenuBar() ? 0 : menuBar()->sizeHint().height();
  resize(size.width(), size.height() + menu);
}

// Used for the panel's height, for the height the Chart layout drops and for the Meter layout's
// size.
int ModuleWindow::bottomHeight() const {
  return module_.profile().meterGauge ? kGaugeBottomHeight : kReadoutBottomHeight;
}

void ModuleWindow::setViewLayout(ViewLayout layout) {
  const Profile& profile = module_.profile();
  layout_ = layout;
  layoutActions_[static_cast<int>(layout)]->setChecked(true);
  // Remembered because changing the flags hides the window; it is shown again at the end.
  const bool wasVisible = isVisible();
  const Qt::WindowFlags sizeable = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
  const Qt::WindowFlags fixed = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  // The Meter layout has no minimize or maximize buttons: CustomizeWindowHint with no min/max
  // hints.
  const Qt::WindowFlags flags = layout == ViewLayout::Meter ? fixed : sizeable;
  if (windowFlags() != flags) setWindowFlags(flags);  // hides the window

  topPanel_->setVisible(layout != ViewLayout::Meter);
  bottomPanel_->setVisible(layout != ViewLayout::Chart);
  gridArea_->setVisible(layout != ViewLayout::Meter);
  // The limits are reset first, because an earlier Meter layout fixed the size and would keep any
  // other layout from resizing.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  switch (layout) {
    case ViewLayout::All:
      setClientSize({profile.clientWidth, profile.clientHeight});
      break;
    case ViewLayout::Chart:
      // The bottom panel is hidden, so its height comes off: a 600 by 500 client with the gauge
      // becomes 600 by 282.
      setClientSize({profile.clientWidth, profile.clientHeight - bottomHeight()});
      break;
    case ViewLayout::Meter: {
      const QSize client(meterPanel_->width(), bottomHeight());
      setClientSize(client);
      // Fixes the whole window, menu bar included, at the size setClientSize gave.
      setFixedSize(size());
      break;
    }
  }
  if (wasVisible) show();
}

void ModuleWindow::closeEvent(QCloseEvent* event) {
  // closing is emitted while every widget still exists, so handlers such as the preference save
  // read live state; the close is always accepted.
  emit closing();
  event->accept();
}

}  // namespace modules::framework
