/*
 * Checks the text services against tables of fixed cases: windows-1250 round trips, characters
 * outside the code page and ill-formed UTF-8, UTF-16 conversion, case mapping and folding,
 * case-insensitive equality, Czech collation with its sort keys, and LIKE. Most tests loop over a
 * case table and stream the input into each failure message.
 */
#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace evidor::text {
namespace {

// A pangram in UTF-8 and the same text as windows-1250 bytes.
constexpr const char* kCzechUtf8 = "Příliš žluťoučký kůň úpěl ďábelské ódy";
constexpr const char* kCzech1250 =
    "P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2 \xFAp\xECl \xEF\xE1\x62\x65lsk\xE9 \xF3\x64y";

TEST(Cp1250, EveryByteSurvivesTheRoundTrip) {
  std::string all;
  // All 256 byte values, including 0 and the five undefined ones, so the table must give every
  // byte its own character.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string utf8 = Cp1250ToUtf8(all);
  EXPECT_TRUE(IsValidUtf8(utf8));
  EXPECT_TRUE(FitsCp1250(utf8));
  EXPECT_EQ(Utf8ToCp1250(utf8), all);
  // Every character fits the code page, so the markup encoder escapes nothing, not even '&' or
  // '<'.
  EXPECT_EQ(MarkupToCp1250(utf8), all);
}

TEST(Cp1250, CzechTextBothWays) {
  EXPECT_EQ(Utf8ToCp1250(kCzechUtf8), kCzech1250);
  EXPECT_EQ(Cp1250ToUtf8(kCzech1250), kCzechUtf8);
}

TEST(Cp1250, SingleCharacters) {
  struct Case {
    const char* utf8;
    const char* bytes;
  };
  const Case cases[] = {
      {"č", "\xE8"}, {"Č", "\xC8"}, {"ř", "\xF8"}, {"Ř", "\xD8"}, {"ů", "\xF9"},
      {"Ž", "\x8E"}, {"€", "\x80"}, {"„", "\x84"}, {"“", "\x93"}, {"–", "\x96"},
      {"™", "\x99"}, {"§", "\xA7"}, {"ł", "\xB3"}, {"ő", "\xF5"}, {"\xC2\xA0", "\xA0"},
      {"Nastavení", "Nastaven\xED"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToCp1250(c.utf8), c.bytes) << c.utf8;
    // Each case is checked in both directions, so every mapping must be one-to-one.
    EXPECT_EQ(Cp1250ToUtf8(c.bytes), c.utf8) << c.utf8;
  }
}

TEST(Cp1250, CharactersOutsideTheCodePage) {
  struct Case {
    const char* utf8;
    bool fits;
    const char* plain;   // Utf8ToCp1250
    const char* markup;  // MarkupToCp1250
  };
  const Case cases[] = {
      {"", true, "", ""},
      {"a<b&c", true, "a<b&c", "a<b&c"},
      {"a→b", false, "a?b", "a&#8594;b"},
      {"Ωmega", false, "?mega", "&#937;mega"},
      {"čaj 😀", false, "\xE8\x61j ?", "\xE8\x61j &#128512;"},
      {"日本", false, "??", "&#26085;&#26412;"},
      {"à la", false, "? la", "&#224; la"},  // à is not in windows-1250
      // Invalid UTF-8: a lone windows-1250 byte, a cut sequence, an overlong form.
      {"\xE8", false, "?", "&#65533;"},
      {"x\xC3", false, "x?", "x&#65533;"},
      {"\xC0\xAF", false, "??", "&#65533;&#65533;"},
      {"\xED\xA0\x80", false, "???", "&#65533;&#65533;&#65533;"},  // a surrogate
  };
  // For invalid input, each byte consumed alone costs one replacement: the cut "x\xC3" gives one,
  // the overlong pair two, and the surrogate three, because Decode rejects the lead's value and
  // then each continuation byte.
  for (const Case& c : cases) {
    EXPECT_EQ(FitsCp1250(c.utf8), c.fits) << c.utf8;
    EXPECT_EQ(Utf8ToCp1250(c.utf8), c.plain) << c.utf8;
    EXPECT_EQ(MarkupToCp1250(c.utf8), c.markup) << c.utf8;
  }
}

TEST(Utf, SixteenBitFormsRoundTrip) {
  // Mixes a two-byte letter, a character that needs a surrogate pair in UTF-16, and letters from
  // outside the Czech alphabet.
  const std::string text = "Značka 😀 ß Ω";
  std::u16string u = Utf8ToUtf16(text);
  EXPECT_EQ(u, u"Značka 😀 ß Ω");
  EXPECT_EQ(Utf16ToUtf8(u), text);
  // A lone surrogate cannot be written as UTF-8.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t{0xD800})), "\xEF\xBF\xBD");
}

TEST(Utf, DecodeMovesByCharacters) {
  std::string s = "aČ😀\xFF";
  std::size_t pos = 0;
  EXPECT_EQ(DecodeUtf8(s, pos), U'a');
  EXPECT_EQ(DecodeUtf8(s, pos), U'Č');
  EXPECT_EQ(DecodeUtf8(s, pos), U'😀');
  EXPECT_EQ(DecodeUtf8(s, pos), char32_t{0xFFFD});
  // Moves of 1, 2, 4 and 1 bytes bring pos exactly to the end of the eight-byte string.
  EXPECT_EQ(pos, s.size());
}

TEST(Case, UpperAndLower) {
  struct Case {
    const char* in;
    const char* upper;
    const char* lower;
  };
  const Case cases[] = {
      {"Dopravní značení", "DOPRAVNÍ ZNAČENÍ", "dopravní značení"},
      {"ďábelské ódy", "ĎÁBELSKÉ ÓDY", "ďábelské ódy"},
      {"Řeka Úhlava", "ŘEKA ÚHLAVA", "řeka úhlava"},
      {"Obce 2024", "OBCE 2024", "obce 2024"},
      {"", "", ""},
      {"straße", "STRASSE", "straße"},
  };
  // The "straße" case expects Upper to lengthen the text, one ß becoming two letters.
  for (const Case& c : cases) {
    EXPECT_EQ(Upper(c.in), c.upper) << c.in;
    EXPECT_EQ(Lower(c.in), c.lower) << c.in;
  }
}

TEST(Case, FoldingIsOneCharacterForOne) {
  EXPECT_EQ(FoldCase("ČÁP"), "čáp");
  EXPECT_EQ(FoldCase("PRACOVNÍ"), FoldCase("Pracovní"));
  // An invalid byte becomes U+FFFD's three bytes; it is neither kept nor dropped.
  EXPECT_EQ(FoldCase("Ab\xFF"), "ab\xEF\xBF\xBD");
  EXPECT_EQ(FoldCase(u"ŘEKA 😀"), u"řeka 😀");
  // Folding through UTF-16 and folding UTF-8 directly must agree.
  EXPECT_EQ(Utf16ToUtf8(FoldCase(Utf8ToUtf16("ŽLUŤOUČKÝ Kůň"))), FoldCase("ŽLUŤOUČKÝ Kůň"));
}

TEST(Case, Equality) {
  struct Case {
    const char* a;
    const char* b;
    bool ignore_case;
    bool ignore_ascii_case;
  };
  const Case cases[] = {
      {"Pracovní", "PRACOVNÍ", true, false}, {"ikony", "Ikony", true, true},
      {"Čáp", "čÁP", true, false},          {"Cap", "Čáp", false, false},
      {"a", "ab", false, false},            {"", "", true, true},
      {"EvdDopZn", "evddopzn", true, true}, {"Č", "č", true, false},
      {"Σ", "σ", true, false},              {"ID", "Id", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EqualsIgnoreCase(c.a, c.b), c.ignore_case) << c.a << " / " << c.b;
    EXPECT_EQ(EqualsIgnoreAsciiCase(c.a, c.b), c.ignore_ascii_case) << c.a << " / " << c.b;
    // CompareIgnoreCase giving 0 must agree with EqualsIgnoreCase for each pair, including
    // "Cap"/"Čáp", which differ by accents, not by case.
    EXPECT_EQ(CompareIgnoreCase(c.a, c.b) == 0, c.ignore_case) << c.a << " / " << c.b;
  }
}

TEST(Collation, CzechOrder) {
  std::vector<std::string> words = {"Chata", "Hora", "Čáp", "Cihla", "Řeka",
                                    "ryba", "Rak",  "čáp", "Zebra", "Žába"};
  std::sort(words.begin(), words.end(),
            [](const std::string& a, const std::string& b) { return CompareCzech(a, b) < 0; });
  // In Czech order "Ch" sorts after "H", and of two texts that differ only in case the lower-case
  // one comes first.
  const std::vector<std::string> expected = {"Cihla", "čáp",  "Čáp",   "Hora", "Chata",
                                             "Rak",   "ryba", "Řeka", "Zebra", "Žába"};
  EXPECT_EQ(words, expected);
  EXPECT_LT(CompareCzech("Cihla", "Čáp"), 0);
  EXPECT_LT(CompareCzech("Čáp", "Hora"), 0);
  EXPECT_LT(CompareCzech("Hora", "Chata"), 0);
  EXPECT_EQ(CompareCzech("Hora", "Hora"), 0);
  EXPECT_NE(CompareCzech("Hora", "hora"), 0);
}

TEST(Collation, IgnoringCaseKeepsCzechOrder) {
  EXPECT_LT(CompareIgnoreCase("cihla", "ČÁP"), 0);
  EXPECT_LT(CompareIgnoreCase("HORA", "chata"), 0);
  EXPECT_GT(CompareIgnoreCase("Řeka", "RYBA"), 0);
  EXPECT_EQ(CompareIgnoreCase("ČÁP", "čáp"), 0);
}

TEST(Collation, SortKeysOrderLikeTheComparison) {
  const std::vector<std::string> words = {"Chata", "Hora", "Čáp", "Cihla", "hora", "",
                                          "Řeka",  "ryba", "čáp", "Cihla2", "a b", "ab"};
  for (const std::string& a : words) {
    for (const std::string& b : words) {
      // Checks all 144 ordered pairs, including the empty text and each word against itself; only
      // sign and zero are compared, because the magnitudes differ.
      int by_key = CzechSortKey(a).compare(CzechSortKey(b));
      int by_compare = CompareCzech(a, b);
      EXPECT_EQ(by_key < 0, by_compare < 0) << a << " / " << b;
      EXPECT_EQ(by_key == 0, by_compare == 0) << a << " / " << b;
    }
  }
}

TEST(Like, MatchesIgnoringCaseByCharacter) {
  struct Case {
    const char* pattern;
    const char* text;
    char32_t escape;
    bool match;
  };
  const Case cases[] = {
      {"Č%", "čáp", 0, true},
      {"č%", "ČÁP", 0, true},
      {"%ÁP", "čáp", 0, true},
      {"C%", "čáp", 0, false},
      {"_áp", "čáp", 0, true},  // one character, though two bytes
      {"__p", "čáp", 0, true},
      {"_p", "čáp", 0, false},
      {"%", "", 0, true},
      {"", "", 0, true},
      {"", "a", 0, false},
      {"a%b%c", "AxBYc", 0, true},
      {"a%b%c", "aXbY", 0, false},
      {"%o'brien%", "Pan O'BRIEN z Prahy", 0, true},
      {"10\\%", "10%", U'\\', true},
      {"10\\%", "100", U'\\', false},
      {"a\\_b", "a_b", U'\\', true},
      {"a\\_b", "axb", U'\\', false},
      {"abc\\", "abc", U'\\', false},
      {"%a%a%a%a%a%b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 0, false},
      {"Pracovn_", "PRACOVNÍ", 0, true},
  };
  for (const Case& c : cases) {
    // The "%a%a%a%a%a%b" case has no 'b' in the text, so the matcher backtracks through every run
    // before failing, and it must still finish.
    EXPECT_EQ(LikeMatch(c.pattern, c.text, c.escape), c.match)
        << c.pattern << " like " << c.text;
  }
}

}  // namespace
}  // namespace evidor::text
