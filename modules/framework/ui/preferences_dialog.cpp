/*
 * Builds the non-modal preferences dialog from named controls and moves the recording settings
 * through it as a PreferencesEntry. showPreferences fills the controls from the settings with
 * fill, so edits not taken are dropped on each showing. acceptPreferences reads the controls back
 * with entry and hands them to takeEntry, and hides the dialog only when that succeeds. Cancel
 * only hides it, so the settings stay as they were.
 */
#include "modules/framework/ui/preferences_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "modules/framework/core/grid_recorder.h"
#include "modules/framework/core/module.h"
#include "modules/framework/core/profile.h"
#include "modules/framework/core/units.h"
#include "modules/framework/ui/placement.h"

namespace modules::framework {
namespace {

// The "60" is replaced by fill before showPreferences first shows the dialog; the fixed width
// keeps the layout from stretching the edit.
QLineEdit* numberEdit(const char* name, QWidget* parent) {
  auto* edit = named(new QLineEdit(QStringLiteral("60"), parent), QLatin1String(name));
  edit->setFixedWidth(48);
  return edit;
}

// "Value 1" or "Value 2": the five units and "(blank)", one group of radio buttons.
QGroupBox* valuePanel(const QString& title, const QString& prefix, std::array<QRadioButton*, kBlankButton + 1>& buttons,
                      QWidget* parent) {
  // Each button's group id is its array index, the same index checkedIn reports and fill takes.
  // The group is exclusive by Qt's default, so at most one button per panel is checked.
  auto* box = named(new QGroupBox(title, parent), QStringLiteral("grp") + prefix);
  auto* column = new QVBoxLayout(box);
  auto* group = new QButtonGroup(box);
  static const char* const suffixes[] = {"cps", "cpm", "uRh", "mRh", "uSvh", "Blank"};
  for (int i = 0; i <= kBlankButton; ++i) {
    // Indexes below kUnitCount get that unit's label; the last index, kBlankButton, is the
    // "(blank)" choice.
    const QString text = i < kUnitCount ? unitLabel(i) : QStringLiteral("(blank)");
    buttons[static_cast<std::size_t>(i)] =
        named(new QRadioButton(text, box), QStringLiteral("rdo") + prefix + QLatin1String(suffixes[i]));
    group->addButton(buttons[static_cast<std::size_t>(i)], i);
    column->addWidget(buttons[static_cast<std::size_t>(i)]);
  }
  return box;
}

// Gives the index of the checked button, or -1 when none is checked.
int checkedIn(const std::array<QRadioButton*, kBlankButton + 1>& buttons) {
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i]->isChecked()) return static_cast<int>(i);
  return -1;
}

}  // namespace

PreferencesDialog::PreferencesDialog(const Profile& profile, Module& module, RecordingSettings& settings,
                                     GridRecorder& grid, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      module_(module),
      settings_(settings),
      grid_(grid) {
  setObjectName(QString::fromStdString(profile.prefsClass).mid(1));  // "frmPrefs"
  setWindowTitle(QStringLiteral("Vantor USB Preferences"));
  // Non-modal: the main window keeps working while the dialog is open, and the one dialog object
  // is only hidden and shown again.
  setModal(false);

  auto* column = new QVBoxLayout(this);
  auto* chart = named(new QGroupBox(QStringLiteral("Chart Settings"), this), QStringLiteral("grpChart"));
  auto* chartRow = new QHBoxLayout(chart);
  chkAutoSaveChart_ = named(new QCheckBox(QStringLiteral("Autosave and Clear Chart Every"), chart),
                            QStringLiteral("chkAutoSaveChart"));
  edtAutoSaveChartMin_ = numberEdit("edtAutoSaveChartMin", chart);
  chartRow->addWidget(chkAutoSaveChart_);
  chartRow->addWidget(edtAutoSaveChartMin_);
  chartRow->addWidget(new QLabel(QStringLiteral("min"), chart));
  chartRow->addStretch(1);
  column->addWidget(chart);

  auto* gridBox = named(new QGroupBox(QStringLiteral("Grid Settings"), this), QStringLiteral("grpGrid"));
  auto* gridRows = new QGridLayout(gridBox);
  chkWriteToGrid_ = named(new QCheckBox(QStringLiteral("Write to Grid Every"), gridBox), QStringLiteral("chkWriteToGrid"));
  edtIntervalSec_ = numberEdit("edtIntervalSec", gridBox);
  chkAutoSaveGrid_ = named(new QCheckBox(QStringLiteral("Autosave and Clear Grid Every"), gridBox),
                           QStringLiteral("chkAutoSaveGrid"));
  edtAutoSaveGridDatapoints_ = numberEdit("edtAutoSaveGridDatapoints", gridBox);
  gridRows->addWidget(chkWriteToGrid_, 0, 0);
  gridRows->addWidget(edtIntervalSec_, 0, 1);
  gridRows->addWidget(new QLabel(QStringLiteral("sec"), gridBox), 0, 2);
  gridRows->addWidget(chkAutoSaveGrid_, 1, 0);
  gridRows->addWidget(edtAutoSaveGridDatapoints_, 1, 1);
  gridRows->addWidget(new QLabel(QStringLiteral("datapoints"), gridBox), 1, 2);
  auto* heading = new QLabel(QStringLiteral("Additional Grid Data"), gridBox);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  gridRows->addWidget(heading, 2, 0, 1, 3);
  auto* values = new QHBoxLayout;
  values->addWidget(valuePanel(QStringLiteral("Value 1"), QStringLiteral("Value1"), value1_, gridBox));
  values->addWidget(valuePanel(QStringLiteral("Value 2"), QStringLiteral("Value2"), value2_, gridBox));
  gridRows->addLayout(values, 3, 0, 1, 3);
  column->addWidget(gridBox);

  chkAudibleAlarm_ = named(new QCheckBox(QStringLiteral("Use Audible Alarm"), this), QStringLiteral("chkAudibleAlarm"));
  column->addWidget(chkAudibleAlarm_);
  auto* buttons = new QHBoxLayout;
  auto* ok = named(new QPushButton(QStringLiteral("OK"), this), QStringLiteral("btnPrefsOK"));
  auto* cancel = named(new QPushButton(QStringLiteral("Cancel"), this), QStringLiteral("btnPrefsCancel"));
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  column->addLayout(buttons);
  // With the fixed-size constraint the dialog takes the size its contents ask for and cannot be
  // resized.
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  // The design state, until the dialog is first filled from the settings.
  value1_[kCps]->setChecked(true);
  value2_[kCpm]->setChecked(true);
  connect(ok, &QPushButton::clicked, this, &PreferencesDialog::acceptPreferences);
  // Cancel only hides, so the edits stay in the controls until showPreferences refills them from
  // the settings.
  connect(cancel, &QPushButton::clicked, this, &QDialog::hide);
}

PreferencesEntry PreferencesDialog::entry() const {
  PreferencesEntry e;
  e.autoSaveChart = chkAutoSaveChart_->isChecked();
  e.autoSaveChartMin = edtAutoSaveChartMin_->text();
  e.writeToGrid = chkWriteToGrid_->isChecked();
  e.intervalSec = edtIntervalSec_->text();
  e.autoSaveGrid = chkAutoSaveGrid_->isChecked();
  e.autoSaveGridDatapoints = edtAutoSaveGridDatapoints_->text();
  e.value1 = checkedIn(value1_);
  e.value2 = checkedIn(value2_);
  e.audibleAlarm = chkAudibleAlarm_->isChecked();
  return e;
}

void PreferencesDialog::fill(const PreferencesEntry& e) {
  chkAutoSaveChart_->setChecked(e.autoSaveChart);
  edtAutoSaveChartMin_->setText(e.autoSaveChartMin);
  chkWriteToGrid_->setChecked(e.writeToGrid);
  edtIntervalSec_->setText(e.intervalSec);
  chkAutoSaveGrid_->setChecked(e.autoSaveGrid);
  edtAutoSaveGridDatapoints_->setText(e.autoSaveGridDatapoints);
  // An index outside 0..kBlankButton, such as the -1 checkedIn gives for no choice, leaves the
  // panel's current button checked.
  if (e.value1 >= 0 && e.value1 <= kBlankButton) value1_[static_cast<std::size_t>(e.value1)]->setChecked(true);
  if (e.value2 >= 0 && e.value2 <= kBlankButton) value2_[static_cast<std::size_t>(e.value2)]->setChecked(true);
  chkAudibleAlarm_->setChecked(e.audibleAlarm);
}

void PreferencesDialog::showPreferences() {
  fill(entryFromSettings(settings_));
  // show() runs only when hidden; raise and activateWindow then bring an already open dialog to
  // the front.
  if (!isVisible()) show();
  raise();
  activateWindow();
}

void PreferencesDialog::acceptPreferences() {
  // A non-empty result from takeEntry becomes the not-an-integer message through the module's
  // report, and the dialog stays open with the user's edits.
  if (const auto notInteger = takeEntry(entry(), settings_)) {
    module_.report(notAnIntegerText(*notInteger));
    return;
  }
  // Reached only after the entry was taken: the grid's interval restarts, then the dialog hides.
  grid_.restartInterval();
  hide();
}

}  // namespace modules::framework
