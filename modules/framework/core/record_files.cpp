/*
 * Writes chart and grid records as Windows-1252 text with tab-separated fields and CRLF line ends,
 * with dates and numbers following a FileLocale taken from the desktop locale. Both writers gather
 * lines in a string and write it out whenever it reaches kChunk, stopping at the first short
 * write. saveReplacing goes through QSaveFile, so the old file stays until the commit. saveAsNew
 * refuses an existing file and removes one it could not finish. Failures come back as a
 * platform::Status of NotFound, Busy or System, carrying the device's error text.
 */
#include "modules/framework/core/record_files.h"

#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/encoding.h"

namespace modules::framework {
namespace {

// Eight columns: the time, then the seven kChartFields in this order.
constexpr const char* kChartHeading =
    "Date/Time\tcounts (1 sec)\tcps\tcpm\t\xB5R/h\tmR/h\t\xB5Sv/h\tAveraging Time (sec)\r\n";

// The chart file's fields after the time, in their order.
constexpr std::array<int, 7> kChartFields = {SeriesTot, SeriesCPS, SeriesCPM, SeriesuRh, SeriesmRh, SeriesuSvh,
                                             SeriesAvgTime};

// Lines are collected and written in pieces of about this size.
constexpr std::size_t kChunk = 1 << 16;

// Returns the first character of the format that is a candidate, for example '.' for "dd.MM.yyyy"
// with "/.-", and the fallback when none occurs.
char firstOf(const QString& format, const char* candidates, char fallback) {
  for (QChar c : format)
    for (const char* p = candidates; *p; ++p)
      if (c == QLatin1Char(*p)) return *p;
  return fallback;
}

// Always two digits: 7 gives "07", and 123 gives "23".
void appendTwo(std::string& out, int v) {
  out += static_cast<char>('0' + v / 10 % 10);
  out += static_cast<char>('0' + v % 10);
}

// "yyyy/MM/dd HH:mm:ss" with the locale's separators, in local time.
void appendTime(std::string& out, std::int64_t msecs, const FileLocale& l) {
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(msecs);
  const QDate d = at.date();
  const QTime t = at.time();
  char year[16];
  // The year has at least four digits, zero-padded.
  std::snprintf(year, sizeof year, "%04d", d.year());
  out += year;
  out += l.dateSeparator;
  appendTwo(out, d.month());
  out += l.dateSeparator;
  appendTwo(out, d.day());
  out += ' ';
  appendTwo(out, t.hour());
  out += l.timeSeparator;
  appendTwo(out, t.minute());
  out += l.timeSeparator;
  appendTwo(out, t.second());
}

// The buffer is emptied even after a short write; the result says whether every byte went out.
bool flush(QIODevice& out, std::string& buffer) {
  const bool ok = out.write(buffer.data(), static_cast<qint64>(buffer.size())) == static_cast<qint64>(buffer.size());
  buffer.clear();
  return ok;
}

std::string cellBytes(const QString& cell) {
  QString text = cell;
  // Locales that group thousands with a narrow no-break space: Windows-1252 has only the
  // ordinary one.
  text.replace(QChar(0x202F), QChar(0x00A0));
  return platform::toCp1252(text);
}

platform::Status fileFault(const std::filesystem::path& file, const QFileDevice& device, int err) {
  const std::string what = file.string() + ": " + device.errorString().toStdString();
  // A missing file or folder is NotFound; any other errno is System.
  if (err == ENOENT || err == ENOTDIR) return platform::Status::fail(platform::Fault::NotFound, what);
  return platform::Status::fail(platform::Fault::System, what);
}

}  // namespace

FileLocale FileLocale::of(const QLocale& locale) {
  FileLocale l;
  l.dateSeparator = firstOf(locale.dateFormat(QLocale::ShortFormat), "/.-", '/');
  l.timeSeparator = firstOf(locale.timeFormat(QLocale::LongFormat), ":.", ':');
  const QString point = locale.decimalPoint();
  // The decimal point is kept only when it is one ASCII character; otherwise FileLocale's own
  // default stays.
  if (point.size() == 1 && point[0].unicode() < 0x80) l.decimalPoint = static_cast<char>(point[0].unicode());
  return l;
}

std::string generalNumber(double v, char decimalPoint) {
  // This also catches -0.0, which compares equal to 0.
  if (v == 0) return "0";
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  // Fifteen significant figures, rounded once: d.dddddddddddddde[+-]x.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", v);
  std::string text(buf);
  std::string out;
  std::size_t pos = 0;
  if (text[pos] == '-') {
    out += '-';
    ++pos;
  }
  const std::size_t e = text.find('e');
  // Takes the leading digit and the fourteen after the point, then cuts trailing zeros. For
  // example, 0.975 prints as "9.75000000000000e-01", giving digits "975" and exponent -1.
  std::string digits = text.substr(pos, 1) + text.substr(pos + 2, e - pos - 2);
  const int exponent = std::atoi(text.c_str() + e + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  // Exponential form is used below 1e-5 and from 1e15 up: 0.000001 gives "1E-6", and 1.5e20 gives
  // "1.5E20".
  if (exponent < -5 || exponent >= 15) {
    out += digits[0];
    if (digits.size() > 1) {
      out += decimalPoint;
      out.append(digits, 1, std::string::npos);
    }
    out += 'E';
    out += std::to_string(exponent);
    return out;
  }
  if (exponent < 0) {
    out += '0';
    out += decimalPoint;
    // Leading zeros go after the point: 0.00123 has exponent -3, so two zeros give "0.00123", and
    // 0.975 gives "0.975".
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
    return out;
  }
  const auto whole = static_cast<std::size_t>(exponent) + 1;
  // Whole numbers are padded: 1000 has digits "1" and exponent 3, giving "1000". 2.6 splits into
  // "2", the point and "6".
  if (digits.size() <= whole) {
    out += digits;
    out.append(whole - digits.size(), '0');
  } else {
    out.append(digits, 0, whole);
    out += decimalPoint;
    out.append(digits, whole, std::string::npos);
  }
  return out;
}

QString automaticName(const QString& prefix, const QDateTime& at) {
  return prefix + at.toString(QStringLiteral("yyyy_MM_dd HH.mm.ss")) + QStringLiteral(".txt");
}

bool writeChartFile(QIODevice& out, const ChartPoints& points, const FileLocale& locale) {
  std::string buffer(kChartHeading);
  buffer.reserve(kChunk + 256);
  // Each line is the time followed by seven tab-led fields; an empty field still keeps its tab, so
  // the columns line up with the heading.
  for (std::int64_t i = 0; i < points.size(); ++i) {
    appendTime(buffer, points.time(i), locale);
    for (int series : kChartFields) {
      buffer += '\t';
      // NaN is no value (an uncalibrated instrument's dose rates): an empty field.
      if (const double v = points.value(series, i); !std::isnan(v)) buffer += generalNumber(v, locale.decimalPoint);
    }
    buffer += "\r\n";
    if (buffer.size() >= kChunk && !flush(out, buffer)) return false;
  }
  return flush(out, buffer);
}

bool writeGridFile(QIODevice& out, int rows, const std::function<GridRow(int)>& rowAt) {
  std::string buffer;
  // There is no heading here. Cells are joined by tabs, and a row of no cells gives an empty line.
  for (int r = 0; r < rows; ++r) {
    const GridRow row = rowAt(r);
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c > 0) buffer += '\t';
      buffer += cellBytes(row[c]);
    }
    buffer += "\r\n";
    if (buffer.size() >= kChunk && !flush(out, buffer)) return false;
  }
  return flush(out, buffer);
}

platform::Status saveReplacing(const std::filesystem::path& file, const FileWriter& write) {
  QSaveFile out(QString::fromStdString(file.string()));
  // errno is cleared so that the fault reports what this open, write or commit set.
  errno = 0;
  if (!out.open(QIODevice::WriteOnly)) return fileFault(file, out, errno);
  if (!write(out)) {
    const int err = errno;
    // The error is read before cancelWriting, which leaves any existing file as it was.
    out.cancelWriting();
    return fileFault(file, out, err);
  }
  if (!out.commit()) return fileFault(file, out, errno);
  return platform::Status::success();
}

platform::Status saveAsNew(const std::filesystem::path& file, const FileWriter& write) {
  QFile out(QString::fromStdString(file.string()));
  errno = 0;
  if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    // NewOnly fails on an existing file, and that is reported as Busy, not as a system fault.
    if (errno == EEXIST || out.exists()) return platform::Status::fail(platform::Fault::Busy, file.string());
    return fileFault(file, out, errno);
  }
  const bool written = write(out) && out.flush();
  // errno is kept before close, which may change it.
  const int err = errno;
  out.close();
  // Success needs the writer and the flush to succeed and the device to report no error after
  // closing.
  if (written && out.error() == QFileDevice::NoError) return platform::Status::success();
  const platform::Status fault = fileFault(file, out, err);
  // Half a file is worse than none: the points it held are still in memory and go into
  // the next attempt.
  out.remove();
  return fault;
}

}  // namespace modules::framework
