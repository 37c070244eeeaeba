/*
 * Reads the packed text settings of catalogue rows and answers questions about field and file
 * names. Settings such as index sets, link definitions, code-list bindings and extra links are
 * read with NextToken and ExtractToken. These take a 1-based position, which each call advances,
 * so consecutive calls walk an entry field by field. Multi-entry settings are first cut into
 * entries at kEntryDelimiters and then tokenised. The rest builds quoted row filters and reads a
 * catalogue row's columns from a dataset, giving empty text where a column is missing or NULL.
 */
#include "db/schema.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/text/text.h"
#include "util/string_helpers.h"

namespace evidor {

namespace {

// A whole number as the catalogue writes it; none for anything else or a number
// beyond 32 bits.
std::optional<std::int64_t> WholeNumber(const std::string& token) {
  auto value = text::ParseInteger(token);
  // The check is done on the 64-bit value, so "2147483648" gives none rather than wrapping into 32
  // bits.
  if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
      *value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return value;
}

// Both ends are clamped to the set's bounds; a reversed range such as 5..2 adds nothing, and
// "-3..2" sets 0, 1 and 2.
void AddRange(TFieldIndexSet& set, std::int64_t first, std::int64_t last) {
  first = std::max<std::int64_t>(first, 0);
  last = std::min<std::int64_t>(last, static_cast<std::int64_t>(set.size()) - 1);
  for (std::int64_t i = first; i <= last; ++i) set.set(static_cast<size_t>(i));
}

// Every remaining token of `entry` from `position` on, empty ones included.
std::vector<std::string> RemainingTokens(const std::string& entry, int position) {
  std::vector<std::string> tokens;
  // The loop ends only once NextToken moves `position` past the entry's length, so a trailing
  // delimiter still yields a final empty token.
  while (static_cast<size_t>(position) <= entry.size()) {
    tokens.push_back(NextToken(entry, position));
  }
  return tokens;
}

// Tokens from `position` on up to the first empty one.
std::vector<std::string> TokensUntilEmpty(const std::string& entry, int position) {
  std::vector<std::string> tokens;
  for (std::string token = NextToken(entry, position); !token.empty();
       token = NextToken(entry, position)) {
    tokens.push_back(token);
  }
  return tokens;
}

TCodeListBinding ReadBinding(const std::string& entry) {
  TCodeListBinding binding;
  int position = 1;
  binding.Column = NextToken(entry, position);
  binding.Table = NextToken(entry, position);
  binding.Key = NextToken(entry, position);
  binding.Display = NextToken(entry, position);
  // The fifth token is re-read from here, so when it is not the sign marker it becomes the first
  // of Extra.
  int afterDisplay = position;
  std::string fifth = NextToken(entry, position);
  if (fifth == kSignColumn) {
    binding.Sign = true;
  } else {
    binding.Extra = TokensUntilEmpty(entry, afterDisplay);
  }
  return binding;
}

}  // namespace

bool IsUserField(const std::string& name, bool withCodePrefix) {
  size_t dot = name.find('.');
  // A bare name is prefixed with '.', so "Nazev" and "Objekty.Nazev" are both looked up as
  // ".Nazev".
  std::string key = dot == std::string::npos ? "." + name : name.substr(dot);
  if (key.starts_with(".ID_")) key = ".ID";
  if (withCodePrefix && key.starts_with(".KOD_")) key = ".KOD";
  // The key is searched with a closing '.' appended, so "Objekty.ID_Ulice" collapses to ".ID" and
  // is looked for as ".ID.".
  return std::string_view(kSystemFields).find(key + ".") == std::string_view::npos;
}

bool IsDocumentFile(const std::string& fileName) {
  size_t separator = fileName.find_last_of("/\\:");
  size_t dot = fileName.rfind('.');
  // A dot before the last separator belongs to a folder name, so "dir.v1/file" has no extension.
  if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) {
    return false;
  }
  std::string extension = text::Lower(fileName.substr(dot));
  return std::string_view(kDocumentExtensions).find(extension) != std::string_view::npos;
}

bool IsSignDatabaseFile(const std::string& databasePath) {
  return text::EqualsIgnoreCase(BaseName(databasePath), kSignDatabase);
}

std::string DocumentDirOf(const std::string& databasePath) {
  // Only '/' counts as a separator here: "/a/b.mdb" becomes "/a/b" before AddBackslash.
  size_t separator = databasePath.find_last_of('/');
  size_t dot = databasePath.rfind('.');
  std::string stem = databasePath;
  if (dot != std::string::npos && (separator == std::string::npos || dot > separator)) {
    stem = databasePath.substr(0, dot);
  }
  return AddBackslash(stem);
}

TFieldIndexSet ParseIndexSet(const std::string& text) {
  TFieldIndexSet set;
  int position = 1;
  for (std::string token = NextToken(text, position); !token.empty();
       token = NextToken(text, position)) {
    // The first empty token ends the list. -1 adds no index, and a negative number is clamped away
    // by AddRange.
    if (auto number = WholeNumber(token); number && *number != -1) {
      AddRange(set, *number, *number);
      continue;
    }
    // A range "a..b"; an unreadable end counts as 0. A token that is neither a
    // number nor a range adds nothing.
    size_t dots = token.find("..");
    if (dots == std::string::npos) continue;
    // "..4" reads as 0..4.
    std::int64_t first = WholeNumber(token.substr(0, dots)).value_or(0);
    std::int64_t last = WholeNumber(token.substr(dots + 2)).value_or(0);
    AddRange(set, first, last);
  }
  return set;
}

std::optional<TLinkDefinition> FindLinkDefinition(const std::string& parametry,
                                                  const std::string& fieldName) {
  int position = 1;
  for (std::string entry = ExtractToken(parametry, position, kEntryDelimiters);
       !entry.empty(); entry = ExtractToken(parametry, position, kEntryDelimiters)) {
    int p = 1;
    // The first entry whose leading token equals the field name, ignoring case, is used; later
    // ones are never seen.
    if (!text::EqualsIgnoreCase(NextToken(entry, p), fieldName)) continue;
    TLinkDefinition definition;
    // Four fixed tokens come first, then column pairs; a column without a partner gets an empty
    // second value.
    for (int i = 0; i < 4; ++i) definition.push_back(NextToken(entry, p));
    for (std::string column = NextToken(entry, p); !column.empty();
         column = NextToken(entry, p)) {
      definition.push_back(column);
      definition.push_back(NextToken(entry, p));
    }
    return definition;
  }
  return std::nullopt;
}

std::vector<TCodeListBinding> ReadCodeListBindings(const std::string& ciselniky) {
  std::vector<TCodeListBinding> bindings;
  int position = 1;
  for (std::string entry = ExtractToken(ciselniky, position, kEntryDelimiters);
       !entry.empty(); entry = ExtractToken(ciselniky, position, kEntryDelimiters)) {
    // Reading stops at the first empty entry, so entries after a doubled delimiter are not read.
    bindings.push_back(ReadBinding(entry));
  }
  return bindings;
}

std::optional<TCodeListBinding> FindCodeListBinding(const std::string& ciselniky,
                                                    const std::string& column) {
  int position = 1;
  while (true) {
    std::string entry = ExtractToken(ciselniky, position, kEntryDelimiters);
    TCodeListBinding binding = ReadBinding(entry);
    // An empty entry reads as a binding with no column, which ends the search.
    if (binding.Column.empty()) return std::nullopt;
    if (!text::EqualsIgnoreCase(binding.Column, column)) continue;
    // A matching binding without a key or display column gives none; later entries for the same
    // column are not tried.
    if (binding.Key.empty() || binding.Display.empty()) return std::nullopt;
    return binding;
  }
}

std::vector<TExtraLink> ReadExtraLinks(const std::string& odkazy) {
  std::vector<TExtraLink> links;
  int position = 1;
  for (std::string entry = ExtractToken(odkazy, position, kEntryDelimiters);
       !entry.empty() && static_cast<int>(links.size()) < kMaxExtraLinks;
       entry = ExtractToken(odkazy, position, kEntryDelimiters)) {
    TExtraLink link;
    int p = 1;
    link.Verb = NextToken(entry, p);
    link.Tooltip = NextToken(entry, p);
    link.Label = NextToken(entry, p);
    // Arguments keep every remaining token, empty ones included, so argument positions are
    // preserved.
    link.Arguments = RemainingTokens(entry, p);
    links.push_back(std::move(link));
  }
  return links;
}

// ---- reading the catalogue ----------------------------------------------------

namespace {

// "Column='value'" with the apostrophes of the value doubled.
std::string EqualsFilter(const char* column, const std::string& value) {
  // For example, the value O'Brien gives Table='O''Brien'.
  std::string filter = std::string(column) + "='";
  for (char c : value) {
    if (c == '\'') filter += '\'';
    filter += c;
  }
  return filter + "'";
}

}  // namespace

std::string TableRowFilter(const std::string& table) { return EqualsFilter("Table", table); }

std::string ParameterRowsFilter(const std::string& subTable) {
  return EqualsFilter("Odkazy", subTable);
}

std::string CatalogueText(data::Dataset& tables, std::string_view column) {
  data::Field* field = tables.FindField(column);
  // A missing column and a NULL value both read as empty text.
  return field == nullptr || field->IsNull() ? std::string() : field->AsString();
}

TCatalogueRow ReadCatalogueRow(data::Dataset& tables) {
  TCatalogueRow row;
  row.Title = CatalogueText(tables, "Title");
  row.Name = CatalogueText(tables, "Name");
  row.Table = CatalogueText(tables, "Table");
  row.ShowItems = CatalogueText(tables, "ShowItems");
  row.SortItems = CatalogueText(tables, "SortItems");
  row.FileItems = CatalogueText(tables, "FileItems");
  row.Ciselniky = CatalogueText(tables, "Ciselniky");
  row.Parametry = CatalogueText(tables, "Parametry");
  row.Odkazy = CatalogueText(tables, "Odkazy");
  return row;
}

std::string DescriptionText(data::Dataset& record) {
  for (const char* column : kDescriptionColumns) {
    // The first column of kDescriptionColumns that the record has wins, even when its value is
    // empty.
    if (data::Field* field = record.FindField(column)) return field->AsString();
  }
  return {};
}

}  // namespace evidor
