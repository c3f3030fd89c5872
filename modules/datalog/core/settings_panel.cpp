/*
 * Maps the module's configuration block to the panel's fields and back. load picks the packed or
 * byte-flags decoder by the variant's layout, fills the shared fields through the loadIdentity and
 * loadSettingsTail templates, and clamps each number into its PanelRange. update checks the serial
 * number length and the dead time first. It then decodes the block again, lays the fields over it
 * through writeShared and the layout's writer, and encodes it, so bytes the panel does not show
 * are kept. The remaining actions answer single controls: they send hub commands through the
 * PanelHost, ask before changes, or work out the pulse generator's expected readings.
 */
#include "modules/datalog/core/settings_panel.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <system_error>
#include <utility>

#include "modules/framework/core/units.h"
#include "platform/encoding.h"
#include "platform/paths.h"

namespace modules::datalog {
namespace {

// Every efficiency starts at this value until a load replaces it; it lies inside kEfficiencyRange.
constexpr double kDesignEfficiency = 0.0317;

struct PulseChoice {
  const char* command;
  double perSecond;  // 0: off
};
// Indexed by the Pulse enum. Row 0 is kPulseOff with rate 0, which makes fillExpectedValues clear
// the readings.
constexpr std::array<PulseChoice, kPulseCount> kPulses = {{
    {"p", 0},
    {"Pa", 10},
    {"Pb", 100},
    {"Pc", 1000},
    {"Pd", 2000},
}};

// Clamps before the int cast, so a huge stored value cannot overflow the conversion; e.g. a
// backlight of 45 loads as 30.
int clamped(double value, PanelRange range) {
  return static_cast<int>(std::clamp(value, range.min, range.max));
}

// A list position as the list shows it: outside the list, nothing is selected.
int listPosition(int stored, qsizetype entries) { return stored >= 0 && stored < entries ? stored : -1; }

// At most four significant figures, exponent form only where they cannot show the number.
QString generalText(double value) {
  // 'g' with precision 4 drops trailing zeros, and toUpper turns the exponent marker into 'E';
  // e.g. 12345.6 gives "1.235E+04".
  QString text = QString::number(value, 'g', 4).toUpper();
  // Only the point is localised; 'g' output has no group separators to adjust.
  text.replace(QLatin1Char('.'), QLocale().decimalPoint());
  return text;
}

QString deadTimeRangeMessage() {
  // The lower bound is formatted the way the module formats dead times, and the upper bound by the
  // locale.
  return QStringLiteral("Dead time must be between %1 and %2 seconds (or zero to disable dead-time correction)")
      .arg(framework::deadTimeText(kDeadTimeMinSeconds), QLocale().toString(kDeadTimeMaxSeconds));
}

}  // namespace

SettingsPanel::Fields::Fields()
    : isotopeEntries{QStringLiteral("None (cpm/cps)"), QStringLiteral("S-35"),  QStringLiteral("Sr/Y-90"),
                     QStringLiteral("Cs-137"),         QStringLiteral("P-32"),  QStringLiteral("C-14"),
                     QStringLiteral("I-131"),          QStringLiteral("Co-60"), QStringLiteral("Alpha")} {
  // A std::array of doubles is not initialised by default, so every entry gets a defined starting
  // value here.
  efficiencies.fill(kDesignEfficiency);
}

std::optional<double> numberFromText(const QString& text) {
  const QString t = text.trimmed();
  bool ok = false;
  // The locale's parse runs first so "0,5" works in a comma locale, and the C-locale fallback
  // still accepts "0.5" there.
  double value = QLocale().toDouble(t, &ok);
  if (!ok) value = QLocale::c().toDouble(t, &ok);
  // An infinite or NaN result counts as unreadable too.
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

SettingsPanel::SettingsPanel(framework::Module& module, const Variant& variant, PanelHost& host,
                             std::filesystem::path programFolder)
    : module_(module), variant_(variant), host_(host), programFolder_(std::move(programFolder)) {
  // With a one-entry list, any stored isotope above 0 loads as -1, none selected.
  if (!variant_.isotopeControls) fields_.isotopeEntries = QStringList{QStringLiteral("None (cpm/cps)")};
  // Byte-flags panels have no "Edit Calibration Values" box, so the calibration controls start
  // enabled and the contrast starts inside 0 to 7.
  if (variant_.layout == Layout::ByteFlags) {
    fields_.calibrationEnabled = true;
    fields_.contrast = 2;
    fields_.contrastLabel = QStringLiteral("Contrast: 2");
  }
}

SettingsPanel::SettingsPanel(framework::Module& module, const Variant& variant, PanelHost& host)
    : SettingsPanel(module, variant, host, platform::programFolder()) {}

PanelRange SettingsPanel::contrastRange() const {
  return variant_.layout == Layout::ByteFlags ? kByteFlagsContrastRange : kContrastRange;
}

std::size_t SettingsPanel::serialMax() const {
  return variant_.layout == Layout::ByteFlags ? kByteFlagsSerialMax : kPackedSerialMax;
}

void SettingsPanel::load() {
  // Focus is asked for before the fields change. fieldsChanged is emitted once, after the layout's
  // loader and the marker check.
  emit closeFocusRequested();
  if (variant_.layout == Layout::ByteFlags)
    loadByteFlags();
  else
    loadPacked();
  // Service mode comes from the marker file again on every load, which discards any toggle made
  // since.
  fields_.serviceMode = markerFilePresent();
  emit fieldsChanged();
}

template <typename Settings>
void SettingsPanel::loadIdentity(const Settings& s) {
  Fields& f = fields_;
  f.serial = platform::fromCp1252(s.serial);
  f.caption = QStringLiteral("Calibration Panel");
  // The module gets the raw bytes, while the field holds their CP1252 decode.
  module_.setSerialText(s.serial);

  deadTime_ = deadTimeSeconds(s.deadTimeReciprocal);
  // A reciprocal of 0 means no correction, so the field shows "0" rather than a formatted time.
  f.deadTime = s.deadTimeReciprocal ? framework::deadTimeText(deadTime_) : QStringLiteral("0");
}

template <typename Settings>
void SettingsPanel::loadSettingsTail(const Settings& s) {
  Fields& f = fields_;
  for (int i = 0; i < kEfficiencyCount; ++i)
    f.efficiencies[i] = std::clamp(s.efficiencies[i] / 10000.0, kEfficiencyRange.min, kEfficiencyRange.max);
  f.presetTime = clamped(s.presetTime, kPresetRange);
  f.backlight = clamped(s.backlight, kBacklightRange);
  f.sensitivity = clamped(s.sensitivity, kSensitivityRange);
  // The main window follows every load and gets the clamped sensitivity, not the raw block value.
  host_.setSensitivity(static_cast<std::uint16_t>(f.sensitivity));
  f.loggingInterval = clamped(s.loggingInterval, kIntervalRange);
}

void SettingsPanel::loadPacked() {
  const PackedSettings s = decodePacked(module_.block());
  Fields& f = fields_;
  loadIdentity(s);
  // An absent name loads as empty, and setName puts it into the isotope list entry as well.
  if (variant_.namedIsotope) setName(platform::fromCp1252(s.name.value_or(std::string())));

  // Each bool takes its bit from the one flags byte; writePacked rebuilds the byte from the same
  // seven pairs.
  f.autoAveraging = s.flags & kAutoAveraging;
  f.circularBuffer = s.flags & kCircularBuffer;
  f.alarmEnabled = s.flags & kAlarmEnabled;
  f.clicksEnabled = s.flags & kClicksEnabled;
  f.quietMode = s.flags & kQuietMode;
  f.bufferFull = s.flags & kBufferFull;
  f.datalogging = s.flags & kDatalogging;

  f.alarmLevel = clamped(s.alarmLevel, kAlarmRange);

  // An instrument that was never calibrated carries no valid date: the date shows as unset
  // and every field after it still loads.
  if (s.calibrationDate)
    f.calibrationDate = QDate(s.calibrationDate->year, s.calibrationDate->month, s.calibrationDate->day);
  else
    f.calibrationDate.reset();

  // A stored position outside its list loads as -1; e.g. isotope 9 against the nine-entry list.
  f.displayMode = listPosition(s.displayMode, kDisplayModeCount);
  unitCode_ = s.unitCode;
  f.isotope = listPosition(s.isotope, f.isotopeEntries.size());
  // setContrast emits fieldsChanged itself, and load emits again at its end.
  setContrast(s.contrast);
  loadSettingsTail(s);
}

void SettingsPanel::loadByteFlags() {
  const ByteFlagsSettings s = decodeByteFlags(module_.block());
  Fields& f = fields_;
  loadIdentity(s);
  // A byte-flags block carries no alarm switch, clicks, quiet mode, buffer-full mark or
  // calibration date, so those fields keep what they last held.
  f.circularBuffer = s.circularBuffer;
  f.alarmLevel = clamped(s.alarmLevel, kAlarmRange);
  f.autoAveraging = s.autoAveraging;
  f.american = s.american;
  f.datalogging = s.datalogging;
  f.isotope = listPosition(s.isotope, f.isotopeEntries.size());
  setContrast(s.contrast);
  loadSettingsTail(s);
}

void SettingsPanel::show() {
  // Loads before marking the panel shown, so the dialog opens with the block's current values.
  load();
  shown_ = true;
  emit showRequested();
}

void SettingsPanel::update() {
  const Fields& f = fields_;
  // The limit counts the characters of the text, before it is converted to bytes.
  if (f.serial.size() > static_cast<qsizetype>(serialMax())) {
    module_.report(
        QStringLiteral("Entered Serial Number exceeds %1 characters! Operatation canceled.").arg(serialMax()));
    return;
  }
  const std::optional<double> deadTime = numberFromText(f.deadTime);
  const std::optional<std::uint16_t> reciprocal = deadTime ? deadTimeReciprocalFor(*deadTime) : std::nullopt;
  // An unreadable dead time and one that deadTimeReciprocalFor refuses give the same message, and
  // nothing is written.
  if (!reciprocal) {
    module_.report(deadTimeRangeMessage());
    return;
  }
  framework::ConfigBlock& block = module_.block();
  // writePacked can still refuse an efficiency and return early, which leaves deadTime_ and the
  // sensitivity as they were; writeByteFlags has no failure path.
  if (variant_.layout == Layout::ByteFlags)
    writeByteFlags(block, *reciprocal);
  else if (!writePacked(block, *reciprocal))
    return;

  // 0 or below switches the correction off, and the dead time then is 0, not the last one.
  deadTime_ = *reciprocal ? *deadTime : 0;
  host_.setSensitivity(static_cast<std::uint16_t>(f.sensitivity));
  // The block is only marked here; the module takes care of sending it.
  module_.setPendingUpdate(true);
}

template <typename Settings>
void SettingsPanel::writeShared(Settings& s, std::uint16_t deadTimeReciprocal) const {
  const Fields& f = fields_;
  s.serial = platform::toCp1252(f.serial);
  // The casts narrow the fields to the block's widths; e.g. the sensitivity maximum, 65534, fits
  // in 16 bits.
  s.alarmLevel = static_cast<std::uint32_t>(f.alarmLevel);
  s.contrast = f.contrast;
  s.deadTimeReciprocal = deadTimeReciprocal;
  s.presetTime = static_cast<decltype(s.presetTime)>(f.presetTime);
  s.backlight = f.backlight;
  s.sensitivity = static_cast<std::uint16_t>(f.sensitivity);
  s.loggingInterval = static_cast<std::uint16_t>(f.loggingInterval);
}

bool SettingsPanel::writePacked(framework::ConfigBlock& block, std::uint16_t deadTimeReciprocal) {
  const Fields& f = fields_;
  // What the panel does not show of this model travels back as it came.
  PackedSettings s = decodePacked(block);
  if (variant_.isotopeControls) {
    for (int i = 0; i < kEfficiencyCount; ++i) {
      const double e = f.efficiencies[i];
      // A value under 0.01 is refused without calling efficiencyUnitsFor, and a value it cannot
      // convert is refused the same way.
      const std::optional<std::uint16_t> units = e >= kEfficiencyRange.min ? efficiencyUnitsFor(e) : std::nullopt;
      if (!units) {
        // The edits keep to the range; this guards whatever else sets the fields.
        module_.report(QStringLiteral("Efficiencies must be between 0.0100 and 6.5535"));
        // Returning before encodePacked leaves the block untouched, even for efficiencies already
        // converted into the copy.
        return false;
      }
      s.efficiencies[i] = *units;
    }
  } else {
    s.efficiencies.fill(10000);  // 1.0000 counts per disintegration, whatever was reported
  }
  writeShared(s, deadTimeReciprocal);
  // A variant without a named isotope clears the name instead of keeping what the block held.
  if (variant_.namedIsotope)
    s.name = platform::toCp1252(f.name);
  else
    s.name.reset();
  // The byte starts at 0, so any bit outside these seven is written cleared.
  std::uint8_t flags = 0;
  for (const auto& [on, bit] : {std::pair{f.autoAveraging, kAutoAveraging}, std::pair{f.circularBuffer, kCircularBuffer},
                                std::pair{f.alarmEnabled, kAlarmEnabled}, std::pair{f.clicksEnabled, kClicksEnabled},
                                std::pair{f.quietMode, kQuietMode}, std::pair{f.bufferFull, kBufferFull},
                                std::pair{f.datalogging, kDatalogging}})
    if (on) flags |= bit;
  s.flags = flags;
  // An invalid QDate counts as no date.
  if (const std::optional<QDate>& d = f.calibrationDate; d && d->isValid())
    s.calibrationDate = CalibrationDate{d->year(), d->month(), d->day()};
  else
    s.calibrationDate.reset();  // the date bytes stay as the block had them
  s.displayMode = f.displayMode;
  s.isotope = f.isotope;
  s.unitCode = unitCodeFor(f.displayMode, f.isotope, variant_.isotopeUnitCodes, unitCode_);
  encodePacked(s, block);
  // Kept as written, so the next update starts from the code now in the block.
  unitCode_ = s.unitCode;
  return true;
}

void SettingsPanel::writeByteFlags(framework::ConfigBlock& block, std::uint16_t deadTimeReciprocal) const {
  const Fields& f = fields_;
  // The isotope position and the efficiencies, which this panel does not show, travel back
  // as the instrument reported them.
  ByteFlagsSettings s = decodeByteFlags(block);
  writeShared(s, deadTimeReciprocal);
  s.circularBuffer = f.circularBuffer;
  s.autoAveraging = f.autoAveraging;
  s.american = f.american;
  s.datalogging = f.datalogging;
  encodeByteFlags(s, block);
}

void SettingsPanel::close() {
  shown_ = false;
  emit hideRequested();
  const framework::ConfigBlock& block = module_.block();
  std::string serial = variant_.layout == Layout::ByteFlags ? byteFlagsSerial(block) : packedSerial(block);
  // Taking the minimum only ever shortens the text and never pads it, so a block serial longer
  // than the limit is shown cut.
  serial.resize(std::min(serial.size(), serialMax()));
  fields_.serial = platform::fromCp1252(serial);
  fields_.deadTime = framework::deadTimeText(deadTime_);
  emit fieldsChanged();
}

void SettingsPanel::setCalibrationEditing(bool ticked) {
  fields_.editCalibration = ticked;
  // Short-circuit evaluation asks the question only when the box is ticked; unticking disables the
  // controls without a dialog.
  fields_.calibrationEnabled =
      ticked && module_.dialogs().ask(QStringLiteral("Warning!"),
                                      QStringLiteral("This will allow calibration settings to be altered.\n"
                                                     "Are you SURE you want to do this?"),
                                      platform::Dialogs::Icon::Warning);
  emit fieldsChanged();
}

void SettingsPanel::setNameEditing(bool ticked) {
  fields_.nameEditable = ticked;
  emit fieldsChanged();
}

void SettingsPanel::setName(const QString& name) {
  // Cut to kNameMax characters first, then upper-cased; e.g. "abc" becomes "ABC".
  fields_.name = name.left(static_cast<qsizetype>(kNameMax)).toUpper();
  // Only a list long enough to hold the named entry gets the name; the one-entry list is left
  // alone.
  if (fields_.isotopeEntries.size() > kNamedIsotopeEntry) fields_.isotopeEntries[kNamedIsotopeEntry] = fields_.name;
  emit fieldsChanged();
}

void SettingsPanel::setContrast(int position) {
  // The bar cannot stand outside its range; the label says what the instrument reported.
  fields_.contrast = clamped(position, contrastRange());
  fields_.contrastLabel = QStringLiteral("Contrast: %1").arg(position);
  emit fieldsChanged();
}

void SettingsPanel::clearMemory() {
  // Nothing is sent if the user answers No.
  if (module_.dialogs().ask(QStringLiteral("Warning"), QString::fromStdString(variant_.clearMemoryQuestion()),
                            platform::Dialogs::Icon::Warning))
    host_.sendCommand("ClearMem");
}

void SettingsPanel::choosePulse(int pulse) {
  // An out-of-range index is ignored outright, leaving the field and the generator as they were.
  if (pulse < 0 || pulse >= kPulseCount) return;
  fields_.pulse = pulse;
  host_.sendCommand(kPulses[static_cast<std::size_t>(pulse)].command);
  fillExpectedValues();
  emit fieldsChanged();
}

void SettingsPanel::fillExpectedValues() {
  Fields& f = fields_;
  // The rate comes from the pulse's table row; e.g. kPulse1000 gives 1000 per second.
  const double rate = kPulses[static_cast<std::size_t>(f.pulse)].perSecond;
  if (rate == 0) {
    f.expectedCps.clear();
    f.expectedCpm.clear();
    f.expectedMRh.clear();
    f.expectedUSvh.clear();
    return;
  }
  const std::optional<double> tau = numberFromText(f.deadTime);
  const double s = f.sensitivity;
  // The live fraction is 1 minus rate times dead time; e.g. 1000 pulses per second with 0.0001 s
  // gives 0.9.
  const double live = tau ? 1 - rate * *tau : 0;
  // A dead time of a pulse period or more would give an infinite or negative reading.
  if (!tau || s == 0 || !(live > 0)) {
    f.expectedCps = QStringLiteral("??? cps");
    f.expectedCpm = QStringLiteral("??? cpm");
    f.expectedMRh = QStringLiteral("??? mR/h");
    f.expectedUSvh = QStringLiteral("??? uSv/h");
    return;
  }
  // For example, x = 1000 / 0.9 ≈ 1111.1 cps, or 66667 cpm. With a sensitivity of 3600 that is
  // about 18.52 mR/h, and ten times that, 185.2 uSv/h.
  const double x = rate / live;
  // nearbyint rounds halves to the even neighbour.
  f.expectedCps = QString::number(static_cast<long long>(std::nearbyint(x))) + QStringLiteral(" cps");
  f.expectedCpm = QString::number(static_cast<long long>(std::nearbyint(x * 60))) + QStringLiteral(" cpm");
  f.expectedMRh = generalText(x * 60 / s) + QStringLiteral(" mR/h");
  f.expectedUSvh = generalText(x * 600 / s) + QStringLiteral(" uSv/h");
}

void SettingsPanel::refresh() { host_.sendCommand("RefreshFeature"); }

void SettingsPanel::chooseOneSecondAveraging() {
  module_.setAveragingIndex(0);
  module_.loadAveragingIndex(0);  // the selector shows it
}

void SettingsPanel::toggleServiceMode() {
  // The flip is kept in memory only; the next load sets it from the marker file again.
  fields_.serviceMode = !fields_.serviceMode;
  emit fieldsChanged();
}

bool SettingsPanel::markerFilePresent() const {
  std::error_code ec;  // a folder that cannot be read has no marker: service mode stays off
  // Only existence is checked, not whether the entry is an empty file.
  return std::filesystem::exists(programFolder_ / kServiceMarkerFile, ec);
}

}  // namespace modules::datalog
