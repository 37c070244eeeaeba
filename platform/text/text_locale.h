#pragma once
// What text.cpp asks of the system's locale services, in the Czech locale: letter case,
// case folding and collation. ICU on Linux (text_locale.cpp), the Windows NLS functions
// on Windows (text_locale_win.cpp). Texts are UTF-8.
#include <string>
#include <string_view>

namespace evidor::text::locale {

std::string MapUpper(std::string_view text);
std::string MapLower(std::string_view text);
// The simple case fold of one character outside ASCII (one character for one).
char32_t FoldChar(char32_t c);
// Czech collation: at the accent level when `ignore_case`, else with letter case too.
// -1, 0, 1; 0 means the collation cannot tell the texts apart.
int Collate(std::string_view a, std::string_view b, bool ignore_case);
// A sort key of the full-strength collation: bytes whose memcmp order is Collate's,
// ending with its only zero byte.
std::string SortKey(std::string_view text);

}  // namespace evidor::text::locale
