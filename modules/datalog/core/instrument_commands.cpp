/*
 * Builds the text commands addressed to one instrument: "X", the serial, "Y", then the command
 * word; the clock command appends "TimeZ" and a two-digit year, month, day, hour, minute and
 * second.
 */
#include "modules/datalog/core/instrument_commands.h"

#include <cstdio>

namespace modules::datalog {

// Serial "123" and word "Start" give "X123YStart".
std::string addressedCommand(std::string_view serial, std::string_view word) {
  std::string text = "X";
  text.append(serial);
  text += 'Y';
  text.append(word);
  return text;
}

std::string clockText(const QDateTime& localTime) {
  const QDate d = localTime.date();
  const QTime t = localTime.time();
  char buf[32];
  // Only digits and blanks, so the process's C locale plays no part.
  std::snprintf(buf, sizeof buf, "%02d %02d %02d %02d %02d %02d", ((d.year() % 100) + 100) % 100, d.month(), d.day(),
                t.hour(), t.minute(), t.second());
  return buf;
}

std::string clockCommand(std::string_view serial, const QDateTime& localTime) {
  return addressedCommand(serial, "TimeZ" + clockText(localTime));
}

}  // namespace modules::datalog
