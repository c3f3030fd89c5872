// The texts a data-logging module addresses to its instrument through the hub.

#include <gtest/gtest.h>

#include <QDateTime>

#include "modules/datalog/core/instrument_commands.h"

using namespace modules::datalog;

TEST(InstrumentCommands, AddressedBySerialNumber) {
  // A command is framed as X, the serial, Y, then the command text, with no separator; an empty
  // serial still yields both X and Y.
  EXPECT_EQ(addressedCommand("201234", "RefreshFeature"), "X201234YRefreshFeature");
  EXPECT_EQ(addressedCommand("201234", "p"), "X201234Yp");
  EXPECT_EQ(addressedCommand("", "GetMem"), "XYGetMem");
}

TEST(InstrumentCommands, ClockTextIsTwoFiguresEachWithSingleBlanks) {
  struct Case {
    QDate date;
    QTime time;
    const char* text;
  };
  const Case cases[] = {
      {QDate(2027, 1, 2), QTime(9, 7, 5), "27 01 02 09 07 05"},
      {QDate(2000, 12, 31), QTime(23, 59, 59), "00 12 31 23 59 59"},
      {QDate(2109, 10, 10), QTime(0, 0, 0), "09 10 10 00 00 00"},
  };
  // The fields are the year modulo 100, then month, day, hour, minute and second, each zero-padded
  // to two figures, so 2109 shows as 09.
  for (const auto& c : cases) EXPECT_EQ(clockText(QDateTime(c.date, c.time)), c.text);
  // The clock command is the addressed text TimeZ, followed directly by the clock text.
  EXPECT_EQ(clockCommand("201234", QDateTime(QDate(2026, 7, 3), QTime(14, 5, 9))), "X201234YTimeZ26 07 03 14 05 09");
}
