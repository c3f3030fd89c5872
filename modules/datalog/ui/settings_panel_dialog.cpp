#include "modules/datalog/ui/settings_panel_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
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
const QDate kLastDate(2255, 12, 31);

constexpr int kLeft = 6;     // identity and calibration
constexpr int kMiddle = 150;  // pulse generator
constexpr int kRight = 286;  // operating settings
constexpr int kEditHeight = 21;

void setReadOnlyLook(QLineEdit* edit, bool readOnly) {
  edit->setReadOnly(readOnly);
  QPalette pal = edit->palette();
  pal.setColor(QPalette::Base, readOnly ? pal.color(QPalette::Button) : QColor(Qt::white));
  edit->setPalette(pal);
}

// Without moving the cursor of an edit the user is typing in.
void setText(QLineEdit* edit, const QString& text) {
  if (edit->text() == text) return;
  const int cursor = edit->cursorPosition();
  edit->setText(text);
  edit->setCursorPosition(std::min(cursor, static_cast<int>(text.size())));
}

QLabel* label(const QString& text, QWidget* parent, int x, int y) {
  auto* l = new QLabel(text, parent);
  l->move(x, y);
  l->adjustSize();
  return l;
}

QSpinBox* wholeNumberEdit(QWidget* parent, const QString& name, int x, int y, int width, PanelRange range) {
  auto* spin = placed(new QSpinBox(parent), name, x, y, width, kEditHeight);
  spin->setRange(static_cast<int>(range.min), static_cast<int>(range.max));
  return spin;
}

}  // namespace

SettingsPanelDialog::SettingsPanelDialog(SettingsPanel& panel, QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      panel_(panel),
      mainWindow_(mainWindow) {
  setObjectName(QString::fromStdString(panel.variant().panelClass).mid(1));  // the class without its T
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(11);
  setFont(f);
  setFixedSize(434, 551);

  buildLeftColumn();
  buildPulseGenerator();
  buildRightColumn();

  auto* btnUpdate = placed(new QPushButton(QStringLiteral("Update Settings"), this), QStringLiteral("btnUpdate"), 120,
                           512, 95, 27);
  btnClose_ = placed(new QPushButton(QStringLiteral("Close"), this), QStringLiteral("btnClose"), 222, 512, 95, 27);
  for (auto* b : findChildren<QPushButton*>()) b->setAutoDefault(false);

  connectEdits();
  connect(btnUpdate, &QPushButton::clicked, this, [this] {
    // A number still being typed counts as entered.
    for (auto* spin : findChildren<QAbstractSpinBox*>()) spin->interpretText();
    panel_.update();
  });
  connect(btnClose_, &QPushButton::clicked, &panel_, &SettingsPanel::close);
  // The title bar's close button and Escape act as "Close".
  connect(this, &QDialog::rejected, &panel_, &SettingsPanel::close);
  connect(&panel_, &SettingsPanel::fieldsChanged, this, &SettingsPanelDialog::showFields);
  connect(&panel_, &SettingsPanel::closeFocusRequested, this, [this] { btnClose_->setFocus(); });
  connect(&panel_, &SettingsPanel::showRequested, this, [this] {
    centreOnMainWindow();
    show();
    raise();
    activateWindow();
  });
  connect(&panel_, &SettingsPanel::hideRequested, this, &QWidget::hide);
  showFields();
}

void SettingsPanelDialog::buildLeftColumn() {
  label(QStringLiteral("Serial Number"), this, kLeft, 8);
  edtSN_ = placed(new QLineEdit(this), QStringLiteral("edtSN"), kLeft, 24, 100, kEditHeight);
  edtSN_->installEventFilter(this);
  chkUpdateCalDate_ = placed(new QCheckBox(QStringLiteral("Edit Calibration Values"), this),
                             QStringLiteral("chkUpdateCalDate"), kLeft, 52, 146, 17);

  label(QStringLiteral("Calibration Date"), this, kLeft, 76);
  dtpCalDate_ = placed(new QDateEdit(this), QStringLiteral("dtpCalDate"), kLeft, 92, 120, kEditHeight);
  dtpCalDate_->setDisplayFormat(QStringLiteral("MMM dd, yyyy"));
  dtpCalDate_->setDateRange(kUnsetDate, kLastDate);
  dtpCalDate_->setSpecialValueText(QStringLiteral("(not set)"));
  dtpCalDate_->setCalendarPopup(true);

  label(QStringLiteral("DeadTime (sec)"), this, kLeft, 119);
  edtDeadTime_ = placed(new QLineEdit(this), QStringLiteral("edtDeadTime"), kLeft, 135, 100, kEditHeight);
  label(QStringLiteral("Sensitivity (cpm per mR/h)"), this, kLeft, 162);
  numSensitivity_ = wholeNumberEdit(this, QStringLiteral("numSensitivity"), kLeft, 178, 80, kSensitivityRange);

  // The isotope controls sit on a frame of their own so that a model without them hides them at once.
  isotopeBox_ = placed(new QWidget(this), QStringLiteral("pnlIsotopes"), 0, 205, 150, 300);
  label(QStringLiteral("Applied Isotope"), isotopeBox_, kLeft, 0);
  cmbAppliedIsotope_ =
      placed(new QComboBox(isotopeBox_), QStringLiteral("cmbAppliedIsotope"), kLeft, 16, 130, kEditHeight);
  label(QStringLiteral("Efficiencies (c/d)"), isotopeBox_, kLeft, 46);

  struct Row {
    const char* text;
    const char* name;
    Efficiency at;
  };
  constexpr std::array<Row, 7> rows = {{
      {"C-14", "numC14", kC14},
      {"S-35", "numS35", kS35},
      {"Cs-137", "numCs137", kCs137},
      {"P-32", "numP32", kP32},
      {"Sr/Y-90", "numSrY90", kSrY90},
      {"I-131", "numI131", kI131},
      {"Alpha", "numAlpha", kAlpha},
  }};
  auto efficiencyEdit = [this](QWidget* parent, const char* name, int x, int y) {
    auto* spin = placed(new QDoubleSpinBox(parent), QString::fromLatin1(name), x, y, 72, kEditHeight);
    spin->setDecimals(4);
    spin->setSingleStep(0.001);
    spin->setRange(kEfficiencyRange.min, kEfficiencyRange.max);
    return spin;
  };
  int y = 64;
  for (const Row& row : rows) {
    label(QString::fromLatin1(row.text), isotopeBox_, kLeft + 4, y + 3);
    efficiencies_[row.at] = efficiencyEdit(isotopeBox_, row.name, kLeft + 58, y);
    y += 24;
  }

  namedIsotopeBox_ = placed(new QWidget(isotopeBox_), QStringLiteral("pnlNamedIsotope"), 0, y + 4, 150, 44);
  label(QStringLiteral("Named Isotope"), namedIsotopeBox_, kLeft, 0);
  chkEditName_ = placed(new QCheckBox(namedIsotopeBox_), QStringLiteral("chkEditName"), kLeft, 20, 16, 17);
  edtName_ = placed(new QLineEdit(namedIsotopeBox_), QStringLiteral("edtName"), kLeft + 18, 18, 56, kEditHeight);
  edtName_->setMaxLength(static_cast<int>(kNameMax));
  efficiencies_[kNamedIsotope] = efficiencyEdit(namedIsotopeBox_, "numCo60", kLeft + 78, 18);
  efficiencies_[kNamedIsotope]->setFixedWidth(62);
}

void SettingsPanelDialog::buildPulseGenerator() {
  pnlPulseGen_ = placed(new QWidget(this), QStringLiteral("pnlPulseGen"), kMiddle, 8, 136, 268);
  label(QStringLiteral("Pulse Generator"), pnlPulseGen_, 8, 0);
  constexpr std::array<std::pair<const char*, const char*>, kPulseCount> texts = {{
      {"Off", "rdoOff"},
      {"600 cpm/10 Hz", "rdo600cpm"},
      {"6000 cpm/100 Hz", "rdo6000cpm"},
      {"60,000 cpm /1KHz", "rdo60000cpm"},
      {"120,000 cpm/2 KHz", "RadioButton3"},
  }};
  int y = 18;
  for (int i = 0; i < kPulseCount; ++i) {
    pulses_[i] = placed(new QRadioButton(QString::fromLatin1(texts[i].first), pnlPulseGen_),
                        QString::fromLatin1(texts[i].second), 8, y, i == 0 ? 50 : 128, 18);
    y += 22;
  }
  auto* btnCalUnits =
      placed(new QPushButton(QStringLiteral("1 sec..."), pnlPulseGen_), QStringLiteral("btnCalUnits"), 66, 17, 56, 20);
  connect(btnCalUnits, &QPushButton::clicked, &panel_, &SettingsPanel::chooseOneSecondAveraging);

  label(QStringLiteral("Expected Values:"), pnlPulseGen_, 8, y + 4);
  y += 22;
  auto expected = [this, &y](const char* name) {
    auto* edit = placed(new QLineEdit(pnlPulseGen_), QString::fromLatin1(name), 8, y, 118, kEditHeight);
    edit->setReadOnly(true);
    y += 24;
    return edit;
  };
  edtExpectedCPM_ = expected("edtExpectedCPM");
  edtExpectedCPS_ = expected("edtExpectedCPS");
  edtExpectedmrh_ = expected("edtExpectedmrh");
  edtExpectedusvh_ = expected("edtExpectedusvh");
  auto* btnRefresh =
      placed(new QPushButton(QStringLiteral("Refresh"), pnlPulseGen_), QStringLiteral("btnRefresh"), 8, y + 2, 75, 24);
  btnRefresh->setVisible(panel_.variant().panelRefreshButton);
  connect(btnRefresh, &QPushButton::clicked, &panel_, &SettingsPanel::refresh);
}

void SettingsPanelDialog::buildRightColumn() {
  label(QStringLiteral("Alarm cpm"), this, kRight, 8);
  numAlarmCPM_ = wholeNumberEdit(this, QStringLiteral("numAlarmCPM"), kRight, 24, 80, kAlarmRange);
  chkAlarmEnabled_ = placed(new QCheckBox(QStringLiteral("Alarm Enabled"), this), QStringLiteral("chkAlarmEnabled"),
                            kRight, 50, 130, 17);

  label(QStringLiteral("Preset Counting Time (sec)"), this, kRight, 76);
  numPresetSec_ = wholeNumberEdit(this, QStringLiteral("numPresetSec"), kRight, 92, 80, kPresetRange);
  chkDatalogging_ = placed(new QCheckBox(QStringLiteral("Use Datalogging"), this), QStringLiteral("chkDatalogging"),
                           kRight, 120, 130, 17);
  lblBufferFull_ = placed(new QLabel(QStringLiteral("(Buffer Full)"), this), QStringLiteral("lblBufferFull"),
                          kRight + 18, 137, 100, 15);
  label(QStringLiteral("Datalogging Interval (min)"), this, kRight, 156);
  numDataloggingInterval_ =
      wholeNumberEdit(this, QStringLiteral("numDataloggingInterval"), kRight, 172, 80, kIntervalRange);
  chkCircular_ = placed(new QCheckBox(QStringLiteral("Circular Buffer"), this), QStringLiteral("chkCircular"), kRight,
                        199, 130, 17);
  auto* btnClear =
      placed(new QPushButton(QStringLiteral("Clear Memory"), this), QStringLiteral("btnClear"), kRight, 220, 95, 25);
  connect(btnClear, &QPushButton::clicked, &panel_, &SettingsPanel::clearMemory);

  label(QStringLiteral("Backlight On Time"), this, kRight, 254);
  numLCDOnTime_ = wholeNumberEdit(this, QStringLiteral("numLCDOnTime"), kRight, 270, 80, kBacklightRange);
  label(QStringLiteral("Display Mode"), this, kRight, 298);
  cmbDisplayMode_ = placed(new QComboBox(this), QStringLiteral("cmbDisplayMode"), kRight, 314, 110, kEditHeight);
  cmbDisplayMode_->addItems({QStringLiteral("cpm/dpm"), QStringLiteral("uR/h"), QStringLiteral("mR/h"),
                             QStringLiteral("cps/Bq"), QStringLiteral("uSv/h"), QStringLiteral("counts")});

  lblContrast_ = placed(new QLabel(this), QStringLiteral("lblContrast"), kRight, 344, 130, 15);
  trkContrast_ = placed(new QSlider(Qt::Horizontal, this), QStringLiteral("trkContrast"), kRight, 360, 130, 28);
  trkContrast_->setRange(static_cast<int>(kContrastRange.min), static_cast<int>(kContrastRange.max));
  trkContrast_->setTickPosition(QSlider::TicksBelow);
  trkContrast_->setTickInterval(4);
  trkContrast_->setPageStep(4);
  QFont small = font();
  small.setPixelSize(9);
  auto* lighter = label(QStringLiteral("Lighter"), this, kRight, 388);
  auto* darker = label(QStringLiteral("Darker"), this, kRight, 388);
  for (QLabel* l : {lighter, darker}) {
    l->setFont(small);
    l->adjustSize();
  }
  darker->move(kRight + 130 - darker->width(), 388);

  chkAutoAveraging_ = placed(new QCheckBox(QStringLiteral("Auto Averaging"), this), QStringLiteral("chkAutoAveraging"),
                             kRight, 412, 130, 17);
  chkClicksEnabled_ = placed(new QCheckBox(QStringLiteral("Clicks Enabled"), this), QStringLiteral("chkClicksEnabled"),
                             kRight, 434, 130, 17);
  chkQuietMode_ =
      placed(new QCheckBox(QStringLiteral("Quiet Mode"), this), QStringLiteral("chkQuietMode"), kRight, 456, 130, 17);
}

void SettingsPanelDialog::connectEdits() {
  // Each plain edit goes into the fields as it is made, so that a Close, which refills only
  // two fields, keeps the others as the user left them.
  auto onText = [this](QLineEdit* edit, QString SettingsPanel::Fields::*field) {
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& t) { panel_.edits().*field = t; });
  };
  onText(edtSN_, &SettingsPanel::Fields::serial);
  onText(edtDeadTime_, &SettingsPanel::Fields::deadTime);
  auto onNumber = [this](QSpinBox* spin, int SettingsPanel::Fields::*field) {
    connect(spin, &QSpinBox::valueChanged, this, [this, field](int v) {
      if (!showing_) panel_.edits().*field = v;
    });
  };
  onNumber(numSensitivity_, &SettingsPanel::Fields::sensitivity);
  onNumber(numAlarmCPM_, &SettingsPanel::Fields::alarmLevel);
  onNumber(numPresetSec_, &SettingsPanel::Fields::presetTime);
  onNumber(numDataloggingInterval_, &SettingsPanel::Fields::loggingInterval);
  onNumber(numLCDOnTime_, &SettingsPanel::Fields::backlight);
  auto onTick = [this](QCheckBox* box, bool SettingsPanel::Fields::*field) {
    connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
      if (!showing_) panel_.edits().*field = on;
    });
  };
  onTick(chkAlarmEnabled_, &SettingsPanel::Fields::alarmEnabled);
  onTick(chkDatalogging_, &SettingsPanel::Fields::datalogging);
  onTick(chkCircular_, &SettingsPanel::Fields::circularBuffer);
  onTick(chkAutoAveraging_, &SettingsPanel::Fields::autoAveraging);
  onTick(chkClicksEnabled_, &SettingsPanel::Fields::clicksEnabled);
  onTick(chkQuietMode_, &SettingsPanel::Fields::quietMode);
  for (int i = 0; i < kEfficiencyCount; ++i)
    connect(efficiencies_[i], &QDoubleSpinBox::valueChanged, this, [this, i](double v) {
      if (!showing_) panel_.edits().efficiencies[i] = v;
    });
  connect(dtpCalDate_, &QDateEdit::dateChanged, this, [this](QDate d) {
    if (!showing_) panel_.edits().calibrationDate = d == kUnsetDate ? std::nullopt : std::optional<QDate>(d);
  });
  connect(cmbAppliedIsotope_, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!showing_) panel_.edits().isotope = i;
  });
  connect(cmbDisplayMode_, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!showing_) panel_.edits().displayMode = i;
  });

  // Edits with consequences go through the panel, which shows them again.
  connect(chkUpdateCalDate_, &QCheckBox::clicked, &panel_, &SettingsPanel::setCalibrationEditing);
  connect(chkEditName_, &QCheckBox::clicked, &panel_, &SettingsPanel::setNameEditing);
  connect(edtName_, &QLineEdit::textEdited, &panel_, &SettingsPanel::setName);
  connect(trkContrast_, &QSlider::valueChanged, this, [this](int v) {
    if (showing_) return;
    if (panel_.variant().contrastFollowsBar)
      panel_.setContrast(v);
    else
      panel_.edits().contrast = v;  // the label follows at the next load
  });
  for (int i = 0; i < kPulseCount; ++i)
    connect(pulses_[i], &QRadioButton::clicked, &panel_, [this, i] { panel_.choosePulse(i); });
}

void SettingsPanelDialog::showFields() {
  const SettingsPanel::Fields& f = panel_.fields();
  const Variant& v = panel_.variant();
  showing_ = true;
  setWindowTitle(f.caption);

  setText(edtSN_, f.serial);
  setReadOnlyLook(edtSN_, !f.serviceMode);
  pnlPulseGen_->setVisible(f.serviceMode);
  chkUpdateCalDate_->setChecked(f.editCalibration);
  dtpCalDate_->setDate(f.calibrationDate.value_or(kUnsetDate));
  setText(edtDeadTime_, f.deadTime);
  if (numSensitivity_->value() != f.sensitivity) numSensitivity_->setValue(f.sensitivity);

  isotopeBox_->setVisible(v.isotopeControls);
  namedIsotopeBox_->setVisible(v.namedIsotope);
  while (cmbAppliedIsotope_->count() > f.isotopeEntries.size())
    cmbAppliedIsotope_->removeItem(cmbAppliedIsotope_->count() - 1);
  for (int i = 0; i < f.isotopeEntries.size(); ++i) {
    if (i < cmbAppliedIsotope_->count())
      cmbAppliedIsotope_->setItemText(i, f.isotopeEntries[i]);  // the selection stays
    else
      cmbAppliedIsotope_->addItem(f.isotopeEntries[i]);
  }
  cmbAppliedIsotope_->setCurrentIndex(f.isotope);
  for (int i = 0; i < kEfficiencyCount; ++i)
    if (efficiencies_[i]->value() != f.efficiencies[i]) efficiencies_[i]->setValue(f.efficiencies[i]);
  chkEditName_->setChecked(f.nameEditable);
  setText(edtName_, f.name);
  setReadOnlyLook(edtName_, !f.nameEditable);

  for (QWidget* w : {static_cast<QWidget*>(dtpCalDate_), static_cast<QWidget*>(edtDeadTime_),
                     static_cast<QWidget*>(numSensitivity_), static_cast<QWidget*>(chkEditName_)})
    w->setEnabled(f.calibrationEnabled);
  for (auto* spin : efficiencies_) spin->setEnabled(f.calibrationEnabled);

  if (numAlarmCPM_->value() != f.alarmLevel) numAlarmCPM_->setValue(f.alarmLevel);
  chkAlarmEnabled_->setChecked(f.alarmEnabled);
  if (numPresetSec_->value() != f.presetTime) numPresetSec_->setValue(f.presetTime);
  chkDatalogging_->setChecked(f.datalogging);
  lblBufferFull_->setVisible(f.bufferFull);
  if (numDataloggingInterval_->value() != f.loggingInterval) numDataloggingInterval_->setValue(f.loggingInterval);
  chkCircular_->setChecked(f.circularBuffer);
  if (numLCDOnTime_->value() != f.backlight) numLCDOnTime_->setValue(f.backlight);
  cmbDisplayMode_->setCurrentIndex(f.displayMode);
  trkContrast_->setValue(f.contrast);
  lblContrast_->setText(f.contrastLabel);
  chkAutoAveraging_->setChecked(f.autoAveraging);
  chkClicksEnabled_->setChecked(f.clicksEnabled);
  chkQuietMode_->setChecked(f.quietMode);

  pulses_[f.pulse]->setChecked(true);
  edtExpectedCPM_->setText(f.expectedCpm);
  edtExpectedCPS_->setText(f.expectedCps);
  edtExpectedmrh_->setText(f.expectedMRh);
  edtExpectedusvh_->setText(f.expectedUSvh);
  showing_ = false;
}

void SettingsPanelDialog::centreOnMainWindow() {
  if (!mainWindow_) return;
  const QRect outer = mainWindow_->frameGeometry();
  move(outer.center() - QPoint(width() / 2, height() / 2));
}

bool SettingsPanelDialog::isServiceChord(const QKeyEvent& event, Qt::MouseButtons buttons) {
  const Qt::KeyboardModifiers held = event.modifiers() & ~Qt::KeypadModifier;
  return event.key() == Qt::Key_S && held == (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier) &&
         buttons == Qt::NoButton;
}

bool SettingsPanelDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edtSN_ && event->type() == QEvent::KeyPress &&
      isServiceChord(*static_cast<QKeyEvent*>(event), QGuiApplication::mouseButtons())) {
    panel_.toggleServiceMode();
    return true;  // the chord is no character for the serial number
  }
  return QDialog::eventFilter(watched, event);
}

void addSettingsPanel(SettingsPanel& panel, QWidget* window) { new SettingsPanelDialog(panel, window); }

}  // namespace modules::datalog
