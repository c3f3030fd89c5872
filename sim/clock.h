#pragma once
// The instruments' calendar clock: seconds counted on a proleptic Gregorian calendar with no
// time zone (the instrument keeps local time and knows nothing of zones), and the packed
// BCD bytes its records and the clock-set command use.

#include <cstdint>

namespace sim {

struct DateTime {
  int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

std::int64_t toSeconds(const DateTime& t);
DateTime fromSeconds(std::int64_t s);
bool isValid(const DateTime& t);

std::uint8_t toBcd(int v);  // 0..99
// False for a byte whose nibbles are not both decimal.
bool fromBcd(std::uint8_t b, int& v);

}  // namespace sim
