#pragma once
// Text crosses the link, sits in configuration blocks and goes into files as Windows-1252
// bytes; it becomes a QString only where a widget shows it or the user types it.

#include <QString>
#include <string>
#include <string_view>

namespace platform {

QString fromCp1252(std::string_view bytes);
// Characters Windows-1252 cannot hold become '?'.
std::string toCp1252(const QString& text);

}  // namespace platform
