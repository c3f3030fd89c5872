#pragma once
// The chart and grid files: tab-delimited Windows-1252 text, one record a line, CR LF line
// ends, no quoting; and how they reach the disk.

#include <QChar>
#include <QDateTime>
#include <QIODevice>
#include <QLocale>
#include <QString>
#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "modules/framework/core/chart_points.h"
#include "platform/status.h"

namespace modules::framework {

// The user's separators as the files use them.
struct FileLocale {
  char dateSeparator = '/';
  char timeSeparator = ':';
  char decimalPoint = '.';

  // The locale's own where it has a usual one ("/", "." or "-" in dates, ":" or "." in
  // times, an ASCII decimal point); the defaults above otherwise.
  static FileLocale of(const QLocale& locale);
};

// The general number format: at most 15 significant figures, no trailing zeros, a decimal
// point only when needed, no thousands separator; below 0.00001 (other than 0) or with
// more than 15 figures before the point, exponent notation ("1E-6", "1.5E15").
std::string generalNumber(double v, char decimalPoint = '.');

// "Grid 2013_05_17 14.03.59.txt" for `prefix` "Grid " and that time.
QString automaticName(const QString& prefix, const QDateTime& at);

// The chart file: a heading line, then one line per point, oldest first.
bool writeChartFile(QIODevice& out, const ChartPoints& points, const FileLocale& locale);

using GridRow = std::array<QString, 4>;
// The grid file: rows 0 (the headings) to `rows` - 1, their cells as displayed.
bool writeGridFile(QIODevice& out, int rows, const std::function<GridRow(int)>& row);

using FileWriter = std::function<bool(QIODevice&)>;
// Creates or replaces the file; an existing file stays as it was unless the new one is
// written whole.
platform::Status saveReplacing(const std::filesystem::path& file, const FileWriter& write);
// Creates the file only if no file of that name exists (Busy otherwise); a file that
// cannot be written whole is removed again.
platform::Status saveAsNew(const std::filesystem::path& file, const FileWriter& write);

}  // namespace modules::framework
