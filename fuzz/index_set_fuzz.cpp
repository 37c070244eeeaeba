// Catalogue texts: field-index sets, code-list bindings, link definitions, extra links.
// A field-index set read from any text survives the settings dialog's writer: the text
// it writes for its list of columns (always in field order, some positions left out as
// the memo columns are for sorting) reads back as the marked positions of the list
// (positions above 255 are written when marked, and dropped on reading).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "db/schema.h"
#include "fuzz/fuzz_support.h"
#include "settings/evidor_set_dlg.h"

using namespace evidor;

namespace {

// The dialog's list of positions 0…299: the bytes of `gaps` leave some out, positions up
// to 255 are marked as in `set`, those above as the bytes say.
std::vector<TIndexItem> ListOf(const TFieldIndexSet& set, const std::string& gaps) {
  auto bit = [&gaps](std::size_t p) {
    if (gaps.empty()) return false;
    auto byte = static_cast<unsigned char>(gaps[p / 8 % gaps.size()]);
    return ((byte >> (p % 8)) & 1) != 0;
  };
  std::vector<TIndexItem> items;
  for (std::size_t p = 0; p < 300; ++p) {
    if (bit(p + 1)) continue;  // a column the list leaves out
    items.push_back({p < 256 ? set.test(p) : bit(p), static_cast<int>(p)});
  }
  return items;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  TFieldIndexSet set = ParseIndexSet(text);
  // An unreadable range end counts as 0, so only position 0 can come without digits.
  if (text.find_first_of("123456789") == std::string::npos) FUZZ_CHECK(set.count() <= 1);

  auto [setText, shuffle] = fuzz::SplitInput(text);
  const TFieldIndexSet first = ParseIndexSet(setText);
  // The list in its natural order gives the canonical text; it reads back unchanged and
  // is written again the same way.
  std::vector<TIndexItem> natural;
  for (int p = 0; p < 256; ++p) natural.push_back({first.test(static_cast<std::size_t>(p)), p});
  const std::string canonical = FormatIndexSet(natural);
  FUZZ_CHECK(ParseIndexSet(canonical) == first);
  FUZZ_CHECK(canonical.find_first_not_of("0123456789,.") == std::string::npos);
  FUZZ_CHECK(canonical.empty() == first.none());
  // A list with gaps: the marked positions it lists.
  const std::vector<TIndexItem> items = ListOf(first, shuffle);
  TFieldIndexSet listed;
  for (const TIndexItem& item : items)
    if (item.Checked && item.Position < 256) listed.set(static_cast<std::size_t>(item.Position));
  FUZZ_CHECK(ParseIndexSet(FormatIndexSet(items)) == listed);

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
