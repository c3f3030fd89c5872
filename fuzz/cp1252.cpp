// The Windows-1252 codec: any bytes come back unchanged through text, and any text becomes
// one byte a character.

#include <QString>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (platform::toCp1252(platform::fromCp1252(bytes)) != bytes) std::abort();
  std::u16string units(size / 2, u'\0');
  std::memcpy(units.data(), data, units.size() * 2);
  const QString text = QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
  if (platform::toCp1252(text).size() != static_cast<std::size_t>(text.size())) std::abort();
  return 0;
}
