// The messages the page sends the desk: parsed or refused, and every text the desk
// quotes back reads as the same text.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/desk/json.h"
#include "platform/error.h"

using namespace evidor;
using namespace evidor::desk;

namespace {

// Accepts a string only if every lead byte gets its right number of 10xxxxxx continuation bytes,
// with no overlong form, surrogate or code point above U+10FFFF.
bool ValidUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Continuation bytes the lead byte needs: 0xxxxxxx gives 0, 110xxxxx 1, 1110xxxx 2, 11110xxx
    // 3; any other lead gives -1.
    int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (n < 0 || (n == 1 && c < 0xC2) || i + n >= s.size() + (n == 0 ? 1 : 0)) {
      if (n != 0) return false;
    }
    for (int k = 1; k <= n; ++k) {
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    }
    if (n == 2) {
      // Only the lead byte and first continuation byte are needed here: ED A0 80 gives
      // 0xD000|0x800 = 0xD800, a surrogate, so it fails.
      unsigned v = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6);
      if (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF)) return false;
    }
    if (n == 3) {
      // F4 90 80 80 gives 0x100000|0x10000 = 0x110000, past 0x10FFFF, so it fails.
      unsigned v = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12);
      if (v < 0x10000 || v > 0x10FFFF) return false;
    }
    i += n + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  try {
    json::Value v = json::Value::Parse(text);
    (void)v["t"].String();
    (void)v["w"].Int();
    (void)v["doc"].Items().size();
  } catch (const Error&) {
  }
  // Parsing its own quoting must give a string whatever the bytes are, but the text must match
  // only when it is valid UTF-8.
  json::Value back = json::Value::Parse(json::Quote(text));
  FUZZ_CHECK(back.type() == json::Value::Type::String);
  if (ValidUtf8(text)) FUZZ_CHECK(back.String() == text);
  return 0;
}
