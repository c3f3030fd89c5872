/*
 * Converts between DateTime and a count of seconds from 1970-01-01 by treating each year as
 * starting in March, so the leap day falls at its end, and by splitting days into 400-year eras of
 * 146097 days so that negative counts work too. It also checks a DateTime's fields and packs
 * two-digit values as BCD.
 */
#include "sim/clock.h"

namespace sim {
namespace {

// Days from 1970-01-01 to y-m-d, after H. Hinnant's days_from_civil.
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
  // January and February count as months 13 and 14 of the year before; for example 2000-02-29
  // becomes year 1999 with doy (153*11+2)/5 + 28 = 365, the last day of that shifted year.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int daysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : days[m - 1];
}

}  // namespace

std::int64_t toSeconds(const DateTime& t) {
  return daysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

DateTime fromSeconds(std::int64_t s) {
  // Division truncates toward zero, so -1 s first gives days 0 and rest -1; the adjustment turns
  // it into day -1 at 86399 s, that is 1969-12-31 23:59:59.
  std::int64_t days = s / 86400, rest = s % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // civil_from_days
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  DateTime t;
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2));
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest % 3600 / 60);
  t.second = static_cast<int>(rest % 60);
  return t;
}

bool isValid(const DateTime& t) {
  return t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= daysInMonth(t.year, t.month) && t.hour >= 0 &&
         t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 && t.second < 60;
}

// Only the last two decimal digits are kept: 2024 gives 0x24.
std::uint8_t toBcd(int v) { return static_cast<std::uint8_t>((v / 10 % 10) << 4 | v % 10); }

bool fromBcd(std::uint8_t b, int& v) {
  // 0x4A is refused because its low nibble is 10; 0x59 gives 59.
  if ((b >> 4) > 9 || (b & 15) > 9) return false;
  v = (b >> 4) * 10 + (b & 15);
  return true;
}

}  // namespace sim
