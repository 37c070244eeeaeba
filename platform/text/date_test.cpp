/*
 * Tests DateTime, which keeps a moment as a double count of days from 1899-12-30. The whole part
 * of that count is the date and the fraction is the time of day. Each test builds values through
 * FromParts, FromDate, FromIso or a raw day count, then converts them back the other way, so an
 * error in either direction fails. Field validation, millisecond rounding, ISO text and
 * comparisons are checked separately.
 */
#include "platform/text/date.h"

#include <gtest/gtest.h>

namespace evidor::text {
namespace {

// Each case is checked in both directions: parts to days, then days back to the same parts. The
// negative cases pin how time is stored before the epoch. For -36357.75, the whole part picks 15
// June 1800 and the size of the fraction, 0.75, gives 18:00. Years 1 and 9999 mark the two ends of
// the range.
TEST(DateTime, DayNumbers) {
  struct Case {
    DateParts parts;
    double days;
  };
  const Case cases[] = {
      {{1899, 12, 30, 0, 0, 0, 0}, 0},
      {{1900, 1, 1, 0, 0, 0, 0}, 2},
      {{2004, 3, 3, 0, 0, 0, 0}, 38049},
      {{2004, 3, 3, 12, 0, 0, 0}, 38049.5},
      {{2004, 3, 3, 6, 0, 0, 0}, 38049.25},
      {{2024, 2, 29, 0, 0, 0, 0}, 45351},
      {{1899, 12, 29, 6, 0, 0, 0}, -1.25},  // before the epoch the time still counts forward
      {{1800, 6, 15, 18, 0, 0, 0}, -36357.75},
      {{1, 1, 1, 0, 0, 0, 0}, -693593},
      {{9999, 12, 31, 0, 0, 0, 0}, 2958465},
  };
  for (const Case& c : cases) {
    auto dt = DateTime::FromParts(c.parts);
    ASSERT_TRUE(dt.has_value()) << c.days;
    EXPECT_DOUBLE_EQ(dt->Days(), c.days);
    EXPECT_EQ(DateTime(c.days).Parts(), c.parts) << c.days;
  }
}

TEST(DateTime, EveryDayOfSomeCenturiesRoundTrips) {
  auto first = DateTime::FromDate(1850, 1, 1)->Days();
  auto last = DateTime::FromDate(2150, 12, 31)->Days();
  // This walks about 110,000 consecutive days, one by one. ASSERT stops at the first failing day
  // instead of flooding the output with the days after it.
  for (double d = first; d <= last; d += 1) {
    DateParts p = DateTime(d).Parts();
    auto back = DateTime::FromParts(p);
    ASSERT_TRUE(back.has_value()) << d;
    ASSERT_EQ(back->Days(), d);
  }
}

// Each entry breaks one rule: 29 February in a common year, month 13 or 0, 31 April, a year
// outside 1..9999, hour 24, minute or second 60, or 1000 ms. 1900 is not a leap year because it is
// divisible by 100 but not by 400.
TEST(DateTime, InvalidFieldsGiveNothing) {
  const DateParts invalid[] = {
      {2023, 2, 29, 0, 0, 0, 0}, {2004, 13, 1, 0, 0, 0, 0}, {2004, 0, 1, 0, 0, 0, 0},
      {2004, 4, 31, 0, 0, 0, 0}, {0, 1, 1, 0, 0, 0, 0},     {10000, 1, 1, 0, 0, 0, 0},
      {2004, 1, 1, 24, 0, 0, 0}, {2004, 1, 1, 0, 60, 0, 0}, {2004, 1, 1, 0, 0, 60, 0},
      {2004, 1, 1, 0, 0, 0, 1000}, {1900, 2, 29, 0, 0, 0, 0},
  };
  for (const DateParts& p : invalid) {
    EXPECT_FALSE(DateTime::FromParts(p).has_value()) << p.year << "-" << p.month << "-" << p.day;
  }
  // 2000 is divisible by 400, so it is a leap year and 29 February is valid.
  EXPECT_TRUE(DateTime::FromDate(2000, 2, 29).has_value());
}

TEST(DateTime, TimeRoundsToMillisecondsAndCarriesIntoTheNextDay) {
  // 23:59:59.9996 is 0:00 of the next day once rounded.
  DateTime almost(38049 + (86'399'999.6 / 86'400'000.0));
  // 86,399,999.6 ms rounds to 86,400,000 ms, a whole day, so the date moves on to 4 March and no
  // time is left.
  EXPECT_EQ(almost.Parts(), (DateParts{2004, 3, 4, 0, 0, 0, 0}));
  EXPECT_FALSE(almost.HasTime());
  EXPECT_EQ(almost.DatePart().Days(), 38050);

  DateTime t = *DateTime::FromParts(2004, 3, 3, 14, 5, 9, 250);
  EXPECT_TRUE(t.HasTime());
  EXPECT_EQ(t.DatePart().Days(), 38049);
  // TimePart keeps only the fraction, so its date is the epoch day itself.
  EXPECT_EQ(t.TimePart().Parts(), (DateParts{1899, 12, 30, 14, 5, 9, 250}));
  EXPECT_EQ(t.Year(), 2004);
  EXPECT_EQ(t.Month(), 3);
  EXPECT_EQ(t.Day(), 3);
}

// ToIso always writes the seconds and adds three-digit milliseconds only when they are not zero.
// The year is padded to four digits.
TEST(DateTime, IsoText) {
  EXPECT_EQ(DateTime::FromDate(2004, 3, 3)->ToIso(), "2004-03-03 00:00:00");
  EXPECT_EQ(DateTime::FromDate(2004, 3, 3)->ToIsoDate(), "2004-03-03");
  EXPECT_EQ(DateTime::FromParts(2004, 3, 3, 14, 5, 9)->ToIso(), "2004-03-03 14:05:09");
  EXPECT_EQ(DateTime::FromParts(2004, 3, 3, 14, 5, 9, 7)->ToIso(), "2004-03-03 14:05:09.007");
  EXPECT_EQ(DateTime(-1.25).ToIso(), "1899-12-29 06:00:00");
  EXPECT_EQ(DateTime::FromDate(1, 1, 1)->ToIso(), "0001-01-01 00:00:00");

  struct Case {
    const char* text;
    double days;  // < -1e6: not accepted
  };
  // Accepted forms use a blank or 'T' between date and time, and the seconds may be left out. Only
  // milliseconds of a fraction survive: ".123456" gives 123 ms. Rejected forms include unpadded
  // fields, any trailing character including a blank, impossible dates, hour 24 and a point with
  // no digits after it.
  const Case cases[] = {
      {"2004-03-03", 38049},
      {"2004-03-03 12:00", 38049.5},
      {"2004-03-03 06:00:00", 38049.25},
      {"2004-03-03T06:00:00", 38049.25},
      {"2004-03-03 00:00:00.5", 38049 + 500 / 86'400'000.0},
      {"2004-03-03 00:00:00.123456", 38049 + 123 / 86'400'000.0},
      {"1899-12-29 06:00:00", -1.25},
      {"", -2e6},
      {"2004-3-3", -2e6},
      {"2004-03-03x", -2e6},
      {"2004-03-03 ", -2e6},
      {"2004-02-30", -2e6},
      {"2004-03-03 24:00:00", -2e6},
      {"2004-03-03 12:00:00.", -2e6},
      {"3.3.2004", -2e6},
  };
  for (const Case& c : cases) {
    auto dt = DateTime::FromIso(c.text);
    if (c.days < -1e6) {
      EXPECT_FALSE(dt.has_value()) << c.text;
    } else {
      ASSERT_TRUE(dt.has_value()) << c.text;
      EXPECT_DOUBLE_EQ(dt->Days(), c.days) << c.text;
    }
  }
}

TEST(DateTime, TodayHasNoTimeAndComparisonsFollowTheDays) {
  DateTime today = DateTime::Today();
  EXPECT_FALSE(today.HasTime());
  // Today has no time part, so it can never be later than Now on the same day.
  EXPECT_LE(today, DateTime::Now());
  EXPECT_GT(today.Year(), 2000);
  EXPECT_LT(DateTime(1.0), DateTime(2.0));
}

}  // namespace
}  // namespace evidor::text
