// Letter case and Czech collation from Windows' own national language support.
#include "platform/text/text_locale.h"

#include <windows.h>

#include <array>
#include <memory>

#include "platform/error.h"
#include "platform/text/text.h"

namespace evidor::text::locale {
namespace {

constexpr const wchar_t* kCzech = L"cs-CZ";

std::wstring Wide(std::string_view utf8) {
  std::u16string u = Utf8ToUtf16(utf8);
  return std::wstring(u.begin(), u.end());
}

std::string Narrow(std::wstring_view wide) {
  return Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

[[noreturn]] void Fail(const char* what) {
  throw Error(std::string("Chyba národního prostředí Windows: ") + what + " (" +
              std::to_string(GetLastError()) + ")");
}

std::wstring MapString(const wchar_t* locale, DWORD flags, std::wstring_view text) {
  if (text.empty()) return {};
  const int in = static_cast<int>(text.size());
  int n = LCMapStringEx(locale, flags, text.data(), in, nullptr, 0, nullptr, nullptr, 0);
  if (n <= 0) Fail("LCMapStringEx");
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  n = LCMapStringEx(locale, flags, text.data(), in, out.data(), n, nullptr, nullptr, 0);
  if (n <= 0) Fail("LCMapStringEx");
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// Lower case of every character of the basic plane, mapped once: folding runs per
// character in comparisons and LIKE.
struct FoldTable {
  std::unique_ptr<std::array<char16_t, 0x10000>> lower =
      std::make_unique<std::array<char16_t, 0x10000>>();
  FoldTable() {
    std::wstring all;
    all.reserve(0x10000);
    for (unsigned c = 0; c < 0x10000; ++c) {
      // Surrogates are no characters of their own; they map to themselves.
      all.push_back(static_cast<wchar_t>(c >= 0xD800 && c <= 0xDFFF ? L' ' : c));
    }
    std::wstring mapped = MapString(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, all);
    for (unsigned c = 0; c < 0x10000; ++c) {
      const bool one_for_one = mapped.size() == all.size();
      (*lower)[c] = (c >= 0xD800 && c <= 0xDFFF) || !one_for_one
                        ? static_cast<char16_t>(c)
                        : static_cast<char16_t>(mapped[c]);
    }
  }
};

}  // namespace

std::string MapUpper(std::string_view text) {
  std::wstring upper = MapString(kCzech, LCMAP_UPPERCASE | LCMAP_LINGUISTIC_CASING, Wide(text));
  // Windows maps one character to one and so keeps "ß"; its upper case is "SS", as the
  // other builds write it.
  for (std::size_t at = upper.find(L'\u00DF'); at != std::wstring::npos;
       at = upper.find(L'\u00DF', at + 2)) {
    upper.replace(at, 1, L"SS");
  }
  return Narrow(upper);
}

std::string MapLower(std::string_view text) {
  return Narrow(MapString(kCzech, LCMAP_LOWERCASE | LCMAP_LINGUISTIC_CASING, Wide(text)));
}

char32_t FoldChar(char32_t c) {
  static const FoldTable table;
  if (c >= 0x10000) return c;
  return (*table.lower)[c];
}

int Collate(std::string_view a, std::string_view b, bool ignore_case) {
  const std::wstring wa = Wide(a), wb = Wide(b);
  const int r = CompareStringEx(kCzech, ignore_case ? LINGUISTIC_IGNORECASE : 0, wa.data(),
                                static_cast<int>(wa.size()), wb.data(),
                                static_cast<int>(wb.size()), nullptr, nullptr, 0);
  if (r == 0) Fail("CompareStringEx");
  return r == CSTR_LESS_THAN ? -1 : (r == CSTR_EQUAL ? 0 : 1);
}

std::string SortKey(std::string_view text) {
  const std::wstring w = Wide(text);
  // An empty text is passed as a terminated one: a length of 0 is refused.
  const int in = w.empty() ? -1 : static_cast<int>(w.size());
  // With LCMAP_SORTKEY the sizes are in bytes and the key ends with a zero byte.
  int n = LCMapStringEx(kCzech, LCMAP_SORTKEY, w.data(), in, nullptr, 0, nullptr, nullptr, 0);
  if (n <= 0) Fail("LCMapStringEx");
  std::string key(static_cast<std::size_t>(n), '\0');
  n = LCMapStringEx(kCzech, LCMAP_SORTKEY, w.data(), in, reinterpret_cast<LPWSTR>(key.data()),
                    n, nullptr, nullptr, 0);
  if (n <= 0) Fail("LCMapStringEx");
  // Windows separates the key's levels with 1 bytes and ends it with its zero byte.
  key.resize(static_cast<std::size_t>(n));
  return key;
}

}  // namespace evidor::text::locale
