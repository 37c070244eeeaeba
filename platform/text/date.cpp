/*
 * Converts between DateTime's day count and calendar fields or ISO text. Calendar dates pass
 * through a day number counted from 1970-01-01 (DaysFromCivil, CivilFromDays), shifted by kEpoch
 * so that day 0 is 1899-12-30. Split and Compose translate between the stored double and a whole
 * day plus milliseconds, keeping the rule that a negative whole part still carries a
 * forward-counting fraction. Every accessor splits days_ again, so rounding to milliseconds
 * happens on each read. Every builder, parsing included, ends in FromParts, which checks the
 * ranges.
 */
#include "platform/text/date.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace evidor::text {
namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;
// Day numbers of 0001-01-01 and 9999-12-31.
constexpr std::int64_t kMinDay = -693'593;
constexpr std::int64_t kMaxDay = 2'958'465;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Counting January and February as part of the previous year puts the leap day at the end of the
  // counted year, so doy counts from 1 March: for 2000-03-01 doy is 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

constexpr void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  // This is floor division by the 400-year era length, so negative day numbers land in the earlier
  // era and doe stays in 0..146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // The year is raised back by one for January and February, undoing the March-based year.
  y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

// The day number of 1899-12-30 counted from 1970-01-01; subtracting it makes that date day 0, so
// 1900-01-01 becomes day 2.
constexpr std::int64_t kEpoch = DaysFromCivil(1899, 12, 30);

// Calendar day number and milliseconds of the day, rounded, carrying into the next
// calendar day when the time rounds up to 24:00.
void Split(double days, std::int64_t& day, std::int64_t& ms) {
  // Non-finite values read as day 0. The clamp keeps the truncated day within
  // 0001-01-01..9999-12-31 whatever the input.
  if (!std::isfinite(days)) days = 0;
  days = std::clamp(days, static_cast<double>(kMinDay) - 0.999,
                    static_cast<double>(kMaxDay) + 0.999);
  double whole = std::trunc(days);
  day = static_cast<std::int64_t>(whole);
  // fabs makes the fraction count forward into the day even when the whole part is negative: -1.25
  // gives day -1 and 21,600,000 ms, which is 6:00.
  ms = std::llround(std::fabs(days - whole) * kMsPerDay);
  // A fraction within half a millisecond of a whole day rounds to 86,400,000; it becomes 0:00 of
  // the next day, and for day -1 that next day is day 0.
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    ++day;
  }
}

double Compose(std::int64_t day, std::int64_t ms) {
  double time = static_cast<double>(ms) / kMsPerDay;
  // This mirrors Split: for a negative day the time is subtracted, so Compose(-1, 21,600,000) is
  // -1.25.
  return day >= 0 ? static_cast<double>(day) + time : static_cast<double>(day) - time;
}

// Reads exactly `n` digits at `pos`.
bool Digits(std::string_view s, std::size_t& pos, std::size_t n, int& out) {
  // Too few characters left fails without moving pos or changing out.
  if (pos + n > s.size()) return false;
  int v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  pos += n;
  out = v;
  return true;
}

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

std::optional<DateTime> DateTime::FromParts(const DateParts& p) {
  if (p.year < 1 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 1 ||
      p.day > DaysInMonth(p.year, p.month) || p.hour < 0 || p.hour > 23 || p.minute < 0 ||
      p.minute > 59 || p.second < 0 || p.second > 59 || p.millisecond < 0 ||
      p.millisecond > 999) {
    return std::nullopt;
  }
  std::int64_t day = DaysFromCivil(p.year, static_cast<unsigned>(p.month),
                                   static_cast<unsigned>(p.day)) - kEpoch;
  // 6:30:15.250 gives 23,415,250 ms.
  std::int64_t ms = ((p.hour * 60LL + p.minute) * 60 + p.second) * 1000 + p.millisecond;
  return DateTime(Compose(day, ms));
}

std::optional<DateTime> DateTime::FromDate(int year, int month, int day) {
  return FromParts(DateParts{year, month, day, 0, 0, 0, 0});
}

std::optional<DateTime> DateTime::FromParts(int year, int month, int day, int hour,
                                            int minute, int second, int millisecond) {
  return FromParts(DateParts{year, month, day, hour, minute, second, millisecond});
}

DateTime DateTime::Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  // A leap second (tm_sec 60) is clamped to 59 so that FromParts accepts it; nanoseconds become
  // 0..999 ms.
  return *FromParts(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                    std::min(tm.tm_sec, 59), static_cast<int>(ts.tv_nsec / 1'000'000));
}

DateTime DateTime::Today() { return Now().DatePart(); }

DateParts DateTime::Parts() const {
  std::int64_t day, ms;
  Split(days_, day, ms);
  DateParts p;
  // Adding kEpoch turns the day back into a day number from 1970-01-01, as CivilFromDays expects.
  CivilFromDays(day + kEpoch, p.year, p.month, p.day);
  p.millisecond = static_cast<int>(ms % 1000);
  std::int64_t s = ms / 1000;
  p.second = static_cast<int>(s % 60);
  p.minute = static_cast<int>(s / 60 % 60);
  p.hour = static_cast<int>(s / 3600);
  return p;
}

DateTime DateTime::DatePart() const {
  std::int64_t day, ms;
  Split(days_, day, ms);
  return DateTime(static_cast<double>(day));
}

DateTime DateTime::TimePart() const {
  std::int64_t day, ms;
  Split(days_, day, ms);
  // Only the milliseconds are kept, so -1.25 gives 0.25, the time 6:00 on 1899-12-30.
  return DateTime(static_cast<double>(ms) / kMsPerDay);
}

bool DateTime::HasTime() const {
  std::int64_t day, ms;
  Split(days_, day, ms);
  // A time under half a millisecond rounds to 0 and counts as none.
  return ms != 0;
}

std::string DateTime::ToIsoDate() const {
  DateParts p = Parts();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
  return buf;
}

std::string DateTime::ToIso() const {
  DateParts p = Parts();
  char buf[40];
  if (p.millisecond != 0) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.year, p.month,
                  p.day, p.hour, p.minute, p.second, p.millisecond);
  } else {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day,
                  p.hour, p.minute, p.second);
  }
  return buf;
}

std::optional<DateTime> DateTime::FromIso(std::string_view s) {
  DateParts p;
  std::size_t pos = 0;
  if (!Digits(s, pos, 4, p.year) || pos >= s.size() || s[pos++] != '-' ||
      !Digits(s, pos, 2, p.month) || pos >= s.size() || s[pos++] != '-' ||
      !Digits(s, pos, 2, p.day)) {
    return std::nullopt;
  }
  // Date-only input means midnight.
  p.hour = p.minute = p.second = p.millisecond = 0;
  if (pos < s.size()) {
    if (s[pos] != ' ' && s[pos] != 'T') return std::nullopt;
    ++pos;
    if (!Digits(s, pos, 2, p.hour) || pos >= s.size() || s[pos++] != ':' ||
        !Digits(s, pos, 2, p.minute)) {
      return std::nullopt;
    }
    if (pos < s.size()) {
      if (s[pos++] != ':' || !Digits(s, pos, 2, p.second)) return std::nullopt;
      if (pos < s.size()) {
        if (s[pos++] != '.') return std::nullopt;
        // One to three digits of the fraction count; further digits are ignored.
        std::size_t start = pos;
        int ms = 0;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
          // Only the first three fraction digits are added up, so ".12345" gives 123.
          if (pos - start < 3) ms = ms * 10 + (s[pos] - '0');
          ++pos;
        }
        std::size_t n = pos - start;
        // An empty fraction, or anything after the digits, rejects the whole text.
        if (n == 0 || pos != s.size()) return std::nullopt;
        // Short fractions are scaled to milliseconds: ".5" becomes 500.
        for (std::size_t i = n; i < 3; ++i) ms *= 10;
        p.millisecond = ms;
      }
    }
  }
  // FromParts does the range checks, so "2023-02-30" or "2023-01-01 24:00" yields nothing.
  return FromParts(p);
}

}  // namespace evidor::text
