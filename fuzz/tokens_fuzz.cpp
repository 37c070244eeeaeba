// Token helpers: every token of a catalogue entry, link or alias value goes through them.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_support.h"
#include "util/string_helpers.h"

using namespace evidor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  const int n = static_cast<int>(text.size());
  // Walking a text token by token ends one past its end, never earlier, never later.
  for (const CharSet* set : {&kStandardDelimiters, &kEntryDelimiters, &kCommaDelimiters}) {
    int position = 1;
    int steps = 0;
    while (position <= n) {
      int before = position;
      std::string token = ExtractToken(text, position, *set);
      FUZZ_CHECK(position > before);
      FUZZ_CHECK(token.size() <= static_cast<std::size_t>(position - before));
      FUZZ_CHECK(++steps <= n + 1);
    }
    // The end counts as one stopping character.
    if (n > 0) FUZZ_CHECK(position == n + 1 || position == n + 2);
  }
  int k = size > 0 ? data[0] % 8 - 1 : 0;
  std::string token = GetToken(text, k);
  FUZZ_CHECK(token.size() <= text.size());
  FUZZ_CHECK(NamePart(text).size() + ValuePart(text).size() <= text.size());
  std::string base = BaseName(text);
  FUZZ_CHECK(base.find('/') == std::string::npos && base.find('.') == std::string::npos);
  std::string with = AddBackslash(text);
  FUZZ_CHECK(text.empty() ? with.empty() : with.back() == '/');
  FUZZ_CHECK(RemoveBackslash(text).size() + 1 >= text.size());
  FUZZ_CHECK(ReplaceChar(text, '\\', '/').find('\\') == std::string::npos);
  return 0;
}
