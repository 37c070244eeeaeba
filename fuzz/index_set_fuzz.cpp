// Catalogue texts: field-index sets, code-list bindings, link definitions, extra links.
#include <cstdint>
#include <cstdio>
#include <string>

#include "db/schema.h"
#include "fuzz/fuzz_support.h"

using namespace evidor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  TFieldIndexSet set = ParseIndexSet(text);
  // An unreadable range end counts as 0, so only position 0 can come without digits.
  if (text.find_first_of("123456789") == std::string::npos) FUZZ_CHECK(set.count() <= 1);
  auto bindings = ReadCodeListBindings(text);
  auto [field, rest] = fuzz::SplitInput(text);
  (void)FindCodeListBinding(rest, field);
  if (auto def = FindLinkDefinition(rest, field)) FUZZ_CHECK(!def->empty());
  auto links = ReadExtraLinks(text);
  FUZZ_CHECK(links.size() <= static_cast<std::size_t>(kMaxExtraLinks));
  (void)IsUserField(text, true);
  (void)IsDocumentFile(text);
  (void)DocumentDirOf(text);
  return 0;
}
