/*
 * Builds the settings panel dialog as a fixed-size form of absolutely placed controls and keeps it
 * in step with a SettingsPanel. Each builder pairs a control with two bindings. One is a handler
 * that writes the user's change into panel_.edits() or calls a panel method; the other is a show
 * function registered with whenShown. showFields runs every show function against panel_.fields()
 * with showing_ set, so values pushed into controls are not written back as edits. The panel
 * drives the dialog through its signals, and the dialog's buttons and the serial number's key
 * chord call back into it.
 */
#include "modules/datalog/ui/settings_panel_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include "modules/framework/ui/placement.h"

namespace modules::datalog {
namespace {

using framework::placed;

// The day before the first date the block holds: the date edit shows it as "(not set)".
const QDate kUnsetDate(1999, 12, 31);
// The date edit's upper bound; kUnsetDate is the lower bound, so the user cannot pick a date
// before it.
const QDate kLastDate(2255, 12, 31);

// Column x positions. fieldLabel uses kMiddle to decide which column a label belongs to.
constexpr int kLeft = 6;     // identity and calibration
constexpr int kMiddle = 150;  // pulse generator, its controls 8 further in
constexpr int kRight = 290;  // operating settings
constexpr int kEditHeight = 21;

// A read-only edit takes the palette's button colour as its background, so it looks disabled; an
// editable one is white.
void setReadOnlyLook(QLineEdit* edit, bool readOnly) {
  edit->setReadOnly(readOnly);
  QPalette pal = edit->palette();
  pal.setColor(QPalette::Base, readOnly ? pal.color(QPalette::Button) : QColor(Qt::white));
  edit->setPalette(pal);
}

// Without moving the cursor of an edit the user is typing in.
void setText(QLineEdit* edit, const QString& text) {
  // Returning when the text is unchanged keeps the cursor and any selection. Otherwise the cursor
  // returns to its old place, cut to the new length: a cursor at 8 in a text refilled with 5
  // characters ends at 5.
  if (edit->text() == text) return;
  const int cursor = edit->cursorPosition();
  edit->setText(text);
  edit->setCursorPosition(std::min(cursor, static_cast<int>(text.size())));
}

// A label sized to its text at the given position in the given parent.
QLabel* label(const QString& text, QWidget* parent, int x, int y) {
  auto* l = new QLabel(text, parent);
  l->move(x, y);
  l->adjustSize();
  return l;
}

// A field's label, standing on its edit at `editY`. Where the font is wider than the design's
// and the text would pass its column's right edge (the pulse generator's controls, or the
// window's edge), it wraps, growing upward into the space above.
QLabel* fieldLabel(const QString& text, QWidget* window, int x, int editY) {
  auto* l = label(text, window, x, editY);
  // Labels left of the middle column may reach kMiddle + 6: from kLeft that is 150 pixels. Others
  // may reach the window's width less 2: from kRight in the 434-wide full form that is 142. This
  // reads width(), so the form's size must be set before any field is built.
  const int room = (x < kMiddle ? kMiddle + 6 : window->width() - 2) - x;
  if (l->width() > room) {
    l->setWordWrap(true);
    // Wrapped to the room, the label takes the height its text needs at that width, which may span
    // several lines.
    l->resize(room, l->heightForWidth(room));
  }
  // Moving the label up by its own height puts its bottom on the edit's top, whether it wrapped or
  // not.
  l->move(x, editY - l->height());
  return l;
}

}  // namespace

// The dialog's parent is the main window; the title-bar hint flags leave only a title and a close
// button.
SettingsPanelDialog::SettingsPanelDialog(SettingsPanel& panel, QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      panel_(panel),
      mainWindow_(mainWindow) {
  setObjectName(QString::fromStdString(panel.variant().panelClass).mid(1));  // the class without its T
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(11);
  setFont(f);

  // The variant's layout alone decides which form is built. Both forms create btnClose_ through
  // buildButtons, which the connections below rely on.
  if (panel.variant().layout == Layout::ByteFlags)
    buildByteFlagsForm();
  else
    buildFullForm();
  // QDialog makes push buttons auto-default, so Enter in an edit would click one. Turning that off
  // on every button, once both forms are built, keeps Enter from pressing any of them.
  for (auto* b : findChildren<QPushButton*>()) b->setAutoDefault(false);

  // Close does not hide the dialog itself; the panel decides, and sends hideRequested if the
  // dialog should go.
  connect(btnClose_, &QPushButton::clicked, &panel_, &SettingsPanel::close);
  // The title bar's close button and Escape act as "Close".
  connect(this, &QDialog::rejected, &panel_, &SettingsPanel::close);
  // Whenever the panel's fields change, every control is refilled from them.
  connect(&panel_, &SettingsPanel::fieldsChanged, this, &SettingsPanelDialog::showFields);
  connect(&panel_, &SettingsPanel::closeFocusRequested, this, [this] { btnClose_->setFocus(); });
  // The dialog is centred on the main window each time it is shown, then raised and activated so
  // it comes to the front with focus.
  connect(&panel_, &SettingsPanel::showRequested, this, [this] {
    centreOnMainWindow();
    show();
    raise();
    activateWindow();
  });
  connect(&panel_, &SettingsPanel::hideRequested, this, &QWidget::hide);
  // The first fill runs after every builder has registered its show functions, so every control
  // starts with the panel's values.
  showFields();
}

// The size is set first because fieldLabel and buildButtons read width().
void SettingsPanelDialog::buildFullForm() {
  setFixedSize(434, 551);
  buildCalibrationColumn();
  buildPulseGenerator(kMiddle, 8);
  buildOperatingColumn();
  buildButtons(512);
}

// The serial number field is shared by both forms. Its event filter watches for the service-mode
// chord.
void SettingsPanelDialog::buildSerialNumber(int x, int y) {
  edtSN_ = textField(QStringLiteral("Serial Number"), "edtSN", x, y, &Fields::serial);
  edtSN_->installEventFilter(this);
  // The serial number looks and acts editable only in service mode.
  whenShown([this](const Fields& f) { setReadOnlyLook(edtSN_, !f.serviceMode); });
}

void SettingsPanelDialog::buildCalibrationColumn() {
  buildSerialNumber(kLeft, 8);
  auto* chkUpdateCalDate = placed(new QCheckBox(QStringLiteral("Edit Calibration Values"), this),
                                  QStringLiteral("chkUpdateCalDate"), kLeft, 52, 146, 17);
  // clicked, unlike toggled, fires only for the user, so the show function's setChecked never
  // reaches setCalibrationEditing.
  connect(chkUpdateCalDate, &QCheckBox::clicked, &panel_, &SettingsPanel::setCalibrationEditing);
  whenShown([chkUpdateCalDate](const Fields& f) { chkUpdateCalDate->setChecked(f.editCalibration); });

  label(QStringLiteral("Calibration Date"), this, kLeft, 76);
  auto* dtpCalDate = placed(new QDateEdit(this), QStringLiteral("dtpCalDate"), kLeft, 92, 120, kEditHeight);
  dtpCalDate->setDisplayFormat(QStringLiteral("MMM dd, yyyy"));
  dtpCalDate->setDateRange(kUnsetDate, kLastDate);
  dtpCalDate->setSpecialValueText(QStringLiteral("(not set)"));
  dtpCalDate->setCalendarPopup(true);
  // dateChanged also fires from setDate in a show function, so showing_ is checked. Picking the
  // "(not set)" date stores no date at all.
  connect(dtpCalDate, &QDateEdit::dateChanged, this, [this](QDate d) {
    if (!showing_) panel_.edits().calibrationDate = d == kUnsetDate ? std::nullopt : std::optional<QDate>(d);
  });
  // A missing calibration date shows as kUnsetDate, which the edit displays as "(not set)".
  whenShown([dtpCalDate](const Fields& f) { dtpCalDate->setDate(f.calibrationDate.value_or(kUnsetDate)); });
  enableWithCalibration(dtpCalDate);

  // The dead time and sensitivity follow calibration editing here; the byte-flags form leaves them
  // always enabled.
  enableWithCalibration(textField(QStringLiteral("DeadTime (sec)"), "edtDeadTime", kLeft, 119, &Fields::deadTime));
  enableWithCalibration(numberField(QStringLiteral("Sensitivity (cpm per mR/h)"), "numSensitivity", kLeft, 162,
                                    kSensitivityRange, &Fields::sensitivity));
  buildIsotopes(205);
}

// The applied isotope list, one efficiency per isotope, and the named isotope, all placed in one
// frame below the calibration values.
void SettingsPanelDialog::buildIsotopes(int top) {
  const Variant& v = panel_.variant();
  // The isotope controls sit on a frame of their own, which a model without them hides as a
  // whole; their edits are then never enabled either.
  auto* box = placed(new QWidget(this), QStringLiteral("pnlIsotopes"), 0, top, 150, 300);
  // Hiding the frame hides every control inside it, so one call covers the whole group.
  box->setVisible(v.isotopeControls);
  label(QStringLiteral("Applied Isotope"), box, kLeft, 0);
  auto* cmbAppliedIsotope =
      placed(new QComboBox(box), QStringLiteral("cmbAppliedIsotope"), kLeft, 16, 130, kEditHeight);
  connect(cmbAppliedIsotope, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!showing_) panel_.edits().isotope = i;
  });
  whenShown([cmbAppliedIsotope](const Fields& f) {
    // Extra items are removed from the end, the rest are renamed in place, and any new ones are
    // appended. Clearing and refilling would reset the current index. The index from the fields is
    // then applied.
    while (cmbAppliedIsotope->count() > f.isotopeEntries.size())
      cmbAppliedIsotope->removeItem(cmbAppliedIsotope->count() - 1);
    for (int i = 0; i < f.isotopeEntries.size(); ++i) {
      if (i < cmbAppliedIsotope->count())
        cmbAppliedIsotope->setItemText(i, f.isotopeEntries[i]);  // the selection stays
      else
        cmbAppliedIsotope->addItem(f.isotopeEntries[i]);
    }
    cmbAppliedIsotope->setCurrentIndex(f.isotope);
  });
  label(QStringLiteral("Efficiencies (c/d)"), box, kLeft, 46);

  // Builds one efficiency spin box bound to the given slot of the efficiencies. The lambda
  // captures v by reference, so it is only called within this function.
  auto efficiencyEdit = [this, &v](QWidget* parent, const char* name, Efficiency at, int x, int y, int width) {
    auto* spin = placed(new QDoubleSpinBox(parent), QString::fromLatin1(name), x, y, width, kEditHeight);
    spin->setDecimals(4);
    spin->setSingleStep(0.001);
    spin->setRange(kEfficiencyRange.min, kEfficiencyRange.max);
    connect(spin, &QDoubleSpinBox::valueChanged, this, [this, at](double e) {
      if (!showing_) panel_.edits().efficiencies[at] = e;
    });
    whenShown([spin, at](const Fields& f) {
      if (spin->value() != f.efficiencies[at]) spin->setValue(f.efficiencies[at]);
    });
    spin->setEnabled(false);  // until calibration editing, which a model without isotopes leaves them out of
    // Without isotope controls, no show function ever enables the spin box, so it stays disabled
    // as set above.
    if (v.isotopeControls) enableWithCalibration(spin);
  };
  struct Row {
    const char* text;
    const char* name;
    Efficiency at;
  };
  // Seven rows from y = 64, 24 apart: the last row sits at 208 and y ends at 232, so the named
  // isotope frame starts at 236.
  constexpr std::array<Row, 7> rows = {{
      {"C-14", "numC14", kC14},
      {"S-35", "numS35", kS35},
      {"Cs-137", "numCs137", kCs137},
      {"P-32", "numP32", kP32},
      {"Sr/Y-90", "numSrY90", kSrY90},
      {"I-131", "numI131", kI131},
      {"Alpha", "numAlpha", kAlpha},
  }};
  int y = 64;
  for (const Row& row : rows) {
    label(QString::fromLatin1(row.text), box, kLeft + 4, y + 3);
    efficiencyEdit(box, row.name, row.at, kLeft + 58, y, 72);
    y += 24;
  }

  // The named isotope's efficiency spin box is built in every variant; only its label, tick box
  // and name edit depend on namedIsotope.
  auto* named = placed(new QWidget(box), QStringLiteral("pnlNamedIsotope"), 0, y + 4, 150, 44);
  efficiencyEdit(named, "numCo60", kNamedIsotope, kLeft + 78, 18, 62);
  if (!v.namedIsotope) return;
  label(QStringLiteral("Named Isotope"), named, kLeft, 0);
  auto* chkEditName = placed(new QCheckBox(named), QStringLiteral("chkEditName"), kLeft, 20, 16, 17);
  auto* edtName = placed(new QLineEdit(named), QStringLiteral("edtName"), kLeft + 18, 18, 56, kEditHeight);
  // The edit refuses text longer than kNameMax characters.
  edtName->setMaxLength(static_cast<int>(kNameMax));
  // clicked and textEdited fire only for the user, so these need no showing_ check. The panel
  // decides whether the name may be edited and what it becomes.
  connect(chkEditName, &QCheckBox::clicked, &panel_, &SettingsPanel::setNameEditing);
  connect(edtName, &QLineEdit::textEdited, &panel_, &SettingsPanel::setName);
  whenShown([chkEditName, edtName](const Fields& f) {
    chkEditName->setChecked(f.nameEditable);
    setText(edtName, f.name);
    setReadOnlyLook(edtName, !f.nameEditable);
  });
  enableWithCalibration(chkEditName);
}

// The pulse generator frame, shown only in service mode, with its rate choices, the averaging
// button and the expected values.
void SettingsPanelDialog::buildPulseGenerator(int x, int top) {
  auto* pnlPulseGen = placed(new QWidget(this), QStringLiteral("pnlPulseGen"), x, top, 136, 268);
  label(QStringLiteral("Pulse Generator"), pnlPulseGen, 8, 0);
  constexpr std::array<std::pair<const char*, const char*>, kPulseCount> texts = {{
      {"Off", "rdoOff"},
      {"600 cpm/10 Hz", "rdo600cpm"},
      {"6000 cpm/100 Hz", "rdo6000cpm"},
      {"60,000 cpm /1KHz", "rdo60000cpm"},
      {"120,000 cpm/2 KHz", "RadioButton3"},
  }};
  // The pulses and expected arrays are copied by value into the show lambda below, so it keeps the
  // pointers after this function returns.
  std::array<QRadioButton*, kPulseCount> pulses{};
  int y = 18;
  for (int i = 0; i < kPulseCount; ++i) {
    pulses[i] = placed(new QRadioButton(QString::fromLatin1(texts[i].first), pnlPulseGen),
                       QString::fromLatin1(texts[i].second), 8, y, i == 0 ? 50 : 128, 18);
    // A click passes the button's index to the panel, which records the chosen rate.
    connect(pulses[i], &QRadioButton::clicked, &panel_, [this, i] { panel_.choosePulse(i); });
    y += 22;
  }
  auto* btnCalUnits =
      placed(new QPushButton(QStringLiteral("1 sec..."), pnlPulseGen), QStringLiteral("btnCalUnits"), 66, 17, 56, 20);
  connect(btnCalUnits, &QPushButton::clicked, &panel_, &SettingsPanel::chooseOneSecondAveraging);

  label(QStringLiteral("Expected Values:"), pnlPulseGen, 8, y + 4);
  // After five rows, y is 18 + 5 × 22 = 128. The label goes at 132, and the four expected-value
  // edits start at 150.
  y += 22;
  constexpr std::array<const char*, 4> expectedNames = {"edtExpectedCPM", "edtExpectedCPS", "edtExpectedmrh",
                                                        "edtExpectedusvh"};
  std::array<QLineEdit*, 4> expected{};  // in the order of their names
  for (std::size_t i = 0; i < expected.size(); ++i) {
    expected[i] = placed(new QLineEdit(pnlPulseGen), QString::fromLatin1(expectedNames[i]), 8, y, 118, kEditHeight);
    expected[i]->setReadOnly(true);
    y += 24;
  }
  auto* btnRefresh =
      placed(new QPushButton(QStringLiteral("Refresh"), pnlPulseGen), QStringLiteral("btnRefresh"), 8, y + 2, 75, 24);
  btnRefresh->setVisible(panel_.variant().panelRefreshButton);
  connect(btnRefresh, &QPushButton::clicked, &panel_, &SettingsPanel::refresh);
  // Without the Refresh button, the frame ends just below the last expected-value edit: 150 + 4 ×
  // 24 = 246.
  if (!panel_.variant().panelRefreshButton) pnlPulseGen->resize(136, y);

  whenShown([pnlPulseGen, pulses, expected](const Fields& f) {
    pnlPulseGen->setVisible(f.serviceMode);
    // f.pulse must be an index from 0 to kPulseCount − 1. The buttons share a parent, so checking
    // one unchecks the others.
    pulses[static_cast<std::size_t>(f.pulse)]->setChecked(true);
    expected[0]->setText(f.expectedCpm);
    expected[1]->setText(f.expectedCps);
    expected[2]->setText(f.expectedMRh);
    expected[3]->setText(f.expectedUSvh);
  });
}

// Alarm, preset time, logging, display mode, contrast and sound settings, down the full form's
// right column.
void SettingsPanelDialog::buildOperatingColumn() {
  numberField(QStringLiteral("Alarm cpm"), "numAlarmCPM", kRight, 8, kAlarmRange, &Fields::alarmLevel);
  tickBox(QStringLiteral("Alarm Enabled"), "chkAlarmEnabled", kRight, 50, &Fields::alarmEnabled);
  numberField(QStringLiteral("Preset Counting Time (sec)"), "numPresetSec", kRight, 82, kPresetRange,
              &Fields::presetTime);
  buildLoggingSettings(kRight, 126);
  // Under "Use Datalogging".
  auto* lblBufferFull = placed(new QLabel(QStringLiteral("(Buffer Full)"), this), QStringLiteral("lblBufferFull"),
                               kRight + 18, 143, 100, 15);
  whenShown([lblBufferFull](const Fields& f) { lblBufferFull->setVisible(f.bufferFull); });

  label(QStringLiteral("Display Mode"), this, kRight, 304);
  auto* cmbDisplayMode = placed(new QComboBox(this), QStringLiteral("cmbDisplayMode"), kRight, 320, 110, kEditHeight);
  // The item order is the index stored in displayMode, so reordering these items changes what each
  // stored value means.
  cmbDisplayMode->addItems({QStringLiteral("cpm/dpm"), QStringLiteral("uR/h"), QStringLiteral("mR/h"),
                            QStringLiteral("cps/Bq"), QStringLiteral("uSv/h"), QStringLiteral("counts")});
  connect(cmbDisplayMode, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!showing_) panel_.edits().displayMode = i;
  });
  whenShown([cmbDisplayMode](const Fields& f) { cmbDisplayMode->setCurrentIndex(f.displayMode); });

  auto* lblContrast = placed(new QLabel(this), QStringLiteral("lblContrast"), kRight, 350, 130, 15);
  whenShown([lblContrast](const Fields& f) { lblContrast->setText(f.contrastLabel); });
  // The full form's bar has a tick every 4 steps, with "Lighter" at the left end.
  buildContrastBar(kRight, 366, 130, 4, QStringLiteral("Lighter"), QStringLiteral("Darker"));

  tickBox(QStringLiteral("Auto Averaging"), "chkAutoAveraging", kRight, 418, &Fields::autoAveraging);
  tickBox(QStringLiteral("Clicks Enabled"), "chkClicksEnabled", kRight, 440, &Fields::clicksEnabled);
  tickBox(QStringLiteral("Quiet Mode"), "chkQuietMode", kRight, 462, &Fields::quietMode);
}

// The byte-flags instrument's panel: no calibration date, display mode or isotopes, the
// calibration values always editable, and its own unit system.
void SettingsPanelDialog::buildByteFlagsForm() {
  // The size comes first here too, because fieldLabel and buildButtons read width().
  setFixedSize(404, 405);
  buildSerialNumber(kLeft, 8);
  textField(QStringLiteral("DeadTime (sec)"), "edtDeadTime", kLeft, 52, &Fields::deadTime);
  numberField(QStringLiteral("Sensitivity (cpm per mR/h)"), "numSensitivity", kLeft, 96, kSensitivityRange,
              &Fields::sensitivity);
  numberField(QStringLiteral("Alarm cpm"), "numAlarmCPM", kLeft, 140, kAlarmRange, &Fields::alarmLevel);
  numberField(QStringLiteral("Preset Counting Time"), "numPresetMins", kLeft, 184, kPresetRange, &Fields::presetTime);

  buildPulseGenerator(kMiddle, 8);

  constexpr int right = 288;
  buildLoggingSettings(right, 8);
  label(QStringLiteral("Contrast"), this, right, 186);
  // Here the bar ticks at every step, and its ends are labelled the other way round from the full
  // form's.
  buildContrastBar(right, 202, 108, 1, QStringLiteral("Darker"), QStringLiteral("Lighter"));
  tickBox(QStringLiteral("Auto Averaging"), "chkAutoAveraging", right, 252, &Fields::autoAveraging);

  auto* units = placed(new QGroupBox(QStringLiteral("Units"), this), QStringLiteral("grpUnits"), kLeft, 284, 392, 48);
  auto* rdoAmerican = placed(new QRadioButton(QStringLiteral("American (mR/h, cpm, dpm)"), units),
                             QStringLiteral("rdoAmerican"), 10, 20, 180, 18);
  auto* rdoMetric = placed(new QRadioButton(QStringLiteral("Metric (uSv/h, cps, Bq)"), units),
                           QStringLiteral("rdoMetric"), 200, 20, 180, 18);
  // Only the American button is connected. Choosing Metric unchecks American, whose toggled(false)
  // stores american = false.
  connect(rdoAmerican, &QRadioButton::toggled, this, [this](bool on) {
    if (!showing_) panel_.edits().american = on;
  });
  // Checking one of the two auto-exclusive buttons unchecks the other.
  whenShown([rdoAmerican, rdoMetric](const Fields& f) { (f.american ? rdoAmerican : rdoMetric)->setChecked(true); });

  buildButtons(366);
}

// A contrast slider over the panel's contrast range, with small end labels under its two ends.
void SettingsPanelDialog::buildContrastBar(int x, int y, int width, int tickEvery, const QString& leftEnd,
                                           const QString& rightEnd) {
  auto* trkContrast = placed(new QSlider(Qt::Horizontal, this), QStringLiteral("trkContrast"), x, y, width, 28);
  const PanelRange range = panel_.contrastRange();
  trkContrast->setRange(static_cast<int>(range.min), static_cast<int>(range.max));
  trkContrast->setTickPosition(QSlider::TicksBelow);
  trkContrast->setTickInterval(tickEvery);
  trkContrast->setPageStep(tickEvery);
  connect(trkContrast, &QSlider::valueChanged, this, [this](int v) {
    if (showing_) return;
    // With contrastFollowsBar, each move goes to the panel at once, which updates the "Contrast:
    // n" label as the bar moves.
    if (panel_.variant().contrastFollowsBar)
      panel_.setContrast(v);
    else
      panel_.edits().contrast = v;  // any label follows at the next load
  });
  whenShown([trkContrast](const Fields& f) { trkContrast->setValue(f.contrast); });

  QFont small = font();
  small.setPixelSize(9);
  auto* left = label(leftEnd, this, x, y + 28);
  auto* right = label(rightEnd, this, x, y + 28);
  for (QLabel* l : {left, right}) {
    l->setFont(small);
    l->adjustSize();
  }
  // Both end labels get the small font and are resized before the right one is aligned to the
  // bar's right end, so the width used is the width in the small font.
  right->move(x + width - right->width(), y + 28);
}

// Logging controls stacked from top: the tick box, the interval, the circular buffer, Clear Memory
// and the backlight time.
void SettingsPanelDialog::buildLoggingSettings(int x, int top) {
  tickBox(QStringLiteral("Use Datalogging"), "chkDatalogging", x, top, &Fields::datalogging);
  numberField(QStringLiteral("Datalogging Interval (min)"), "numDataloggingInterval", x, top + 36, kIntervalRange,
              &Fields::loggingInterval);
  tickBox(QStringLiteral("Circular Buffer"), "chkCircular", x, top + 79, &Fields::circularBuffer);
  auto* btnClear =
      placed(new QPushButton(QStringLiteral("Clear Memory"), this), QStringLiteral("btnClear"), x, top + 100, 95, 25);
  connect(btnClear, &QPushButton::clicked, &panel_, &SettingsPanel::clearMemory);
  numberField(QStringLiteral("Backlight On Time"), "numLCDOnTime", x, top + 134, kBacklightRange, &Fields::backlight);
}

void SettingsPanelDialog::buildButtons(int y) {
  // The two 95-wide buttons with a 7-pixel gap take 197 pixels and are centred: in the 434-wide
  // full form they start at x = 118.
  const int x = (width() - 197) / 2;
  auto* btnUpdate =
      placed(new QPushButton(QStringLiteral("Update Settings"), this), QStringLiteral("btnUpdate"), x, y, 95, 27);
  btnClose_ = placed(new QPushButton(QStringLiteral("Close"), this), QStringLiteral("btnClose"), x + 102, y, 95, 27);
  connect(btnUpdate, &QPushButton::clicked, this, [this] {
    // A number still being typed counts as entered.
    for (auto* spin : findChildren<QAbstractSpinBox*>()) spin->interpretText();
    // The panel sends everything in its edits, including values the spin boxes have just
    // committed.
    panel_.update();
  });
}

// A labelled line edit bound to one text member of Fields.
QLineEdit* SettingsPanelDialog::textField(const QString& text, const char* name, int x, int y,
                                          QString Fields::*field) {
  // The label stands on the edit, which sits 16 pixels below the field's y.
  fieldLabel(text, this, x, y + 16);
  auto* edit = placed(new QLineEdit(this), QString::fromLatin1(name), x, y + 16, 100, kEditHeight);
  // Each plain edit goes into the fields as it is made, so that a Close, which refills only
  // two fields, keeps the others as the user left them.
  connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& t) { panel_.edits().*field = t; });
  // setText leaves the cursor alone when the text has not changed, so refills do not disturb
  // typing.
  whenShown([edit, field](const Fields& f) { setText(edit, f.*field); });
  return edit;
}

QSpinBox* SettingsPanelDialog::numberField(const QString& text, const char* name, int x, int y, PanelRange range,
                                           int Fields::*field) {
  fieldLabel(text, this, x, y + 16);
  auto* spin = placed(new QSpinBox(this), QString::fromLatin1(name), x, y + 16, 80, kEditHeight);
  spin->setRange(static_cast<int>(range.min), static_cast<int>(range.max));
  // valueChanged also fires from setValue in a show function, which the showing_ check filters
  // out.
  connect(spin, &QSpinBox::valueChanged, this, [this, field](int v) {
    if (!showing_) panel_.edits().*field = v;
  });
  whenShown([spin, field](const Fields& f) {
    if (spin->value() != f.*field) spin->setValue(f.*field);
  });
  return spin;
}

QCheckBox* SettingsPanelDialog::tickBox(const QString& text, const char* name, int x, int y, bool Fields::*field) {
  auto* box = placed(new QCheckBox(text, this), QString::fromLatin1(name), x, y, 130, 17);
  // toggled fires for setChecked as well as for the user, hence the showing_ check.
  connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
    if (!showing_) panel_.edits().*field = on;
  });
  whenShown([box, field](const Fields& f) { box->setChecked(f.*field); });
  return box;
}

// Show functions run in the order they were registered, which is the order the controls were
// built.
void SettingsPanelDialog::whenShown(std::function<void(const Fields&)> show) { shows_.push_back(std::move(show)); }

// The control's enabled state follows calibrationEnabled on every refill.
void SettingsPanelDialog::enableWithCalibration(QWidget* control) {
  whenShown([control](const Fields& f) { control->setEnabled(f.calibrationEnabled); });
}

// showing_ marks the refill, so every handler that checks it leaves the edits alone while controls
// are set from the fields.
void SettingsPanelDialog::showFields() {
  showing_ = true;
  setWindowTitle(panel_.fields().caption);
  for (const auto& show : shows_) show(panel_.fields());
  showing_ = false;
}

// Without a main window the dialog keeps its position.
void SettingsPanelDialog::centreOnMainWindow() {
  if (!mainWindow_) return;
  const QRect outer = mainWindow_->frameGeometry();
  move(outer.center() - QPoint(width() / 2, height() / 2));
}

// True only for S with exactly Ctrl, Alt and Shift held and no mouse button down; the keypad
// modifier is ignored, and any other modifier defeats the chord.
bool SettingsPanelDialog::isServiceChord(const QKeyEvent& event, Qt::MouseButtons buttons) {
  const Qt::KeyboardModifiers held = event.modifiers() & ~Qt::KeypadModifier;
  return event.key() == Qt::Key_S && held == (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier) &&
         buttons == Qt::NoButton;
}

// Only key presses in the serial number edit are checked; everything else passes through to
// QDialog.
bool SettingsPanelDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edtSN_ && event->type() == QEvent::KeyPress &&
      isServiceChord(*static_cast<QKeyEvent*>(event), QGuiApplication::mouseButtons())) {
    panel_.toggleServiceMode();
    return true;  // the chord is no character for the serial number
  }
  return QDialog::eventFilter(watched, event);
}

// The dialog's parent is the main window, which owns it. It is reached afterwards only through the
// panel's signals.
void addSettingsPanel(SettingsPanel& panel, QWidget* window) { new SettingsPanelDialog(panel, window); }

}  // namespace modules::datalog
