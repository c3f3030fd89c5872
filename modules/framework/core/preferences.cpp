/*
 * Converts between preference text and typed values, and runs the load and save lists of
 * Preferences against the file's "Preferences" section. The list edits place a key relative to the
 * keys already there.
 */
#include "modules/framework/core/preferences.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace modules::framework {
namespace {

// Decimal with an optional sign, or hexadecimal after "$" or "0x", as the desktop's integer
// reading takes them.
std::optional<int> integerOf(const QString& text) {
  QString t = text.trimmed();
  bool negative = false;
  // Example: " -$1F " trims to "-$1F", sets negative, switches to base 16 and reads "1F" as 31,
  // giving -31.
  if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
    negative = t.front() == QLatin1Char('-');
    t.remove(0, 1);
  }
  int base = 10;
  if (t.startsWith(QLatin1Char('$'))) {
    t.remove(0, 1);
    base = 16;
  } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    t.remove(0, 2);
    base = 16;
  }
  // Rejects an empty remainder and one that starts with another sign, a space or a mark, such as
  // "--5" or "0x-1".
  if (t.isEmpty() || !t.front().isLetterOrNumber()) return std::nullopt;
  bool ok = false;
  const qlonglong v = t.toLongLong(&ok, base);
  const qlonglong signedValue = negative ? -v : v;
  // The sign is applied in 64 bits before the range check, so "-2147483648" is accepted and
  // "2147483648" is not.
  if (!ok || signedValue < std::numeric_limits<int>::min() || signedValue > std::numeric_limits<int>::max())
    return std::nullopt;
  return static_cast<int>(signedValue);
}

}  // namespace

PreferenceValue readPreference(const std::optional<QString>& text, const PreferenceValue& fallback) {
  if (!text) return fallback;
  // A text key keeps the text as written, even when empty; only integer and boolean keys are
  // parsed.
  if (std::holds_alternative<QString>(fallback)) return *text;
  const auto v = integerOf(*text);
  if (!v) return fallback;
  // Example: "2" reads as true, "0" as false, and "yes" as the default.
  if (std::holds_alternative<bool>(fallback)) return *v != 0;
  return *v;
}

QString writtenPreference(const PreferenceValue& value) {
  if (const bool* b = std::get_if<bool>(&value)) return *b ? QStringLiteral("1") : QStringLiteral("0");
  if (const int* i = std::get_if<int>(&value)) return QString::number(*i);
  return std::get<QString>(value);
}

void Preferences::load(const IniFile& file) const {
  // Each handler runs before the next key is read, so later handlers see what earlier ones set.
  for (const PreferenceLoad& l : loads) l.apply(readPreference(file.value(kPreferencesSection, l.key), l.fallback));
}

void Preferences::save(IniFile& file) const {
  for (const PreferenceSave& s : saves) file.setValue(kPreferencesSection, s.key, writtenPreference(s.value()));
}

void Preferences::insertLoadAfter(std::string_view after, PreferenceLoad load) {
  // Searched from the back so that the new key goes after the last load of `after`; with a meter,
  // "ScaleMax" is loaded twice. at.base() is the position just past that entry, and an unknown key
  // appends.
  auto at = std::find_if(loads.rbegin(), loads.rend(), [&](const PreferenceLoad& l) { return l.key == after; });
  loads.insert(at == loads.rend() ? loads.end() : at.base(), std::move(load));
}

void Preferences::insertSaveAfter(std::string_view after, PreferenceSave save) {
  auto at = std::find_if(saves.begin(), saves.end(), [&](const PreferenceSave& s) { return s.key == after; });
  saves.insert(at == saves.end() ? saves.end() : at + 1, std::move(save));
}

void Preferences::remove(std::string_view key) {
  // Removes every entry of the key from both lists, including both "ScaleMax" loads.
  std::erase_if(loads, [&](const PreferenceLoad& l) { return l.key == key; });
  std::erase_if(saves, [&](const PreferenceSave& s) { return s.key == key; });
}

}  // namespace modules::framework
