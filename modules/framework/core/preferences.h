#pragma once
// The module's settings in its preference file, section "Preferences": which keys are read
// at start, in which order, and what each does to the module; which are written at close,
// in which order, from where. Integers are written in decimal, booleans as 1 and 0. A
// missing or unreadable value gives the key's default; a boolean is true for any integer
// other than 0.
//
// The lists are data, so that a model family can add keys of its own or leave some out
// (ModelFamilyPart::adjustPreferences).

#include <QString>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "modules/framework/core/ini_file.h"

namespace modules::framework {

inline constexpr const char* kPreferencesSection = "Preferences";

using PreferenceValue = std::variant<bool, int, QString>;

struct PreferenceLoad {
  std::string key;
  PreferenceValue fallback;  // the default; its type is the key's type
  std::function<void(const PreferenceValue&)> apply;
};

struct PreferenceSave {
  std::string key;
  std::function<PreferenceValue()> value;
};

class Preferences {
 public:
  // Each value is applied as soon as it is read, in load order.
  void load(const IniFile& file) const;
  // In save order.
  void save(IniFile& file) const;

  // A family's own key, read after the last read of `after` and written after `after`.
  void insertLoadAfter(std::string_view after, PreferenceLoad load);
  void insertSaveAfter(std::string_view after, PreferenceSave save);
  // Neither read nor written.
  void remove(std::string_view key);

  std::vector<PreferenceLoad> loads;
  std::vector<PreferenceSave> saves;
};

// The value of `text` as a value of `fallback`'s type, or `fallback`.
PreferenceValue readPreference(const std::optional<QString>& text, const PreferenceValue& fallback);
QString writtenPreference(const PreferenceValue& value);

}  // namespace modules::framework
