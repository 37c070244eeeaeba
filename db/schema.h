#pragma once
// What every inventory database holds: the catalogue `_Tables` and the text formats
// kept in its columns, the system columns, the documents folder and the file names
// that mean something to the viewer.
#include <bitset>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/data.h"

namespace evidor {

inline constexpr const char* kCatalogueTable = "_Tables";
inline constexpr const char* kObjectTable = "Objekty";
inline constexpr const char* kSegmentTable = "Useky";
inline constexpr const char* kSignDatabase = "EvdDopZn";
inline constexpr const char* kSignSubTable = "Tabule";
inline constexpr const char* kSignOrderColumn = "Pořadí";
inline constexpr const char* kSignColumn = "Značka";
inline constexpr const char* kSystemFields = ".ID.OBJ_ID.KOD.ECO.";
inline constexpr const char* kDocumentExtensions = ".doc.txt.xls.pdf";
// Columns whose value captions a picture, the first one present wins.
inline constexpr const char* kDescriptionColumns[] = {"Popis", "Název", "Titulek"};

// Whether a column is shown to the user: not ID, OBJ_ID, KOD, ECO (with or without
// a "table." prefix), not ID_…, and with `withCodePrefix` not KOD_… either.
// Case-sensitive, as the names are written by the database designer.
bool IsUserField(const std::string& name, bool withCodePrefix);

// An attached file whose extension is one of the document extensions is opened by
// the desktop; anything else is a picture.
bool IsDocumentFile(const std::string& fileName);

// The traffic-sign inventory is recognised by its base name.
bool IsSignDatabaseFile(const std::string& databasePath);

// Folder of a database's attachments: its path without the extension, with a
// trailing separator.
std::string DocumentDirOf(const std::string& databasePath);

// Field-index set (`ShowItems`, `SortItems`, `FileItems`): "0,2..4,7"; positions
// above 255 are dropped, reading stops at the first empty token.
using TFieldIndexSet = std::bitset<256>;
TFieldIndexSet ParseIndexSet(const std::string& text);

// Cross-inventory link definition: target database, tooltip, then pairs of
// (column here, column of the target's object table).
using TLinkDefinition = std::vector<std::string>;
// The entry of a `Parametry` text whose first token names `fieldName` (ignoring
// case); none when no entry does.
std::optional<TLinkDefinition> FindLinkDefinition(const std::string& parametry,
                                                  const std::string& fieldName);

// One code-list binding of `Ciselniky`.
struct TCodeListBinding {
  std::string Column;   // code column of the bound table
  std::string Table;    // code-list table
  std::string Key;      // code-list column holding the code
  std::string Display;  // code-list column holding the text shown for it
  bool Sign = false;    // the code list has a "Značka" column (sign pictures)
  std::vector<std::string> Extra;  // further code-list columns shown after the text
};
// Every binding in entry order, up to the first empty entry. Tokens may be empty.
std::vector<TCodeListBinding> ReadCodeListBindings(const std::string& ciselniky);
// The binding of a column as the forms look it up: entries in order until one whose
// first token is empty; none when nothing matches or the key or display is empty.
std::optional<TCodeListBinding> FindCodeListBinding(const std::string& ciselniky,
                                                    const std::string& column);

// One per-record extra link of the object table's `Odkazy`.
struct TExtraLink {
  std::string Verb;
  std::string Tooltip;
  std::string Label;
  std::vector<std::string> Arguments;  // tokens 4, 5, … up to the entry's end
};
inline constexpr int kMaxExtraLinks = 5;
// At most the first five entries, reading stops at an empty entry.
std::vector<TExtraLink> ReadExtraLinks(const std::string& odkazy);

// ---- reading the catalogue ----------------------------------------------------

// The catalogue's statement, kept open for a whole viewer run.
inline constexpr const char* kCatalogueSelect = "select * from _Tables";
// Filter of the rows that have a title: the object table's row first, then the
// sub-tables.
inline constexpr const char* kTitledRowsFilter = "Title<>''";
// Filter of a table's row: "Table='name'".
std::string TableRowFilter(const std::string& table);
// Filter of the parameter tables of a sub-table: "Odkazy='name'".
std::string ParameterRowsFilter(const std::string& subTable);

// A column of the current row as text; empty when the column is missing or null.
std::string CatalogueText(data::Dataset& tables, std::string_view column);

// One catalogue row, every column as text.
struct TCatalogueRow {
  std::string Title;
  std::string Name;
  std::string Table;
  std::string ShowItems;
  std::string SortItems;
  std::string FileItems;
  std::string Ciselniky;
  std::string Parametry;
  std::string Odkazy;
};
TCatalogueRow ReadCatalogueRow(data::Dataset& tables);

// The caption of a picture: the value of the first of "Popis", "Název", "Titulek" that
// the record's dataset has; empty when it has none.
std::string DescriptionText(data::Dataset& record);

}  // namespace evidor
