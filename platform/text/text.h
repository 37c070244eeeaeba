#pragma once
// Text services. Strings inside the program are UTF-8; windows-1250 is produced only
// where bytes leave for a windows-1250 consumer (export buffers, menu records, the page
// file) and read where they arrive. Letter case and collation follow the Czech locale
// (ICU; on Windows the system's own, text_locale_win.cpp). Regional formats and dates have their own headers, included here.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text/date.h"
#include "platform/text/regional.h"

namespace evidor::text {

// ---- windows-1250 ----------------------------------------------------------------
// Every byte has a character: the five bytes windows-1250 leaves undefined (0x81, 0x83,
// 0x88, 0x90, 0x98) stand for the control characters of the same number, so bytes
// survive the round trip unchanged.
std::string Cp1250ToUtf8(std::string_view bytes);
// Characters windows-1250 lacks, and bytes that are not valid UTF-8, become '?'.
std::string Utf8ToCp1250(std::string_view utf8);
// True when every character has a windows-1250 byte (and the text is valid UTF-8).
bool FitsCp1250(std::string_view utf8);
// For markup: characters windows-1250 lacks become "&#NNNN;" (decimal code point), never
// dropped; invalid UTF-8 bytes become "&#65533;". Nothing else is escaped.
std::string MarkupToCp1250(std::string_view utf8);

// ---- UTF-8 helpers -----------------------------------------------------------------
bool IsValidUtf8(std::string_view text);
// Decodes one character at `pos` and moves `pos` past it; an invalid byte yields
// U+FFFD and moves one byte.
char32_t DecodeUtf8(std::string_view text, std::size_t& pos);
void AppendUtf8(std::string& out, char32_t code_point);
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// ---- letter case and comparison (ICU, Czech locale) --------------------------------
std::string Upper(std::string_view text);  // "Dopravní značení" -> "DOPRAVNÍ ZNAČENÍ"
std::string Lower(std::string_view text);
// Case folding for comparisons that ignore case: each character is replaced by its
// simple case fold (one character for one, so positions and "_" wildcards keep their
// meaning). "Čáp", "ČÁP" and "čáp" fold to the same text.
std::string FoldCase(std::string_view text);
std::u16string FoldCase(std::u16string_view text);

// Equal ignoring letter case (equal case folds), in every alphabet.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
// Order ignoring letter case: Czech collation at the accent level, ties broken by the
// case folds, so the result is 0 exactly when EqualsIgnoreCase holds. <0, 0, >0.
int CompareIgnoreCase(std::string_view a, std::string_view b);
// Czech order: "Cihla" < "Čáp" < "Hora" < "Chata". Texts that differ only in letter
// case are ordered lower case first; texts the collation cannot tell apart are ordered
// by their bytes, so 0 means identical texts.
int CompareCzech(std::string_view a, std::string_view b);
// A byte string whose plain byte order (memcmp) is the order of CompareCzech: for
// sorting many values, or for storing as a sortable key.
std::string CzechSortKey(std::string_view text);
// Folds only A-Z / a-z; every other byte compares exactly.
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);

// LIKE as the inventory engine evaluates it, ignoring letter case in every alphabet
// ('Č%' matches "čáp"): "%" matches any run of characters, "_" one character, and the
// escape character (0: none) makes the next pattern character literal. Characters, not
// bytes, are matched. A pattern ending in a lone escape character matches nothing.
bool LikeMatch(std::string_view pattern, std::string_view text, char32_t escape = 0);

}  // namespace evidor::text
