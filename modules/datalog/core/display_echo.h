#pragma once
// The numeric readout's texts: the instrument's own display as the hub relays it
// ("DISP<value>_<units>"), and the module's own rate in the chosen unit.

#include <QLocale>
#include <QString>
#include <optional>
#include <string_view>

#include "modules/datalog/core/variant.h"

namespace modules::datalog {

struct DisplayEcho {
  QString value;  // as the readout shows it
  QString units;  // as received
  std::optional<double> number;  // the value as a number, in `units`
  bool operator==(const DisplayEcho&) const = default;
};

// The text is a display message: it begins with "DISP".
bool isDisplayMessage(std::string_view text);

// A display message (Windows-1252) read into the readout's value and unit texts. The hub
// relays the instrument's display number as a whole number, in thousandths for "mR/h" and
// "uSv/h" and in hundredths for "Bq ..." and "cps..." (each row only where the variant has
// it); any other unit is shown as a whole number of at most five significant figures. A value
// containing "E" is shown as received. With the locale's thousands separator and decimals by
// size. None for a text that is no display message or is malformed (no "_" after the value,
// or a value that is no number): the readout then keeps the last good display.
std::optional<DisplayEcho> readDisplayEcho(std::string_view text, const Variant& variant,
                                           const QLocale& locale = QLocale());

// A rate as the readout shows it: without its unit, with thousands separators and the
// unit's decimals by size. Empty for NaN (a second with no rate in that unit) and for a
// `unit` that is no framework::UnitIndex; with no unit selected the caller leaves the
// readout as it is instead.
QString readoutText(double rate, int unit, const QLocale& locale = QLocale());

}  // namespace modules::datalog
