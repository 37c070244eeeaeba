/*
 * Supplies Czech case mapping, case folding, collation and sort keys through ICU's C API. Each
 * thread opens its own collators and case map on first use, and they are closed when the thread
 * ends. Every function fetches them per call, and any ICU failure becomes an Error carrying ICU's
 * error name.
 */
#include "platform/text/text_locale.h"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>

#include <memory>

#include "platform/error.h"
#include "platform/text/text.h"

namespace evidor::text::locale {
namespace {

void CheckIcu(UErrorCode status) {
  if (U_FAILURE(status)) {
    throw Error(std::string("Chyba knihovny ICU: ") + u_errorName(status));
  }
}

// One collator per thread: ICU collators must not be shared between threads.
struct CollatorDeleter {
  void operator()(UCollator* c) const { ucol_close(c); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorDeleter>;

CollatorPtr OpenCzechCollator(UCollationStrength strength) {
  UErrorCode status = U_ZERO_ERROR;
  CollatorPtr c(ucol_open("cs", &status));
  CheckIcu(status);
  ucol_setStrength(c.get(), strength);
  return c;
}

UCollator* CzechCollator() {
  // Tertiary strength also separates letter case, which CompareCzech and SortKey need.
  thread_local CollatorPtr c = OpenCzechCollator(UCOL_TERTIARY);
  return c.get();
}

UCollator* CzechCaselessCollator() {
  // Secondary strength compares letters and accents only, so "ČÁP" and "čáp" collate equal.
  thread_local CollatorPtr c = OpenCzechCollator(UCOL_SECONDARY);
  return c.get();
}

struct CaseMapDeleter {
  void operator()(UCaseMap* m) const { ucasemap_close(m); }
};

UCaseMap* CzechCaseMap() {
  thread_local std::unique_ptr<UCaseMap, CaseMapDeleter> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, CaseMapDeleter> m(ucasemap_open("cs", 0, &status));
    CheckIcu(status);
    return m;
  }();
  return map.get();
}

using CaseFn = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

std::string MapCase(std::string_view text, CaseFn fn) {
  if (text.empty()) return {};
  // A first guess with room for mappings that lengthen text, such as "ß" to "SS".
  std::string out(text.size() + text.size() / 4 + 8, '\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t len = fn(CzechCaseMap(), out.data(), static_cast<int32_t>(out.size()), text.data(),
                   static_cast<int32_t>(text.size()), &status);
  // ICU reports the needed length when the buffer is too small, and the second call gets exactly
  // that size.
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<std::size_t>(len), '\0');
    status = U_ZERO_ERROR;
    len = fn(CzechCaseMap(), out.data(), static_cast<int32_t>(out.size()), text.data(),
             static_cast<int32_t>(text.size()), &status);
  }
  // An output that exactly fills the buffer has no room for a terminating zero; the length is used
  // instead, so this warning is expected.
  if (status == U_STRING_NOT_TERMINATED_WARNING) status = U_ZERO_ERROR;
  CheckIcu(status);
  out.resize(static_cast<std::size_t>(len));
  return out;
}

}  // namespace

std::string MapUpper(std::string_view text) { return MapCase(text, ucasemap_utf8ToUpper); }

std::string MapLower(std::string_view text) { return MapCase(text, ucasemap_utf8ToLower); }

char32_t FoldChar(char32_t c) {
  return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

int Collate(std::string_view a, std::string_view b, bool ignore_case) {
  UErrorCode status = U_ZERO_ERROR;
  UCollationResult r = ucol_strcollUTF8(
      ignore_case ? CzechCaselessCollator() : CzechCollator(), a.data(),
      static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()), &status);
  CheckIcu(status);
  return r == UCOL_EQUAL ? 0 : (r == UCOL_LESS ? -1 : 1);
}

std::string SortKey(std::string_view text) {
  // ucol_getSortKey takes UTF-16, so invalid UTF-8 reaches the collator as U+FFFD.
  std::u16string u = Utf8ToUtf16(text);
  std::string key(u.size() * 4 + 16, '\0');
  auto fill = [&] {
    return ucol_getSortKey(CzechCollator(), reinterpret_cast<const UChar*>(u.data()),
                           static_cast<int32_t>(u.size()),
                           reinterpret_cast<uint8_t*>(key.data()),
                           static_cast<int32_t>(key.size()));
  };
  int32_t len = fill();
  // A returned length larger than the buffer is the full key length, so the key is made again in a
  // buffer of that size.
  if (len > static_cast<int32_t>(key.size())) {
    key.assign(static_cast<std::size_t>(len), '\0');
    len = fill();
  }
  // ICU signals failure with a length of 0.
  if (len <= 0) throw Error("Chyba knihovny ICU: nelze vytvořit třídicí klíč");
  key.resize(static_cast<std::size_t>(len));
  return key;
}

}  // namespace evidor::text::locale
