#pragma once
// Dates and times as the dataset layer and the forms handle them: a count of days since
// 30 December 1899 whose fraction is the time of day. Before that day the whole part
// counts backwards while the fraction still counts forward into the day (-1.25 is
// 29 December 1899, 6:00), so values keep the meaning they have in stored inventories.
// Databases keep dates as ISO text "yyyy-mm-dd hh:mm:ss".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace evidor::text {

// Calendar fields of a date-time. Months and days count from 1.
struct DateParts {
  int year = 1899;
  int month = 12;
  int day = 30;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  bool operator==(const DateParts&) const = default;
};

class DateTime {
 public:
  constexpr DateTime() = default;
  constexpr explicit DateTime(double days) : days_(days) {}

  // Days since 1899-12-30 with the time as the fraction.
  constexpr double Days() const { return days_; }

  // Nothing when a field is out of range (year 1..9999, a real calendar day,
  // 0..23, 0..59, 0..59, 0..999).
  static std::optional<DateTime> FromParts(const DateParts& parts);
  static std::optional<DateTime> FromDate(int year, int month, int day);
  static std::optional<DateTime> FromParts(int year, int month, int day, int hour,
                                           int minute, int second, int millisecond = 0);

  // The local date and time of the machine; Today has time 0:00.
  static DateTime Now();
  static DateTime Today();

  // Split into fields; the time is rounded to whole milliseconds.
  DateParts Parts() const;
  int Year() const { return Parts().year; }
  int Month() const { return Parts().month; }
  int Day() const { return Parts().day; }

  // The same day at 0:00, and the time of day alone (a date of 1899-12-30).
  DateTime DatePart() const;
  DateTime TimePart() const;
  // True when the time of day, rounded to milliseconds, is not 0:00:00.000.
  bool HasTime() const;

  // "yyyy-mm-dd hh:mm:ss" (milliseconds, when not zero, as ".zzz"), and "yyyy-mm-dd".
  std::string ToIso() const;
  std::string ToIsoDate() const;
  // Reads "yyyy-mm-dd", "yyyy-mm-dd hh:mm", "yyyy-mm-dd hh:mm:ss[.fff]", with "T" also
  // accepted between date and time. Nothing for anything else.
  static std::optional<DateTime> FromIso(std::string_view text);

  bool operator==(const DateTime&) const = default;
  auto operator<=>(const DateTime&) const = default;

 private:
  double days_ = 0;
};

// Calendar helpers.
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);  // 0 for a month outside 1..12

}  // namespace evidor::text
