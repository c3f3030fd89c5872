/*
 * Turns the hub's relayed display messages and the module's own rates into readout text.
 * readDisplayEcho strips "DISP", splits at the first "_", parses the value with from_chars and
 * scales it by unit (thousandths, hundredths or whole). fixed then picks the decimals from the
 * scaled value's size through one Decimals row. readoutText applies the same rows to a rate by
 * unit index.
 */
#include "modules/datalog/core/display_echo.h"

#include <array>
#include <charconv>
#include <cmath>

#include "modules/framework/core/units.h"
#include "platform/encoding.h"

namespace modules::datalog {
namespace {

// Decimals for a value below 1, below 10, below 100, below 1000, and from 1000 on.
using Decimals = std::array<int, 5>;

constexpr Decimals kThousandths = {3, 2, 2, 1, 0};  // mR/h, µSv/h
constexpr Decimals kBqEcho = {2, 1, 1, 0, 0};
constexpr Decimals kCpsEcho = {2, 2, 1, 0, 0};
constexpr Decimals kCpsRate = {2, 1, 0, 0, 0};
constexpr Decimals kWhole = {1, 0, 0, 0, 0};  // cpm and µR/h rates

// Decimals by magnitude: 0.5 with kThousandths gives 3, 250 gives 1, 1500 gives 0; any negative
// value takes the first entry.
int decimalsFor(double v, const Decimals& d) {
  if (v < 1) return d[0];
  if (v < 10) return d[1];
  if (v < 100) return d[2];
  if (v < 1000) return d[3];
  return d[4];
}

QString fixed(double v, const Decimals& d, const QLocale& locale) { return locale.toString(v, 'f', decimalsFor(v, d)); }

// The value rounded to five significant figures, then to a whole number (123456: 123,460).
// to_chars and from_chars, since printf and strtod follow the process's C locale, which a Qt
// program sets from the environment.
QString wholeOfFiveFigures(double v, const QLocale& locale) {
  char buf[32];
  // Four digits after the point in scientific form make five significant figures; if to_chars
  // fails, the unrounded value is kept.
  const auto written = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 4);
  double rounded = v;
  if (written.ec == std::errc{}) std::from_chars(buf, written.ptr, rounded);
  return locale.toString(rounded, 'f', 0);
}

std::optional<double> numberOf(std::string_view text) {
  double v = 0;
  const auto end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, v);
  // from_chars also reads "inf" and "nan", which no display shows.
  if (ec != std::errc{} || ptr != end || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

bool isDisplayMessage(std::string_view text) { return text.starts_with("DISP"); }

std::optional<DisplayEcho> readDisplayEcho(std::string_view text, const Variant& variant, const QLocale& locale) {
  if (!isDisplayMessage(text)) return std::nullopt;
  text.remove_prefix(4);
  const auto separator = text.find('_');
  if (separator == std::string_view::npos) return std::nullopt;
  const std::string_view value = text.substr(0, separator);
  const std::string_view units = text.substr(separator + 1);

  DisplayEcho echo;
  echo.units = platform::fromCp1252(units);
  // A value with an exponent is passed through as text; its number is none when it does not parse
  // completely.
  if (value.find('E') != std::string_view::npos) {
    echo.value = platform::fromCp1252(value);
    echo.number = numberOf(value);
    return echo;
  }
  const auto v = numberOf(value);
  if (!v) return std::nullopt;
  // "DISP1234_mR/h" gives 1.234, shown with two decimals because it is below 10.
  if (units == "mR/h" || units == "uSv/h") {
    echo.value = fixed(*v / 1000, kThousandths, locale);
    echo.number = *v / 1000;
  } else if (variant.echoBqRow && units.starts_with("Bq ")) {
    echo.value = fixed(*v / 100, kBqEcho, locale);
    echo.number = *v / 100;
  } else if (variant.echoCpsRow && units.starts_with("cps")) {
    echo.value = fixed(*v / 100, kCpsEcho, locale);
    echo.number = *v / 100;
  } else {
    // Other units, including cps where the variant has no cps row: "DISP123456_cpm" shows 123,460
    // in an English locale, while the number stays 123456.
    echo.value = wholeOfFiveFigures(*v, locale);
    echo.number = *v;
  }
  return echo;
}

// cps keeps two decimals below 1, one below 10 and none from 10 on; cpm and µR/h show one decimal
// only below 1.
QString readoutText(double rate, int unit, const QLocale& locale) {
  using namespace framework;
  if (std::isnan(rate)) return {};
  switch (unit) {
    case kCps: return fixed(rate, kCpsRate, locale);
    case kCpm:
    case kMicroRh: return fixed(rate, kWhole, locale);
    case kMilliRh:
    case kMicroSvh: return fixed(rate, kThousandths, locale);
    default: return {};
  }
}

}  // namespace modules::datalog
