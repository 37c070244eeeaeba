/*
 * Converts numbers, dates and times between values and the text a user sees or types, following a
 * RegionalFormat. The format comes from a locale-name table, from environment variables, or from a
 * process-wide copy that is built on first use. Output goes through ApplyPattern, which expands
 * d/M/y/H/h/m/s/t runs, or through FormatFloat's 15-digit rounding. Input is trimmed, split at the
 * separator found in the format's pattern, and read by SmallNumber field by field. Dates are
 * checked only at the end by DateTime::FromDate or FromParts. ParseDateTime splits its text into a
 * date part and a time part and hands each one to the date or time reader.
 */
#include "platform/text/regional.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace evidor::text {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\xA0'; }

// Trimming with IsBlank lets text padded with spaces, tabs or 0xA0 bytes still parse.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

RegionalFormat Make(char decimal, const char* date, const char* time) {
  RegionalFormat f;
  f.decimal_separator = decimal;
  f.short_date = date;
  f.time = time;
  return f;
}

RegionalFormat& Current() {
  // The static is built from the environment on the first call only, so later changes to the
  // environment are not seen here. SetCurrentFormat writes through this same reference.
  static RegionalFormat format = RegionalFormat::FromEnvironment();
  return format;
}

// Writes `value` with at least `width` digits.
void AppendNumber(std::string& out, int value, int width) {
  std::string digits = std::to_string(value);
  for (int i = static_cast<int>(digits.size()); i < width; ++i) out.push_back('0');
  out += digits;
}

// Fills a pattern of d, M, y, H, h, m, s, t runs from the parts.
std::string ApplyPattern(std::string_view pattern, const DateParts& p) {
  std::string out;
  std::size_t i = 0;
  while (i < pattern.size()) {
    char c = pattern[i];
    if (c == '\'' || c == '"') {  // quoted literal
      // An unterminated quote copies the rest of the pattern. i then passes the end and the loop
      // stops.
      std::size_t end = pattern.find(c, i + 1);
      if (end == std::string_view::npos) end = pattern.size();
      out.append(pattern.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    std::size_t run = 1;
    while (i + run < pattern.size() && pattern[i + run] == c) ++run;
    // A run of two or more letters pads to two digits, so "ddd" is no wider than "dd". A single
    // letter writes the number unpadded, for example 3.
    int w = run >= 2 ? 2 : 1;
    switch (c) {
      case 'd': AppendNumber(out, p.day, w); break;
      case 'M': AppendNumber(out, p.month, w); break;
      case 'y':
        // y or yy writes year % 100 padded to two digits (2004 gives "04"). Longer runs pad to
        // four digits (812 gives "0812").
        if (run <= 2) AppendNumber(out, p.year % 100, 2);
        else AppendNumber(out, p.year, 4);
        break;
      case 'H': AppendNumber(out, p.hour, w); break;
      // This is the 12-hour clock: hour 0 shows as 12, 13 as 1, and 12 stays 12.
      case 'h': AppendNumber(out, p.hour % 12 == 0 ? 12 : p.hour % 12, w); break;
      case 'm': AppendNumber(out, p.minute, w); break;
      case 's': AppendNumber(out, p.second, w); break;
      case 't':
        out += p.hour < 12 ? (run >= 2 ? "AM" : "A") : (run >= 2 ? "PM" : "P");
        break;
      // Any other character, including a letter not handled above, is copied as many times as its
      // run is long.
      default: out.append(run, c); break;
    }
    i += run;
  }
  return out;
}

// The first character of a pattern that separates its fields (not a letter, quote or
// blank); `fallback` when there is none.
char SeparatorOf(std::string_view pattern, char fallback) {
  // For "d. M. yyyy" this gives '.', and for "h:mm:ss tt" it gives ':'.
  for (char c : pattern) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !IsBlank(c) && c != '\'' && c != '"') return c;
  }
  return fallback;
}

// Reads an unsigned decimal of 1..`max_digits` digits that makes up the whole text.
std::optional<int> SmallNumber(std::string_view s, std::size_t max_digits,
                               std::size_t* digits = nullptr) {
  s = Trim(s);
  // The length limit applies after trimming. At most four digits are read, so v cannot overflow an
  // int. The digit count lets ParseDate tell "04" from "2004".
  if (s.empty() || s.size() > max_digits) return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (!IsDigit(c)) return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (digits) *digits = s.size();
  return v;
}

// The result always has at least one part. Empty text gives one empty part, and "3..2004" gives an
// empty middle part, which SmallNumber later rejects.
std::vector<std::string_view> SplitAt(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = s.find(sep, start);
    if (end == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, end - start));
    start = end + 1;
  }
}

// A two-digit year in the window of 50 years back and 49 forward from this year.
int ExpandYear(int two_digit) {
  int current = DateTime::Today().Year();
  int base = current - 50;
  // Example: in 2025 base is 1975. 04 first gives 1904, which is below base, so it becomes 2004.
  // 80 gives 1980 and stays. The window is therefore 1975..2074.
  int year = base / 100 * 100 + two_digit;
  if (year < base) year += 100;
  return year;
}

// Returns the milliseconds of a time of day.
std::optional<std::int64_t> TimeOfDay(std::string_view text, const RegionalFormat& format) {
  text = Trim(text);
  // AM/PM marker, in either case, with or without a blank before it.
  int half = -1;  // -1 none, 0 AM, 1 PM
  if (text.size() >= 2) {
    std::string_view tail = text.substr(text.size() - 2);
    // Clearing bit 0x20 upper-cases ASCII letters, so "am" and "pm" match too. The marker is taken
    // off whatever the format's time pattern is.
    char a = static_cast<char>(tail[0] & ~0x20), m = static_cast<char>(tail[1] & ~0x20);
    if ((a == 'A' || a == 'P') && m == 'M') {
      half = a == 'P';
      text = Trim(text.substr(0, text.size() - 2));
    }
  }
  char sep = SeparatorOf(format.time, ':');
  std::vector<std::string_view> parts = SplitAt(text, sep);
  // Only H:mm or H:mm:ss is accepted, so one part or four parts fail.
  if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
  auto h = SmallNumber(parts[0], 2);
  auto m = SmallNumber(parts[1], 2);
  std::optional<int> s = 0;
  if (parts.size() == 3) s = SmallNumber(parts[2], 2);
  if (!h || !m || !s || *m > 59 || *s > 59) return std::nullopt;
  int hour = *h;
  if (half >= 0) {
    if (hour < 1 || hour > 12) return std::nullopt;
    // With a marker the hour must be 1..12. 12 AM becomes 0, 12 PM stays 12, and 2 PM becomes 14.
    hour = hour % 12 + (half == 1 ? 12 : 0);
  } else if (hour > 23) {
    return std::nullopt;
  }
  // Example: 14:05:09 gives ((14·60+5)·60+9)·1000 = 50,709,000 ms.
  return ((hour * 60LL + *m) * 60 + *s) * 1000;
}

}  // namespace

RegionalFormat RegionalFormat::Czech() { return RegionalFormat{}; }

RegionalFormat RegionalFormat::ForLocale(std::string_view name) {
  // "language_TERRITORY.codeset@modifier": only language and territory matter.
  std::size_t cut = name.find_first_of(".@");
  if (cut != std::string_view::npos) name = name.substr(0, cut);
  std::string_view language = name.substr(0, name.find('_'));
  // This exact check must come before the language check, so that only en_US and a bare "en" get
  // month-first dates. Other en territories get day-first dates.
  if (name == "en_US" || name == "en") return Make('.', "M/d/yyyy", "h:mm:ss tt");
  if (language == "en") return Make('.', "dd/MM/yyyy", "HH:mm:ss");
  if (language == "sk") return Make(',', "d. M. yyyy", "H:mm:ss");
  if (language == "de" || language == "pl" || language == "ru" || language == "uk")
    return Make(',', "dd.MM.yyyy", "HH:mm:ss");
  if (language == "fr" || language == "es" || language == "it")
    return Make(',', "dd/MM/yyyy", "HH:mm:ss");
  return Czech();  // cs, C, POSIX, empty and everything not listed
}

namespace {

// The locale of one category: LC_ALL, else the category's own variable, else LANG (the
// first that is set and not empty); empty when none is.
std::string LocaleOf(const char* category) {
  // The category variable sits between LC_ALL and LANG, and a set but empty value is skipped like
  // an unset one.
  for (const char* var : {"LC_ALL", category, "LANG"}) {
    const char* value = std::getenv(var);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

}  // namespace

RegionalFormat RegionalFormat::FromEnvironment() {
  // Dates and times follow the time locale, separators of numbers the numeric one.
  RegionalFormat format = ForLocale(LocaleOf("LC_TIME"));
  // Only the two number separators are taken from the numeric locale. Patterns come from the time
  // locale.
  const RegionalFormat numbers = ForLocale(LocaleOf("LC_NUMERIC"));
  format.decimal_separator = numbers.decimal_separator;
  format.thousands_separator = numbers.thousands_separator;
  return format;
}

const RegionalFormat& CurrentFormat() { return Current(); }

void SetCurrentFormat(const RegionalFormat& format) { Current() = format; }

std::string FormatInteger(std::int64_t value) { return std::to_string(value); }

std::string FormatFloat(double value, const RegionalFormat& format) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  // -0.0 compares equal to 0, so it is written "0" without a sign.
  if (value == 0) return "0";
  // Rounded to 15 significant digits first ("d.dddddddddddddde±x"), so that binary
  // noise such as 13.655000000000001 reads 13,655 and the notation follows the
  // rounded exponent (999999999999999.9 becomes 1E+15).
  char buf[64];
  // Precision 14 after the point gives 15 significant digits. Rounding happens here, before the
  // choice of notation, so a carry into a new power of ten changes the exponent.
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
  std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  const bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  const std::size_t e = sci.find('e');
  std::string digits;
  // Example: 13.655000000000001 becomes "1.36550000000000e+01", so digits is "136550000000000" and
  // the exponent is 1.
  for (char c : sci.substr(0, e)) {
    if (IsDigit(c)) digits.push_back(c);
  }
  int exponent = 0;
  // The '+' is skipped because std::from_chars for integers does not accept a leading plus sign.
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                  exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  // Exponents -5..14 are written in plain notation, which covers magnitudes from 1e-5 up to just
  // below 1e15.
  if (exponent >= -5 && exponent < 15) {
    // Exponent -5 writes "0", the separator, four zeros, then the digits: 0.000012345 becomes
    // "0,000012345".
    if (exponent < 0) {
      out += '0';
      out += format.decimal_separator;
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    } else {
      // whole is the count of digits before the separator. 100 has digits "1" and whole 3, so it
      // is padded to "100". 13.655 splits into "13" and "655".
      const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
      if (digits.size() <= whole) {
        out += digits;
        out.append(whole - digits.size(), '0');
      } else {
        out += digits.substr(0, whole);
        out += format.decimal_separator;
        out += digits.substr(whole);
      }
    }
  } else {
    // "1,5E+20", "1E-6": the exponent without leading zeros, as the Windows variant
    // conversion writes it.
    out += digits[0];
    if (digits.size() > 1) {
      out += format.decimal_separator;
      out += digits.substr(1);
    }
    out += exponent < 0 ? "E-" : "E+";
    out += std::to_string(exponent < 0 ? -exponent : exponent);
  }
  return out;
}

std::string FormatDate(DateTime value, const RegionalFormat& format) {
  return ApplyPattern(format.short_date, value.Parts());
}

std::string FormatTime(DateTime value, const RegionalFormat& format) {
  return ApplyPattern(format.time, value.Parts());
}

std::string FormatDateTime(DateTime value, const RegionalFormat& format) {
  DateParts p = value.Parts();
  std::string out = ApplyPattern(format.short_date, p);
  // The time is added only when HasTime, so a value at midnight is written as the date alone.
  if (value.HasTime()) {
    out += ' ';
    out += ApplyPattern(format.time, p);
  }
  return out;
}

std::optional<double> ParseFloat(std::string_view text, const RegionalFormat& format) {
  text = Trim(text);
  std::string s;
  s.reserve(text.size());
  std::size_t i = 0;
  // A '+' is dropped rather than copied because std::from_chars for doubles rejects it.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') s.push_back('-');
    ++i;
  }
  std::size_t mantissa_digits = 0;
  bool separator = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (IsDigit(c)) {
      ++mantissa_digits;
      s.push_back(c);
    } else if ((c == format.decimal_separator || c == '.' || c == ',') && !separator) {
      separator = true;
      s.push_back('.');
    } else {
      break;
    }
  }
  // A lone sign, a lone separator or empty text has no mantissa digit and fails here.
  if (mantissa_digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    s.push_back('e');
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) s.push_back(text[i++]);
    std::size_t exponent_digits = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i, ++exponent_digits) s.push_back(text[i]);
    if (exponent_digits == 0) return std::nullopt;
  }
  // Anything left over fails the whole number, for example a blank in "1 000", a second separator
  // or trailing text.
  if (i != text.size()) return std::nullopt;
  double value = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), value);
  // "1e400" fails here: from_chars reports it as out of range.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::optional<std::int64_t> ParseInteger(std::string_view text) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // Without this check, "+-1" would lose its '+' and then be read as -1.
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  // Base 10 only, so "0x10" stops at 'x' and fails the end check. A value outside int64 fails with
  // result_out_of_range.
  auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<DateTime> ParseDate(std::string_view text, const RegionalFormat& format) {
  // Field order from the pattern.
  std::vector<char> order;
  // The first occurrence of each letter sets the order: "M/d/yyyy" gives M, d, y.
  for (char c : format.short_date) {
    if ((c == 'd' || c == 'M' || c == 'y') &&
        std::find(order.begin(), order.end(), c) == order.end())
      order.push_back(c);
  }
  if (order.size() != 3) order = {'d', 'M', 'y'};
  char sep = SeparatorOf(format.short_date, '.');

  text = Trim(text);
  std::vector<std::string_view> parts = SplitAt(text, sep);
  // A closing separator is allowed ("24.12." is the 24th of December this year).
  if (parts.size() > 1 && Trim(parts.back()).empty()) parts.pop_back();
  if (parts.size() == 2) {
    // With two parts the year is left out of the order and stays at the current year.
    order.erase(std::find(order.begin(), order.end(), 'y'));
  } else if (parts.size() != 3) {
    return std::nullopt;
  }
  int day = 0, month = 0, year = DateTime::Today().Year();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::size_t digits = 0;
    auto v = SmallNumber(parts[i], order[i] == 'y' ? 4 : 2, &digits);
    if (!v) return std::nullopt;
    if (order[i] == 'd') day = *v;
    else if (order[i] == 'M') month = *v;
    else year = digits <= 2 ? ExpandYear(*v) : *v;
  }
  // Day and month ranges, including 29 February, are checked only here.
  return DateTime::FromDate(year, month, day);
}

std::optional<DateTime> ParseTime(std::string_view text, const RegionalFormat& format) {
  auto ms = TimeOfDay(text, format);
  if (!ms) return std::nullopt;
  // The milliseconds divided by 86,400,000 give the fraction, so the date part is the epoch day.
  return DateTime(static_cast<double>(*ms) / 86'400'000.0);
}

std::optional<DateTime> ParseDateTime(std::string_view text, const RegionalFormat& format) {
  text = Trim(text);
  char time_sep = SeparatorOf(format.time, ':');
  // The first time separator marks the time. Its word starts after the last blank before it, so
  // "3. 3. 2004  7:00" splits at the blank before 7.
  std::size_t colon = text.find(time_sep);
  std::string_view date_text = text, time_text;
  if (colon != std::string_view::npos) {
    // The time starts with the word that holds its first separator.
    std::size_t start = text.find_last_of(" \t", colon);
    // Without a blank there is no date, so text such as "14:05" fails.
    if (start == std::string_view::npos) return std::nullopt;
    date_text = text.substr(0, start);
    time_text = text.substr(start + 1);
  }
  auto date = ParseDate(date_text, format);
  if (!date) return std::nullopt;
  if (time_text.empty()) return date;
  auto ms = TimeOfDay(time_text, format);
  if (!ms) return std::nullopt;
  DateParts p = date->Parts();
  // The milliseconds of a day stay below 86,400,000, so the hour is at most 23. FromParts checks
  // the fields once more.
  p.hour = static_cast<int>(*ms / 3'600'000);
  p.minute = static_cast<int>(*ms / 60'000 % 60);
  p.second = static_cast<int>(*ms / 1000 % 60);
  return DateTime::FromParts(p);
}

}  // namespace evidor::text
