// The preference file's text as a user or another program may have left it: reading keys,
// writing one, and reading the result again, which must give back what was written.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>

#include "modules/framework/core/ini_file.h"
#include "platform/encoding.h"

using modules::framework::IniFile;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  static const char* const kSections[] = {"Preferences", "Logging", "[x", ""};
  static const char* const kKeys[] = {"Units", "ScaleMax", "a=b", " ", ";Alarm"};
  const char* section = in.PickValueInArray(kSections);
  const char* key = in.PickValueInArray(kKeys);
  // Plain letters and digits, so that what reads back is exactly what was written.
  std::string value = in.ConsumeRandomLengthString(32);
  for (char& c : value) c = static_cast<char>('a' + static_cast<unsigned char>(c) % 26);
  const std::string text = in.ConsumeRemainingBytesAsString();

  IniFile file(text);
  (void)file.value(section, key);
  (void)file.value("Preferences", "Units");
  file.setValue(section, key, platform::fromCp1252(value));
  const IniFile again(file.bytes());
  if (section[0] != '[' && section[0] && key[0] != ' ' && key[0] != ';' && std::string_view(key).find('=') == std::string_view::npos) {
    const auto back = again.value(section, key);
    if (!back || platform::toCp1252(*back) != value) std::abort();
  }
  return 0;
}
