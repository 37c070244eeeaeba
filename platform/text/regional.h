#pragma once
// Regional formats: how numbers and dates look as text to the user (values shown on
// pages, values typed into forms). Czech by default: decimal comma, no thousands
// separator, short date "d.M.yyyy", time "H:mm:ss".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/date.h"

namespace evidor::text {

struct RegionalFormat {
  char decimal_separator = ',';
  std::string thousands_separator;  // empty: none is written (and none is accepted)
  // Patterns use d, dd, M, MM, yy, yyyy, H, HH, h, hh, m, mm, s, ss, tt (AM/PM);
  // any other character is copied.
  std::string short_date = "d.M.yyyy";
  std::string time = "H:mm:ss";

  static RegionalFormat Czech();
  // The format of a locale name such as "cs_CZ.UTF-8", "en_US", "de_DE@euro".
  // Czech for "C", "POSIX", an empty name and any locale this table does not know.
  static RegionalFormat ForLocale(std::string_view locale_name);
  // Dates and times from LC_ALL, else LC_TIME, else LANG; the separators of numbers
  // from LC_ALL, else LC_NUMERIC, else LANG (the first that is set and not empty).
  static RegionalFormat FromEnvironment();

  bool operator==(const RegionalFormat&) const = default;
};

// The process-wide format, taken from the environment on first use.
const RegionalFormat& CurrentFormat();
// Replaces the process-wide format (start-up and tests; not for concurrent use).
void SetCurrentFormat(const RegionalFormat& format);

// Numbers to text. A double is written with 15 significant digits and no trailing
// zeros (13.655000000000001 as "13,655"), with the decimal separator, in plain notation
// for magnitudes from 1e-5 up to 1e15 and as "1,5E+20" outside them; -0 is written "0".
std::string FormatFloat(double value, const RegionalFormat& format = CurrentFormat());
std::string FormatInteger(std::int64_t value);

// Dates to text with the format's short date and time patterns.
std::string FormatDate(DateTime value, const RegionalFormat& format = CurrentFormat());
std::string FormatTime(DateTime value, const RegionalFormat& format = CurrentFormat());
// Date and time separated by a space; the date alone when the time is 0:00:00.
std::string FormatDateTime(DateTime value, const RegionalFormat& format = CurrentFormat());

// Text to numbers. Blanks around the number are allowed; the decimal separator may be
// the format's or a dot ("12,5" and "12.5"); an exponent is allowed. Nothing for empty
// text, letters, a second separator, infinities or a value out of range.
std::optional<double> ParseFloat(std::string_view text,
                                 const RegionalFormat& format = CurrentFormat());
std::optional<std::int64_t> ParseInteger(std::string_view text);

// Text to dates. Day, month and year are read in the order of the short date pattern,
// separated by the pattern's separator (blanks around the parts allowed); leading
// zeros are optional; a two-digit year falls into the 100 years around today (50
// before, 49 after); a missing year is the current one ("24.12." and "24.12"); one
// closing separator is allowed. Time: H:mm or H:mm:ss, with
// AM/PM where the time pattern uses tt (accepted in any case).
std::optional<DateTime> ParseDate(std::string_view text,
                                  const RegionalFormat& format = CurrentFormat());
std::optional<DateTime> ParseTime(std::string_view text,
                                  const RegionalFormat& format = CurrentFormat());
// A date, optionally followed by blanks and a time.
std::optional<DateTime> ParseDateTime(std::string_view text,
                                      const RegionalFormat& format = CurrentFormat());

}  // namespace evidor::text
