/*
 * Tests regional formats against the Czech default and the en_US table entry. The tests cover
 * locale lookup, environment precedence, number and date formatting, and parsing. Environment
 * tests run in a fixture that clears the four locale variables and puts them back afterwards. They
 * call FromEnvironment directly, because CurrentFormat is built once and cached. Several tests
 * check round trips: what a Format function writes, the matching Parse function reads back.
 */
#include "platform/text/regional.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace evidor::text {
namespace {

const RegionalFormat kCzech = RegionalFormat::Czech();
// The codeset is cut from the name, so this is the same as "en_US".
const RegionalFormat kUs = RegionalFormat::ForLocale("en_US.UTF-8");

// The result is dereferenced without a check, so this helper is only for valid dates and times.
// Milliseconds are left at 0.
DateTime At(int y, int m, int d, int h = 0, int n = 0, int s = 0) {
  return *DateTime::FromParts(y, m, d, h, n, s);
}

TEST(RegionalFormat, CzechDefaults) {
  EXPECT_EQ(kCzech.decimal_separator, ',');
  EXPECT_EQ(kCzech.thousands_separator, "");
  EXPECT_EQ(kCzech.short_date, "d.M.yyyy");
  EXPECT_EQ(kCzech.time, "H:mm:ss");
}

TEST(RegionalFormat, LocaleNames) {
  struct Case {
    const char* name;
    char decimal;
    const char* date;
  };
  // "C.UTF-8" is cut to "C" and "de_DE@euro" to "de_DE". An unknown "xx_YY" falls back to Czech.
  const Case cases[] = {
      {"cs_CZ.UTF-8", ',', "d.M.yyyy"}, {"C", ',', "d.M.yyyy"},
      {"POSIX", ',', "d.M.yyyy"},       {"", ',', "d.M.yyyy"},
      {"C.UTF-8", ',', "d.M.yyyy"},     {"xx_YY", ',', "d.M.yyyy"},
      {"en_US.UTF-8", '.', "M/d/yyyy"}, {"en_GB", '.', "dd/MM/yyyy"},
      {"de_DE@euro", ',', "dd.MM.yyyy"}, {"sk_SK.UTF-8", ',', "d. M. yyyy"},
  };
  for (const Case& c : cases) {
    RegionalFormat f = RegionalFormat::ForLocale(c.name);
    EXPECT_EQ(f.decimal_separator, c.decimal) << c.name;
    EXPECT_EQ(f.short_date, c.date) << c.name;
  }
}

// Sets the locale variables for one test and puts the old values back.
class LocaleEnvironment : public ::testing::Test {
 protected:
  // Every variable is unset after it is saved, so each test starts with none of them set and
  // FromEnvironment sees the Czech default.
  void SetUp() override {
    for (const char* v : kVars) {
      const char* old = std::getenv(v);
      saved_.push_back(old ? std::optional<std::string>(old) : std::nullopt);
      unsetenv(v);
    }
  }
  // A variable that was absent before the test is unset again rather than left with the test's
  // value.
  void TearDown() override {
    for (std::size_t i = 0; i < std::size(kVars); ++i) {
      if (saved_[i]) setenv(kVars[i], saved_[i]->c_str(), 1);
      else unsetenv(kVars[i]);
    }
  }
  // Tests index values in this same order: LC_ALL, LC_TIME, LC_NUMERIC, LANG.
  static constexpr const char* kVars[4] = {"LC_ALL", "LC_TIME", "LC_NUMERIC", "LANG"};
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(LocaleEnvironment, FirstSetVariableWins) {
  EXPECT_EQ(RegionalFormat::FromEnvironment(), kCzech);
  // With LANG as the only variable, both dates and numbers follow it.
  setenv("LANG", "en_US.UTF-8", 1);
  EXPECT_EQ(RegionalFormat::FromEnvironment(), kUs);
  setenv("LC_ALL", "", 1);  // empty counts as unset
  EXPECT_EQ(RegionalFormat::FromEnvironment(), kUs);
  // "C" in LC_ALL wins over LANG and maps to Czech.
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(RegionalFormat::FromEnvironment(), kCzech);
}

TEST_F(LocaleEnvironment, DatesFollowTheTimeLocaleNumbersTheNumericOne) {
  struct Case {
    const char* lc_all;
    const char* lc_time;
    const char* lc_numeric;
    const char* lang;
    const char* date;
    const char* time;
    char decimal;
  };
  const Case cases[] = {
      // LC_TIME alone decides dates, not numbers.
      {nullptr, "en_US.UTF-8", nullptr, "cs_CZ.UTF-8", "M/d/yyyy", "h:mm:ss tt", ','},
      // LC_NUMERIC alone decides numbers, not dates.
      {nullptr, nullptr, "en_US.UTF-8", "cs_CZ.UTF-8", "d.M.yyyy", "H:mm:ss", '.'},
      {nullptr, "de_DE.UTF-8", "en_GB.UTF-8", "cs_CZ.UTF-8", "dd.MM.yyyy", "HH:mm:ss", '.'},
      // Without their own variable both fall back to LANG.
      {nullptr, nullptr, nullptr, "de_DE.UTF-8", "dd.MM.yyyy", "HH:mm:ss", ','},
      // LC_ALL overrides both.
      {"cs_CZ.UTF-8", "en_US.UTF-8", "en_US.UTF-8", "en_US.UTF-8", "d.M.yyyy", "H:mm:ss", ','},
  };
  for (const Case& c : cases) {
    const char* values[4] = {c.lc_all, c.lc_time, c.lc_numeric, c.lang};
    for (std::size_t i = 0; i < 4; ++i) {
      if (values[i]) setenv(kVars[i], values[i], 1);
      else unsetenv(kVars[i]);
    }
    RegionalFormat f = RegionalFormat::FromEnvironment();
    EXPECT_EQ(f.short_date, c.date) << c.date << " " << c.decimal;
    EXPECT_EQ(f.time, c.time) << c.date << " " << c.decimal;
    EXPECT_EQ(f.decimal_separator, c.decimal) << c.date;
  }
}

TEST(FormatFloat, AsAFloatFieldShowsIt) {
  struct Case {
    double value;
    const char* czech;
  };
  // The cases cover both notations, the -0 sign, trimming of trailing zeros, and a carry that
  // moves the exponent. 999999999999999.9 rounds to 1E+15 and so switches to scientific notation.
  const Case cases[] = {
      {12.5, "12,5"},       {0.1, "0,1"},
      {-2.75, "-2,75"},     {100, "100"},
      {0, "0"},             {-0.0, "0"},
      {1.0 / 3, "0,333333333333333"},
      {0.00001, "0,00001"}, {1e-6, "1E-6"},
      {0.000012345, "0,000012345"},
      {123456789012345.6, "123456789012346"},
      {1e15, "1E+15"},      {1.5e20, "1,5E+20"},
      {-2.5e-7, "-2,5E-7"}, {1e100, "1E+100"},
      // 15 significant digits: the noise of binary sums does not show.
      {0.1 + 0.2, "0,3"},
      {13.655000000000001, "13,655"},
      {1250.5 + 640.25 + 3400 + 0.1, "5290,85"},
      {-13.655000000000001, "-13,655"},
      // Rounding may carry into the next power of ten.
      {999999999999999.9, "1E+15"},
      {0.99999999999999999, "1"},
      {9.9999999999999999e-6, "0,00001"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatFloat(c.value, kCzech), c.czech) << c.value;
  }
  // Only the decimal separator changes with the format.
  EXPECT_EQ(FormatFloat(12.5, kUs), "12.5");
  // INT64_MIN is written as -max - 1 because the literal 9223372036854775808 does not fit in a
  // long long.
  EXPECT_EQ(FormatInteger(-9223372036854775807LL - 1), "-9223372036854775808");
  EXPECT_EQ(FormatInteger(42), "42");
}

TEST(FormatFloat, ReadsBackToTheValueRoundedTo15Digits) {
  // A fixed seed makes the 20,000 values the same on every run.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> mantissa(-10, 10);
  std::uniform_int_distribution<int> exponent(-30, 30);
  for (int i = 0; i < 20000; ++i) {
    // Magnitudes range from about 1e-30 to 1e31, so both plain and scientific notation are
    // exercised.
    double v = mantissa(random) * std::pow(10.0, exponent(random));
    std::string text = FormatFloat(v, kCzech);
    auto back = ParseFloat(text, kCzech);
    ASSERT_TRUE(back.has_value()) << text;
    // Within half a unit of the 15th digit, and the text is stable when written again.
    ASSERT_LE(std::fabs(*back - v), std::fabs(v) * 6e-15) << text;
    // Writing the parsed value again must give the same text, so rounding does not drift.
    ASSERT_EQ(FormatFloat(*back, kCzech), text) << text;
  }
}

TEST(ParseFloat, CommaOrDot) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  // "1 000" is rejected because no thousands separator is accepted. "1 or 1=1" fails on its
  // trailing text. "1e400" is out of range.
  const Case cases[] = {
      {"12,5", 12.5},    {"12.5", 12.5},     {" -3 ", -3.0},    {"+4", 4.0},
      {"1e3", 1000.0},   {"1,5E-2", 0.015},  {",5", 0.5},       {"5,", 5.0},
      {"0", 0.0},        {"", std::nullopt}, {"  ", std::nullopt},
      {"abc", std::nullopt},      {"1,2,3", std::nullopt},    {"1.2,3", std::nullopt},
      {"12a", std::nullopt},      {"1 or 1=1", std::nullopt}, {"inf", std::nullopt},
      {"nan", std::nullopt},      {"1e", std::nullopt},       {"1e400", std::nullopt},
      {"--1", std::nullopt},      {"1 000", std::nullopt},    {",", std::nullopt},
      {"-", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseFloat(c.text, kCzech), c.value) << '"' << c.text << '"';
  }
  // A comma is accepted even under the US format.
  EXPECT_EQ(ParseFloat("12,5", kUs), 12.5);
}

TEST(ParseInteger, WholeNumbersOnly) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  };
  const Case cases[] = {
      {"42", 42},
      {" -7 ", -7},
      {"+8", 8},
      {"9223372036854775807", 9223372036854775807LL},
      {"9223372036854775808", std::nullopt},
      {"4.0", std::nullopt},
      {"", std::nullopt},
      {"+-1", std::nullopt},
      {"1 or 1=1", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseInteger(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(FormatDate, CzechAndUs) {
  DateTime date = At(2004, 3, 3);
  DateTime with_time = At(2004, 3, 3, 14, 5, 9);
  DateTime morning = At(2024, 12, 24, 9, 5, 0);
  EXPECT_EQ(FormatDate(date, kCzech), "3.3.2004");
  EXPECT_EQ(FormatDateTime(date, kCzech), "3.3.2004");
  EXPECT_EQ(FormatDateTime(with_time, kCzech), "3.3.2004 14:05:09");
  EXPECT_EQ(FormatDate(with_time, kCzech), "3.3.2004");
  EXPECT_EQ(FormatTime(with_time, kCzech), "14:05:09");
  EXPECT_EQ(FormatTime(morning, kCzech), "9:05:00");
  EXPECT_EQ(FormatDateTime(morning, kCzech), "24.12.2024 9:05:00");
  // tt adds "PM" and h writes 14 as 2.
  EXPECT_EQ(FormatDateTime(with_time, kUs), "3/3/2004 2:05:09 PM");
  EXPECT_EQ(FormatDate(date, RegionalFormat::ForLocale("de_DE")), "03.03.2004");
  // yyyy pads a three-digit year to four digits.
  EXPECT_EQ(FormatDate(At(812, 1, 5), kCzech), "5.1.0812");
}

TEST(ParseDate, CzechForms) {
  const int this_year = DateTime::Today().Year();
  struct Case {
    const char* text;
    std::optional<DateTime> value;
  };
  const Case cases[] = {
      {"3.3.2004", At(2004, 3, 3)},
      {"03.03.2004", At(2004, 3, 3)},
      {" 3. 3. 2004 ", At(2004, 3, 3)},
      {"29.2.2024", At(2024, 2, 29)},
      {"3.3.04", At(2004, 3, 3)},
      {"24.12", At(this_year, 12, 24)},
      {"24.12.", At(this_year, 12, 24)},
      {"3.3.2004.", At(2004, 3, 3)},
      {"29.2.2023", std::nullopt},
      {"1.13.2004", std::nullopt},
      {"3/3/2004", std::nullopt},
      {"a.b.c", std::nullopt},
      {"", std::nullopt},
      {"3.3.2004.1", std::nullopt},
      {"3..2004", std::nullopt},
      {"3.3.20041", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseDate(c.text, kCzech), c.value) << '"' << c.text << '"';
  }
  EXPECT_EQ(ParseDate("3/14/2004", kUs), At(2004, 3, 14));
  // The Slovak pattern also separates with '.', and the blanks around each part are trimmed.
  EXPECT_EQ(ParseDate("3. 3. 2004.", RegionalFormat::ForLocale("sk_SK")), At(2004, 3, 3));
}

TEST(ParseDateTime, DateWithOptionalTime) {
  struct Case {
    const char* text;
    std::optional<DateTime> value;
  };
  // "14:05" has no blank before its colon, so it fails. "3.3.2004 14" has no colon, so the whole
  // text is read as a date and fails.
  const Case cases[] = {
      {"3.3.2004 14:05", At(2004, 3, 3, 14, 5, 0)},
      {"3.3.2004 14:05:09", At(2004, 3, 3, 14, 5, 9)},
      {" 3. 3. 2004  7:00 ", At(2004, 3, 3, 7, 0, 0)},
      {"3.3.2004", At(2004, 3, 3)},
      {"3.3.2004 25:00", std::nullopt},
      {"3.3.2004 14:60", std::nullopt},
      {"14:05", std::nullopt},
      {"3.3.2004 14", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseDateTime(c.text, kCzech), c.value) << '"' << c.text << '"';
  }
  EXPECT_EQ(ParseDateTime("3/3/2004 2:05:09 PM", kUs), At(2004, 3, 3, 14, 5, 9));
  // What FormatDateTime writes reads back.
  DateTime t = At(2031, 11, 9, 23, 59, 58);
  // 23:59:58 is written and read back under both formats, including the US PM marker.
  EXPECT_EQ(ParseDateTime(FormatDateTime(t, kCzech), kCzech), t);
  EXPECT_EQ(ParseDateTime(FormatDateTime(t, kUs), kUs), t);
}

TEST(ParseTime, HoursMinutesSeconds) {
  auto time = [](int h, int n, int s) { return DateTime((h * 3600 + n * 60 + s) / 86400.0); };
  EXPECT_EQ(ParseTime("9:05", kCzech), time(9, 5, 0));
  EXPECT_EQ(ParseTime("09:05:30", kCzech), time(9, 5, 30));
  EXPECT_EQ(ParseTime("2:05 PM", kUs), time(14, 5, 0));
  // 12 AM is midnight.
  EXPECT_EQ(ParseTime("12:00 am", kUs), time(0, 0, 0));
  // With a marker the hour must be 1..12.
  EXPECT_EQ(ParseTime("13:00 PM", kUs), std::nullopt);
  EXPECT_EQ(ParseTime("9", kCzech), std::nullopt);
  EXPECT_EQ(ParseTime("9:5:3:1", kCzech), std::nullopt);
}

}  // namespace
}  // namespace evidor::text
