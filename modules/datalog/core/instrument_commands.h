#pragma once
// The texts a data-logging module sends the hub to act on its instrument. The hub takes
// what lies between the leading "X" and the first "Y" as the instrument's serial number and
// the rest as the command.

#include <QDateTime>
#include <string>
#include <string_view>

namespace modules::datalog {

// "X" serial "Y" word, e.g. "X201234YRefreshFeature". An empty serial number (no block yet)
// makes a command the hub applies to no instrument.
std::string addressedCommand(std::string_view serial, std::string_view word);

// "yy mm dd hh nn ss": two figures each with a leading zero, hours 0 to 23, single blanks.
// The hub reads each pair as the hexadecimal of one byte, so the instrument gets packed BCD.
std::string clockText(const QDateTime& localTime);

// "X" serial "YTimeZ" and the clock text, nothing between "Z" and the time.
std::string clockCommand(std::string_view serial, const QDateTime& localTime);

}  // namespace modules::datalog
