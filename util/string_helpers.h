#pragma once
// Small helpers used everywhere: tokens with delimiter sets (positions count from 1),
// name=value splitting, path separators, base names, the busy cursor, the Escape check
// of long loops, and a few numeric and geometric helpers.
//
// Paths use "/" as their separator; the helpers keep their historical names.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace evidor {

// A set of 8-bit characters.
class CharSet {
 public:
  constexpr CharSet() = default;
  constexpr CharSet(std::string_view members) {
    for (char c : members) Add(c);
  }
  constexpr CharSet& Add(char c) {
    auto b = static_cast<unsigned char>(c);
    words_[b / 64] |= std::uint64_t{1} << (b % 64);
    return *this;
  }
  constexpr CharSet& AddRange(unsigned char first, unsigned char last) {
    for (unsigned v = first; v <= last; ++v) Add(static_cast<char>(v));
    return *this;
  }
  constexpr bool Contains(char c) const {
    auto b = static_cast<unsigned char>(c);
    return (words_[b / 64] >> (b % 64)) & 1U;
  }

 private:
  std::array<std::uint64_t, 4> words_{};
};

// Control characters #0..#31, "," and ";": tokens of catalogue entries, links, alias
// values and file lists.
inline constexpr CharSet kStandardDelimiters = CharSet(",;").AddRange(0, 31);
// ";" only: entries of Ciselniky, Parametry and Odkazy, argument groups of "foto".
inline constexpr CharSet kEntryDelimiters = CharSet(";");
// "," only: the argument list the host passes with a command.
inline constexpr CharSet kCommaDelimiters = CharSet(",");

// Copies from `position` up to a member of `delimiters` or the end, moves `position`
// one past the stopping character (the end counts as one), and returns the copy trimmed
// of blanks and control characters. At or beyond the end the token is empty and the
// position still moves by one. A position below 1 counts as 1.
std::string ExtractToken(std::string_view text, int& position, const CharSet& delimiters);
// ExtractToken with the standard delimiter set.
std::string NextToken(std::string_view text, int& position);
// The n-th token (from 1) with the standard delimiter set; empty when there are fewer
// or n < 1. Adjacent delimiters give an empty token.
std::string GetToken(std::string_view text, int n);

// Text before the first "="; empty without "=".
std::string NamePart(std::string_view text);
// Text after the first "="; the whole text without "=".
std::string ValuePart(std::string_view text);

// Appends "/" unless the path is empty or already ends with "/".
std::string AddBackslash(std::string_view path);
// Removes one trailing "/"; the root "/" stays as it is.
std::string RemoveBackslash(std::string_view path);
// File name after the last "/", "\" or ":", cut before its first ".".
std::string BaseName(std::string_view path);
// Every `from` replaced by `to`.
std::string ReplaceChar(std::string_view text, char from, char to);

// On: the application-wide hourglass. Off: the default cursor, shown at once.
void SetBusyCursor(bool on);
// True when Escape is down right now. With `ask`, waits for its release, drops pending
// key presses and asks "Chcete přerušit operaci?"; then true only on Yes.
bool EscapePressed(bool ask);

int MaxOf(int a, int b);
int MinOf(int a, int b);

struct TDPoint {
  double x = 0;
  double y = 0;
  bool operator==(const TDPoint&) const = default;
};

// Extent of objects: x1, y1, x2, y2.
struct TDBounds {
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;
  bool operator==(const TDBounds&) const = default;
};

TDPoint MakePoint(double x, double y);
// Widens the bounds by dx and dy on each side; dx is negated when the orientation's x
// is below 0, dy when its y is below 0.
void InflateBounds(TDBounds& bounds, TDPoint orientation, double dx, double dy);

}  // namespace evidor
