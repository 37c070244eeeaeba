/*
 * Maps column types between Jet names, the engine's declared types and FieldType values, and
 * builds CREATE TABLE text from Jet column lists. DeclaredTypeForJet, DeclaredSize and
 * FieldTypeForDeclared each first split a declaration into its name, its "(size)" and its trailing
 * constraints with SplitType. kJetTypes serves the Jet-to-declared direction. A declared name read
 * back is matched against the wider kDeclared list, then by substring. Names are wrapped in
 * brackets, and a name holding ] raises Error instead of being escaped.
 */
#include "platform/data/jet_types.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "platform/data/data.h"
#include "platform/error.h"

namespace evidor::data {

namespace {

// Order matters only for the reverse lookup of declared types (first match wins).
constexpr std::array<JetType, 12> kJetTypes = {{
    {"COUNTER", "INTEGER PRIMARY KEY AUTOINCREMENT", ftAutoInc},
    {"LONG", "INT", ftInteger},
    {"SHORT", "SMALLINT", ftSmallint},
    {"BYTE", "TINYINT", ftWord},
    {"DOUBLE", "DOUBLE", ftFloat},
    {"SINGLE", "FLOAT", ftFloat},
    {"CURRENCY", "CURRENCY", ftCurrency},
    {"DATETIME", "DATETIME", ftDateTime},
    {"BIT", "BOOLEAN", ftBoolean},
    {"TEXT", "TEXT", ftString},
    {"MEMO", "LONGTEXT", ftMemo},
    {"OLE", "BLOB", ftBlob},
}};

// One accepted spelling of a declared type, with the field type it reads as.
struct Synonym {
  std::string_view name;
  FieldType type;
};

// Declared type names as they occur in inventory files, the file's own and those of
// files made by other tools; compared after upper-casing, without the "(n)" part.
constexpr std::array<Synonym, 50> kDeclared = {{
    {"INTEGER", ftInteger},     {"INT", ftInteger},          {"LONG", ftInteger},
    {"INT4", ftInteger},        {"MEDIUMINT", ftInteger},    {"LONG INTEGER", ftInteger},
    {"COUNTER", ftAutoInc},     {"AUTOINCREMENT", ftAutoInc}, {"SMALLINT", ftSmallint},
    {"SHORT", ftSmallint},      {"INT2", ftSmallint},        {"TINYINT", ftWord},
    {"BYTE", ftWord},           {"BIGINT", ftLargeint},      {"INT8", ftLargeint},
    {"DOUBLE", ftFloat},        {"DOUBLE PRECISION", ftFloat}, {"FLOAT", ftFloat},
    {"REAL", ftFloat},          {"SINGLE", ftFloat},         {"NUMERIC", ftFloat},
    {"DECIMAL", ftFloat},       {"CURRENCY", ftCurrency},    {"MONEY", ftCurrency},
    {"DATETIME", ftDateTime},   {"TIMESTAMP", ftDateTime},   {"DATE", ftDate},
    {"TIME", ftTime},           {"BOOLEAN", ftBoolean},      {"BOOL", ftBoolean},
    {"BIT", ftBoolean},         {"YESNO", ftBoolean},        {"TEXT", ftString},
    {"VARCHAR", ftString},      {"NVARCHAR", ftString},      {"STRING", ftString},
    {"CHAR", ftFixedChar},      {"NCHAR", ftFixedChar},      {"CHARACTER", ftFixedChar},
    {"LONGTEXT", ftMemo},       {"MEMO", ftMemo},            {"CLOB", ftMemo},
    {"NTEXT", ftMemo},          {"LONGCHAR", ftMemo},        {"HYPERLINK", ftMemo},
    {"BLOB", ftBlob},           {"OLE", ftBlob},             {"LONGBINARY", ftBlob},
    {"IMAGE", ftBlob},          {"GUID", ftGuid},
}};

std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// "TEXT(50) NOT NULL" -> name "TEXT", size "(50)", rest "NOT NULL".
struct TypeParts {
  std::string name;
  std::string size;
  std::string rest;
};

TypeParts SplitType(std::string_view type) {
  type = Trim(type);
  TypeParts p;
  std::size_t paren = type.find('(');
  // The type name may hold blanks ("LONG INTEGER", "DOUBLE PRECISION"); it ends at "("
  // or at the first word that starts a constraint.
  std::size_t end = type.size();
  static constexpr std::array<std::string_view, 7> kConstraints = {
      " NOT ", " NULL", " PRIMARY ", " DEFAULT ", " UNIQUE", " CHECK", " COLLATE "};
  // Padding with blanks lets a constraint word at the start or at the end match, as " NOT " does
  // in "TEXT NOT".
  std::string upper = " " + UpperAscii(type) + " ";
  for (std::string_view c : kConstraints) {
    std::size_t at = upper.find(c);
    if (at != std::string::npos && at < end) end = at;  // index in `type` is at - 1 + 1
  }
  // A ( counts as the size only when it comes before any constraint, so DEFAULT (0) never becomes
  // a size. An unclosed ( takes the rest of the text as the size.
  if (paren != std::string_view::npos && paren < end) {
    std::size_t close = type.find(')', paren);
    if (close == std::string_view::npos) close = type.size() - 1;
    p.name = std::string(Trim(type.substr(0, paren)));
    p.size = std::string(type.substr(paren, close - paren + 1));
    p.rest = std::string(Trim(type.substr(close + 1)));
  } else {
    // Example: for "LONG INTEGER NOT NULL", end is 13, giving the name "LONG INTEGER" and the rest
    // "NOT NULL".
    p.name = std::string(Trim(type.substr(0, end)));
    p.rest = std::string(Trim(type.substr(std::min(end, type.size()))));
  }
  return p;
}

}  // namespace

// A ] in a name raises Error, with a Czech message, instead of being doubled.
std::string Bracket(std::string_view name) {
  if (name.find(']') != std::string_view::npos) {
    throw Error("Název \"" + std::string(name) + "\" nesmí obsahovat znak \"]\"");
  }
  return "[" + std::string(name) + "]";
}

std::span<const JetType> JetTypes() { return kJetTypes; }

std::string DeclaredTypeForJet(std::string_view jet_type) {
  TypeParts p = SplitType(jet_type);
  std::string name = UpperAscii(p.name);
  // Jet spellings with the same meaning are folded onto the key that kJetTypes uses before the
  // lookup.
  if (name == "INTEGER") name = "LONG";  // Jet's INTEGER is a long
  if (name == "AUTOINCREMENT") name = "COUNTER";
  if (name == "YESNO") name = "BIT";
  for (const JetType& t : kJetTypes) {
    if (t.jet == name) {
      std::string out(t.declared);
      // Only TEXT keeps its size: "TEXT(50) NOT NULL" gives "TEXT(50) NOT NULL", while "DOUBLE(8)"
      // gives "DOUBLE". Constraints are copied after a single blank.
      if (!p.size.empty() && t.field_type == ftString) out += p.size;
      if (!p.rest.empty()) out += " " + p.rest;
      return out;
    }
  }
  // An unknown Jet type raises Error. Case does not matter, because the name was upper-cased
  // before the lookup.
  throw Error("Neznámý typ sloupce \"" + std::string(jet_type) + "\"");
}

// Reads the digits inside the parentheses and skips blanks: VARCHAR(255) gives 255 and TEXT( 50 )
// gives 50. It gives 0 when there is no size, for an empty (), for any other character such as the
// comma of (10,2), and above 1000000.
int DeclaredSize(std::string_view declared) {
  TypeParts p = SplitType(declared);
  if (p.size.size() < 3) return 0;
  int n = 0;
  for (char c : p.size.substr(1, p.size.size() - 2)) {
    if (c == ' ') continue;
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
    if (n > 1000000) return 0;
  }
  return n;
}

FieldType FieldTypeForDeclared(std::string_view declared, bool autoincrement_key) {
  // An autoincrement key is ftAutoInc whatever its declared name.
  if (autoincrement_key) return ftAutoInc;
  TypeParts p = SplitType(declared);
  std::string name = UpperAscii(p.name);
  // A declaration with no type name gives ftUnknown.
  if (name.empty()) return ftUnknown;
  // Matches the upper-cased name exactly, without its size, so varchar(40) matches VARCHAR.
  for (const Synonym& s : kDeclared) {
    if (s.name == name) return s.type;
  }
  // The engine's affinity rules for names nobody listed.
  if (name.find("INT") != std::string::npos) return ftInteger;
  // These tests come after the INT test, so a name holding both reads as an integer. VARCHAR2
  // gives ftString here.
  if (name.find("CHAR") != std::string::npos || name.find("CLOB") != std::string::npos ||
      name.find("TEXT") != std::string::npos)
    return ftString;
  if (name.find("BLOB") != std::string::npos) return ftBlob;
  if (name.find("REAL") != std::string::npos || name.find("FLOA") != std::string::npos ||
      name.find("DOUB") != std::string::npos)
    return ftFloat;
  // A name that matches none of the tests, such as NUMBER, reads as ftString.
  return ftString;
}

std::string CreateTableSql(std::string_view table, const std::vector<JetColumn>& columns) {
  // Every name goes through Bracket and every type through DeclaredTypeForJet, so a bad name or an
  // unknown type raises Error before any SQL is returned. For example, {ID, COUNTER} and {Nazev,
  // TEXT(50)} on T give "create table [T] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [Nazev]
  // TEXT(50))".
  std::string sql = "create table " + Bracket(table) + " (";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i) sql += ", ";
    sql += Bracket(columns[i].name) + " " + DeclaredTypeForJet(columns[i].jet_type);
  }
  sql += ")";
  return sql;
}

void CreateTable(Connection& connection, std::string_view table,
                 const std::vector<JetColumn>& columns) {
  // Errors from building the text are raised before the connection is used.
  connection.Execute(CreateTableSql(table, columns));
}

std::string_view FieldTypeName(FieldType t) {
  // The names are listed in the order of the FieldType values that index them.
  static constexpr std::array<std::string_view, 27> kNames = {
      "ftUnknown",   "ftString",     "ftSmallint",   "ftInteger",  "ftWord",
      "ftBoolean",   "ftFloat",      "ftCurrency",   "ftBCD",      "ftDate",
      "ftTime",      "ftDateTime",   "ftBytes",      "ftVarBytes", "ftAutoInc",
      "ftBlob",      "ftMemo",       "ftGraphic",    "ftFmtMemo",  "ftParadoxOle",
      "ftDBaseOle",  "ftTypedBinary", "ftCursor",    "ftFixedChar", "ftWideString",
      "ftLargeint",  "ftGuid"};
  // Any value outside the list's 27 entries gives "ftUnknown".
  if (t < 0 || static_cast<std::size_t>(t) >= kNames.size()) return "ftUnknown";
  return kNames[static_cast<std::size_t>(t)];
}

}  // namespace evidor::data
