/*
 * Reads the parts of a link: fields by position through GetToken, whole numbers through
 * std::from_chars, the raw tail of a "foto" link by counting semicolons, and the link inside a
 * navigation address by cutting at the last path separator before the arguments.
 */
#include "viewer/link.h"

#include <charconv>
#include <cstdint>

#include "util/string_helpers.h"

namespace evidor {

std::string LinkField(std::string_view link, int k) { return GetToken(link, k); }

int LinkNumber(std::string_view field) {
  std::string text(field);
  std::string_view digits = text;
  // A leading "+" is dropped here because from_chars accepts only "-"; an empty text, trailing
  // characters ("12a") and values beyond 32 bits all give 0.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return 0;
  std::int32_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return 0;
  return value;
}

std::string FotoRest(std::string_view link) {
  std::size_t pos = 0;
  for (int n = 0; n < 3; ++n) {
    std::size_t semi = link.find(';', pos);
    if (semi == std::string_view::npos) return "";
    pos = semi + 1;
  }
  return std::string(link.substr(pos));
}

std::string LinkFromAddress(std::string_view address) {
  std::string link;
  std::size_t semi = address.find(';');
  if (semi != std::string_view::npos) {
    // Searching backwards from the first ";" skips separators inside the arguments, so
    // "…/foto;sub\p.jpg" keeps "sub/p.jpg" whole.
    std::size_t slash = address.find_last_of("/\\", semi);
    link = std::string(slash == std::string_view::npos ? address : address.substr(slash + 1));
  } else {
    std::size_t cut = address.find_last_of("/\\:");
    link = std::string(cut == std::string_view::npos ? address : address.substr(cut + 1));
  }
  return ReplaceChar(link, '\\', '/');
}

}  // namespace evidor
