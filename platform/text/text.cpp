/*
 * Converts between UTF-8, UTF-16 and windows-1250, and compares text ignoring case, around one
 * hand-written UTF-8 decoder. Decode is where bytes become code points for the converters, case
 * folding, equality and LIKE, and it turns each ill-formed byte into U+FFFD after consuming only
 * that byte. The windows-1250 side rests on one 128-entry table, read forward through a UTF-8
 * table built on first use and backward through a table built at compile time. ASCII runs are
 * copied or compared without decoding, while non-ASCII case mapping and collation are passed to
 * the locale functions.
 */
#include "platform/text/text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/error.h"
#include "platform/text/text_locale.h"

namespace evidor::text {
namespace {

// windows-1250 bytes 0x80..0xFF as Unicode. The five undefined bytes map to the C1
// control character of the same number, so that every byte survives a round trip.
constexpr std::array<char16_t, 128> kHighHalf = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// Highest code point that has a windows-1250 byte (U+2122, the trade mark sign).
constexpr char32_t kMaxMapped = 0x2122;

// Reverse lookup: code point -> byte, 0 for "no byte" (U+0000 is handled apart).
struct ReverseTable {
  // Indexed by code point up to kMaxMapped, 0x2123 entries in all; a 0 entry means the code point
  // has no byte.
  std::array<unsigned char, kMaxMapped + 1> byte{};
  constexpr ReverseTable() {
    for (unsigned i = 0; i < 0x80; ++i) byte[i] = static_cast<unsigned char>(i);
    // Every kHighHalf value is 0x80 or above, so this loop never overwrites an ASCII entry written
    // by the first loop.
    for (unsigned i = 0; i < 128; ++i) byte[kHighHalf[i]] = static_cast<unsigned char>(0x80 + i);
  }
};
constexpr ReverseTable kReverse;

// UTF-8 forms of the 128 upper bytes, computed once.
struct ForwardTable {
  // Every kHighHalf value is below U+10000, so each UTF-8 form takes at most three bytes and fits
  // after the length byte.
  std::array<std::array<char, 4>, 128> utf8{};  // [0] = length
  ForwardTable() {
    for (unsigned i = 0; i < 128; ++i) {
      std::string s;
      AppendUtf8(s, kHighHalf[i]);
      utf8[i][0] = static_cast<char>(s.size());
      std::memcpy(&utf8[i][1], s.data(), s.size());
    }
  }
};
// Built on first use; a function-local static is constructed once even when threads race to it.
const ForwardTable& Forward() {
  static const ForwardTable table;
  return table;
}

// Byte of a code point, or -1 when windows-1250 lacks it.
inline int ByteOf(char32_t c) {
  // U+0000 has byte 0, but a 0 in the reverse table means "no byte", so this case must be tested
  // first.
  if (c == 0) return 0;
  if (c > kMaxMapped) return -1;
  unsigned char b = kReverse.byte[c];
  return b == 0 ? -1 : b;
}

constexpr char32_t kReplacement = 0xFFFD;

// Decodes at `pos`; sets `valid` false for an ill-formed sequence (then one byte is
// consumed and U+FFFD returned).
inline char32_t Decode(std::string_view s, std::size_t& pos, bool& valid) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t n = s.size();
  unsigned char b0 = p[pos];
  valid = true;
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int len;
  char32_t c;
  char32_t min;
  // Lead bytes 0x80..0xC1 and 0xF5..0xFF fall to the else branch. Example: "Č" is C4 8C; 0xC4
  // gives len 2 and c 0x04, and the loop makes (0x04 << 6) | 0x0C = 0x10C.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    valid = false;
    ++pos;
    return kReplacement;
  }
  // A sequence cut off by the end counts as one bad byte, so "x\xC3" decodes to 'x' then U+FFFD.
  if (pos + len > n) {
    valid = false;
    ++pos;
    return kReplacement;
  }
  for (int i = 1; i < len; ++i) {
    unsigned char b = p[pos + i];
    if ((b & 0xC0) != 0x80) {
      valid = false;
      ++pos;
      return kReplacement;
    }
    c = (c << 6) | (b & 0x3F);
  }
  // Rejects overlong forms (below the length's minimum), values past U+10FFFF and surrogates; ED
  // A0 80 decodes to 0xD800 and fails here.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    valid = false;
    ++pos;
    return kReplacement;
  }
  pos += len;
  return c;
}

// Length of the leading run of ASCII bytes.
inline std::size_t AsciiRun(std::string_view s, std::size_t from) {
  std::size_t i = from;
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i - from;
}

bool IsAscii(std::string_view s) { return AsciiRun(s, 0) == s.size(); }

// Only A-Z changes, so UTF-8 lead and continuation bytes, all 0x80 or above, pass through
// unchanged.
inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

inline char32_t Fold(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  return locale::FoldChar(c);
}

// Folded code points of a text into `out` (reused buffer).
void FoldInto(std::string_view text, std::vector<char32_t>& out) {
  out.clear();
  std::size_t pos = 0;
  bool valid;
  while (pos < text.size()) out.push_back(Fold(Decode(text, pos, valid)));
}

}  // namespace

// ---- UTF-8 helpers -----------------------------------------------------------------

bool IsValidUtf8(std::string_view text) {
  std::size_t pos = 0;
  bool valid = true;
  while (pos < text.size()) {
    pos += AsciiRun(text, pos);
    if (pos >= text.size()) break;
    Decode(text, pos, valid);
    if (!valid) return false;
  }
  return true;
}

char32_t DecodeUtf8(std::string_view text, std::size_t& pos) {
  bool valid;
  return Decode(text, pos, valid);
}

void AppendUtf8(std::string& out, char32_t c) {
  // Out-of-range values and surrogates are written as U+FFFD; this is how Utf16ToUtf8 turns a lone
  // surrogate into EF BF BD.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  // No character needs more UTF-16 units than UTF-8 bytes, so this reservation is never exceeded.
  out.reserve(utf8.size());
  std::size_t pos = 0;
  bool valid;
  while (pos < utf8.size()) {
    char32_t c = Decode(utf8, pos, valid);
    // A code point above the basic plane becomes a surrogate pair: U+1F600 minus 0x10000 is
    // 0xF600, giving 0xD83D and 0xDE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8(out, c);  // a lone surrogate becomes U+FFFD
  }
  return out;
}

// ---- windows-1250 ----------------------------------------------------------------

std::string Cp1250ToUtf8(std::string_view bytes) {
  const ForwardTable& table = Forward();
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t run = AsciiRun(bytes, i);
    out.append(bytes.data() + i, run);
    i += run;
    if (i >= bytes.size()) break;
    // A byte here is 0x80 or above, so subtracting 0x80 indexes the 128 entries; entry [0] holds
    // the length of the form.
    const auto& u = table.utf8[static_cast<unsigned char>(bytes[i]) - 0x80];
    out.append(&u[1], static_cast<std::size_t>(u[0]));
    ++i;
  }
  return out;
}

// Copies ASCII runs as they are and maps every other character to its windows-1250
// byte; `missing` writes what a character the code page lacks becomes.
template <typename Missing>
std::string EncodeCp1250(std::string_view utf8, Missing missing) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  bool valid;
  while (pos < utf8.size()) {
    std::size_t run = AsciiRun(utf8, pos);
    out.append(utf8.data() + pos, run);
    pos += run;
    if (pos >= utf8.size()) break;
    char32_t c = Decode(utf8, pos, valid);
    // For an ill-formed sequence Decode has consumed one byte, so missing runs once per bad byte:
    // "\xC0\xAF" gives two calls.
    int b = valid ? ByteOf(c) : -1;
    if (b >= 0) {
      out.push_back(static_cast<char>(b));
    } else {
      missing(out, c);
    }
  }
  return out;
}

std::string Utf8ToCp1250(std::string_view utf8) {
  return EncodeCp1250(utf8, [](std::string& out, char32_t) { out.push_back('?'); });
}

bool FitsCp1250(std::string_view utf8) {
  std::size_t pos = 0;
  bool valid;
  while (pos < utf8.size()) {
    pos += AsciiRun(utf8, pos);
    if (pos >= utf8.size()) break;
    char32_t c = Decode(utf8, pos, valid);
    if (!valid || ByteOf(c) < 0) return false;
  }
  return true;
}

std::string MarkupToCp1250(std::string_view utf8) {
  return EncodeCp1250(utf8, [](std::string& out, char32_t c) {
    // Writes the decimal code point: U+2192 becomes "&#8594;", and a bad byte, passed as U+FFFD,
    // becomes "&#65533;".
    out += "&#";
    out += std::to_string(static_cast<std::uint32_t>(c));
    out += ';';
  });
}

// ---- letter case and comparison ----------------------------------------------------

std::string Upper(std::string_view text) {
  // ASCII-only text is mapped here; any non-ASCII byte sends the whole text to the locale, whose
  // result may be longer ("straße" to "STRASSE").
  if (IsAscii(text)) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
  }
  return locale::MapUpper(text);
}

std::string Lower(std::string_view text) {
  if (IsAscii(text)) {
    std::string out(text);
    for (char& c : out) c = AsciiLower(c);
    return out;
  }
  return locale::MapLower(text);
}

std::string FoldCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  bool valid;
  while (pos < text.size()) {
    // ASCII bytes are lowered directly; others are decoded, folded and re-encoded, so an invalid
    // byte comes out as U+FFFD.
    unsigned char b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
      out.push_back(AsciiLower(static_cast<char>(b)));
      ++pos;
      continue;
    }
    AppendUtf8(out, Fold(Decode(text, pos, valid)));
  }
  return out;
}

std::u16string FoldCase(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    c = Fold(c);
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // Otherwise both texts are decoded in step and their folded code points compared; a bad byte on
  // either side folds to U+FFFD.
  if (IsAscii(a) && IsAscii(b)) return EqualsIgnoreAsciiCase(a, b);
  std::size_t pa = 0, pb = 0;
  bool valid;
  while (pa < a.size() && pb < b.size()) {
    if (Fold(Decode(a, pa, valid)) != Fold(Decode(b, pb, valid))) return false;
  }
  // The loop stops at the shorter text, so equality also needs both to be exhausted: "č" against
  // "čá" is false.
  return pa == a.size() && pb == b.size();
}

int CompareIgnoreCase(std::string_view a, std::string_view b) {
  // Testing equal folds first makes 0 mean exactly EqualsIgnoreCase, whatever the collation says.
  if (EqualsIgnoreCase(a, b)) return 0;
  if (int r = locale::Collate(a, b, true); r != 0) return r;
  // Reached when the caseless collation cannot tell the texts apart; the folded byte strings then
  // decide.
  int c = FoldCase(a).compare(FoldCase(b));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int CompareCzech(std::string_view a, std::string_view b) {
  if (int r = locale::Collate(a, b, false); r != 0) return r;
  // Collation ties between different byte strings are broken by the bytes, so only identical texts
  // give 0.
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string CzechSortKey(std::string_view text) {
  // The key ends with its only zero byte; the text itself after it breaks ties the way
  // CompareCzech does.
  std::string key = locale::SortKey(text);
  key.append(text);
  return key;
}

bool LikeMatch(std::string_view pattern, std::string_view text, char32_t escape) {
  enum Kind : char { kLiteral, kOne, kRun };
  struct Token {
    Kind kind;
    char32_t c;
  };
  // Thread-local buffers keep their capacity between calls, so matching stops allocating once they
  // have grown; each call clears them first.
  thread_local std::vector<Token> tokens;
  thread_local std::vector<char32_t> chars;
  tokens.clear();
  std::size_t pos = 0;
  bool valid;
  while (pos < pattern.size()) {
    char32_t c = Decode(pattern, pos, valid);
    // The escape test comes before '%' and '_', so an escaped wildcard becomes a literal token
    // holding the folded next character.
    if (escape != 0 && c == escape) {
      if (pos >= pattern.size()) return false;
      tokens.push_back({kLiteral, Fold(Decode(pattern, pos, valid))});
    } else if (c == '%') {
      if (tokens.empty() || tokens.back().kind != kRun) tokens.push_back({kRun, 0});
    } else if (c == '_') {
      tokens.push_back({kOne, 0});
    } else {
      tokens.push_back({kLiteral, Fold(c)});
    }
  }
  FoldInto(text, chars);

  // Greedy match with backtracking to the last run wildcard: linear for patterns with
  // one "%", O(n*m) at worst.
  std::size_t t = 0, s = 0;
  // star_t is the token index of the last run seen (npos means none) and star_s the text position
  // up to which that run has absorbed characters.
  std::size_t star_t = std::string_view::npos, star_s = 0;
  while (s < chars.size()) {
    if (t < tokens.size() && tokens[t].kind == kRun) {
      star_t = t++;
      star_s = s;
    } else if (t < tokens.size() &&
               (tokens[t].kind == kOne || tokens[t].c == chars[s])) {
      ++t;
      ++s;
    } else if (star_t != std::string_view::npos) {
      t = star_t + 1;
      s = ++star_s;
    } else {
      return false;
    }
  }
  while (t < tokens.size() && tokens[t].kind == kRun) ++t;
  return t == tokens.size();
}

}  // namespace evidor::text
