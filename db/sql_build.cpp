/*
 * Builds the text of every statement the viewer sends: escaped names and literals, from-clauses
 * that left-join code lists to a table, statement templates, and search and summary statements.
 * The list statement made by ObjectListSelect is later cut by BaseSelect at " order by " and
 * rebuilt by ConditionSelect, SortedSelect, RestateAfterSearch or SummarySelect, which find its
 * parts by searching outside literals and bracketed names. Every value passes through TextLiteral,
 * NumericLiteral or ValueLiteral and every name through BracketName before it is spliced in. The
 * Dataset overloads at the end only turn fields into TFieldValue or TSearchField and call the text
 * versions; no function keeps state.
 */
#include "db/sql_build.h"

#include <cctype>
#include <charconv>

#include "platform/text/text.h"
#include "util/string_helpers.h"

namespace evidor {

namespace {

// Re-appended by every list statement, because BaseSelect cuts the old order off.
constexpr const char* kOrderById = " order by A.ID";

// Statements are taken apart by searching their text. Values typed by users may
// hold the very words searched for (" order by ", "exists", "["), so matches inside
// text literals and bracketed names do not count.
size_t FindOutsideQuotes(const std::string& text, const std::string& pattern) {
  // Brackets do not nest and a "[" inside a literal is ignored; with text "x='a order by b' order
  // by A.ID" and the pattern " order by ", the second occurrence is returned.
  bool inLiteral = false;
  bool inName = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inLiteral) {
      if (c == '\'') inLiteral = false;  // a doubled apostrophe re-enters at once
      continue;
    }
    if (inName) {
      if (c == ']') inName = false;
      continue;
    }
    // The pattern is compared before the opening character is looked at, so a match that begins at
    // an apostrophe or bracket is still found.
    if (text.compare(i, pattern.size(), pattern) == 0) return i;
    if (c == '\'') inLiteral = true;
    if (c == '[') inName = true;
  }
  return std::string::npos;
}

bool ContainsOutsideQuotes(const std::string& text, const std::string& pattern) {
  return FindOutsideQuotes(text, pattern) != std::string::npos;
}

// Puts "Z." before every bracketed name, leaving text literals alone.
std::string QualifyWithZ(const std::string& text) {
  std::string result;
  bool inLiteral = false;
  bool inName = false;
  // The name state is checked first, so an apostrophe inside a name does not start a literal;
  // "[CISLO] like 'A[1]%'" becomes "Z.[CISLO] like 'A[1]%'".
  for (char c : text) {
    if (inName) {
      if (c == ']') inName = false;
    } else if (c == '\'') {
      inLiteral = !inLiteral;
    } else if (c == '[' && !inLiteral) {
      result += "Z.";
      inName = true;
    }
    result += c;
  }
  return result;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A decimal number literal: sign, digits, a fraction after ".", an exponent.
bool IsNumberLiteral(const std::string& value) {
  size_t i = 0;
  // The lambda advances the shared index and returns how many digits it passed.
  auto digits = [&] {
    size_t start = i;
    while (i < value.size() && std::isdigit(static_cast<unsigned char>(value[i]))) ++i;
    return i - start;
  };
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) ++i;
  size_t whole = digits();
  size_t fraction = 0;
  if (i < value.size() && value[i] == '.') {
    ++i;
    fraction = digits();
  }
  // "-1.5e3", ".5" and "5." pass; a lone sign or dot fails here, and "1e" or "1,5" fail below.
  if (whole + fraction == 0) return false;
  if (i < value.size() && (value[i] == 'e' || value[i] == 'E')) {
    ++i;
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) ++i;
    if (digits() == 0) return false;
  }
  return i == value.size();
}

bool IsBooleanWord(const std::string& value) {
  return text::EqualsIgnoreAsciiCase(value, "True") || text::EqualsIgnoreAsciiCase(value, "False");
}

std::string Trimmed(const std::string& value) {
  // Only spaces are trimmed, not tabs; a value of nothing but spaces becomes empty and so is no
  // number.
  size_t first = value.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  size_t last = value.find_last_not_of(' ');
  return value.substr(first, last - first + 1);
}

// The value as a number literal of the type, or nothing when it is none.
std::optional<std::string> AsNumber(const std::string& value, data::FieldType type) {
  // For ftFloat, commas become dots before the check, so "3,14" gives "3.14"; any other type keeps
  // the comma and is refused.
  std::string literal = Trimmed(type == data::ftFloat ? ReplaceChar(value, ',', '.') : value);
  if (IsNumberLiteral(literal)) return literal;
  // The word is returned as typed, so "true" passes too; a number passes the check above for
  // ftBoolean as well.
  if (type == data::ftBoolean && IsBooleanWord(literal)) return literal;
  return std::nullopt;
}

// Values read from a record: quoted for text kinds, a number as it stands. Anything
// else (a date, text in a number column) is quoted too, so it compares instead of
// becoming part of the statement.
std::string ValueLiteral(const std::string& value, data::FieldType type) {
  // Text kinds are quoted even when the value looks numeric: "12" in a text column gives "'12'".
  if (data::IsTextKind(type)) return TextLiteral(value);
  if (auto number = AsNumber(value, type)) return *number;
  return TextLiteral(value);
}

bool IsComparison(const std::string& op) {
  return op == "=" || op == "<" || op == ">" || op == "<=" || op == ">=";
}

// Whether a code-list bindings text holds a first binding at all.
bool HasBindings(const std::string& bindings) {
  // Only the first entry is read, so an empty first entry counts as no bindings even when later
  // entries follow.
  int position = 1;
  return !ExtractToken(bindings, position, kEntryDelimiters).empty();
}

std::string BracketedList(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) {
    if (!list.empty()) list += ",";
    // Every name is bracketed, so one "]" in any of them makes the whole list raise.
    list += BracketName(name);
  }
  return list;
}

}  // namespace

// ---- literals and names --------------------------------------------------------

std::string BracketName(const std::string& name) {
  // Refused before any statement text exists, since bracketed names have no escape.
  if (name.find(']') != std::string::npos) {
    throw Error("Název „" + name + "“ obsahuje znak „]“, databáze jej nepřijme");
  }
  return "[" + name + "]";
}

std::string TextLiteral(const std::string& value) {
  std::string literal = "'";
  for (char c : value) {
    // "O'Brien" becomes "'O''Brien'".
    if (c == '\'') literal += '\'';
    literal += c;
  }
  return literal + "'";
}

std::string NumericLiteral(const std::string& value, data::FieldType type,
                           const std::string& column) {
  if (auto number = AsNumber(value, type)) return *number;
  if (column.empty()) throw Error("Hodnota „" + value + "“ není číslo");
  throw Error("Hodnota „" + value + "“ pole " + column + " není číslo");
}

std::string TableName(const std::string& table) {
  // Plain means not empty, not starting with a digit, and made only of letters, digits, "_" or
  // bytes of 0x80 and above, so UTF-8 names stay unbracketed. "2019" and "Moje tabulka" are
  // bracketed.
  bool plain = !table.empty() && !std::isdigit(static_cast<unsigned char>(table[0]));
  for (char c : table) {
    auto u = static_cast<unsigned char>(c);
    if (!(std::isalnum(u) || c == '_' || u >= 0x80)) plain = false;
  }
  return plain ? table : BracketName(table);
}

// ---- from-clause and parts of statements ---------------------------------------

std::string BuildFromClause(const std::string& bindings, const std::string& table) {
  // Aliases run B, C, D, … per entry and each further join wraps the previous text in parentheses:
  // "F1,C1,K1;F2,C2,K2" over T gives "([T] A left outer join [C1] B on B.[K1]=A.[F1]) left outer
  // join [C2] C on C.[K2]=A.[F2]".
  std::string result;
  char letter = 'B';
  int position = 1;
  std::string entry = ExtractToken(bindings, position, kEntryDelimiters);
  do {
    int p = 1;
    // Only the first three tokens matter here; display and extra columns play no part in the join.
    std::string column = NextToken(entry, p);
    std::string codeList = NextToken(entry, p);
    std::string key = NextToken(entry, p);
    std::string alias(1, letter);
    std::string join = "left outer join " + BracketName(codeList) + " " + alias + " on " +
                       alias + "." + BracketName(key) + "=A." + BracketName(column);
    result = result.empty() ? BracketName(table) + " A " + join : "(" + result + ") " + join;
    entry = ExtractToken(bindings, position, kEntryDelimiters);
    ++letter;
  } while (!entry.empty());
  return result;
}

std::string FromClause(const std::string& bindings, const std::string& table) {
  return HasBindings(bindings) ? BuildFromClause(bindings, table) : BracketName(table) + " A";
}

std::string GetFromTable(const std::string& statement) {
  // A plain search, not one that skips quotes; "+ 6" steps over " from ", and without it the first
  // word of the statement is taken.
  size_t from = statement.find(" from ");
  std::string rest = from == std::string::npos ? statement : statement.substr(from + 6);
  rest = rest.substr(0, rest.find(' '));
  // "([Objekty] A left …" yields "([Objekty]", then "[Objekty]" and finally "Objekty" once the
  // brackets are stripped.
  rest.erase(0, rest.find_first_not_of('('));
  if (rest.starts_with("[")) rest = rest.substr(1, rest.size() >= 2 ? rest.size() - 2 : 0);
  return rest;
}

std::string BaseSelect(const std::string& listStatement) {
  // With no " order by " the position is npos, and substr returns the whole statement.
  return listStatement.substr(0, FindOutsideQuotes(listStatement, " order by "));
}

std::string FieldCondition(data::FieldType type, bool isNull, const std::string& value) {
  if (isNull) return "is NULL";
  return "=" + ValueLiteral(value, type);
}

std::string QuoteByType(const std::string& value, data::FieldType type) {
  return ValueLiteral(value, type);
}

namespace {

// A date value compared with a column of another inventory, whose regional format need
// not be this one's.
std::optional<std::string> DateCondition(const std::string& column, const TFieldValue& value) {
  // A stored Date is preferred, the text is parsed otherwise; null, non-date or unparseable values
  // give none, and ValueCondition then compares them through FieldCondition.
  if (value.IsNull || !data::IsDateKind(value.Type)) return std::nullopt;
  std::optional<text::DateTime> date = value.Date;
  if (!date) date = text::ParseDateTime(value.Text);
  if (!date) return std::nullopt;
  const std::string name = BracketName(column);
  // A time column, or a value with a time of day, is compared as ISO text, reduced to the date
  // alone for an ftDate column. A date without a time compares only year, month and day, whatever
  // time the stored value carries.
  if (value.Type == data::ftTime || date->HasTime()) {
    return name + "=" + TextLiteral(value.Type == data::ftDate ? date->ToIsoDate() : date->ToIso());
  }
  const text::DateParts parts = date->Parts();
  return "(YEAR(" + name + ")=" + std::to_string(parts.year) + " AND MONTH(" + name +
         ")=" + std::to_string(parts.month) + " AND DAY(" + name +
         ")=" + std::to_string(parts.day) + ")";
}

}  // namespace

std::string ValueCondition(const TFieldLookup& fields, const TLinkDefinition& definition) {
  std::string condition;
  // Starting at 2 skips the target database and the tooltip, and "i + 1 < size" drops a last token
  // without a partner; definition[i] names this record's field and definition[i + 1] the target
  // column.
  for (size_t i = 2; i + 1 < definition.size(); i += 2) {
    const std::string& target = definition[i + 1];
    if (target.empty()) continue;
    auto field = fields(definition[i]);
    if (!field) continue;
    // The connector goes in only between written terms, so skipped pairs leave no dangling " and
    // ".
    if (!condition.empty()) condition += " and ";
    if (std::optional<std::string> date = DateCondition(target, *field)) {
      condition += *date;
    } else {
      condition += BracketName(target) +
                   FieldCondition(field->Type, field->IsNull, field->Text);
    }
  }
  return condition;
}

// ---- statement templates -------------------------------------------------------

std::string CatalogueSelect() { return std::string("select * from ") + kCatalogueTable; }

std::string ObjectListSelect(const std::string& bindings) {
  // Without bindings: "select * from [Objekty] A order by A.ID".
  return "select * from " + FromClause(bindings, kObjectTable) + kOrderById;
}

std::string ConditionSelect(const std::string& baseSelect, const std::string& condition) {
  // The order falls back to A.ID, so a condition also ends any earlier sort.
  return BaseSelect(baseSelect) + " where " + condition + kOrderById;
}

std::string SortedSelect(const std::string& baseSelect, const std::string& column) {
  // A.ID breaks ties, so rows with equal values keep a fixed order.
  return BaseSelect(baseSelect) + " order by " + BracketName(column) + ", A.ID";
}

std::string SubTableSelect(const std::string& table, const std::string& bindings,
                           std::int64_t objectId, bool signDatabase) {
  std::string id = std::to_string(objectId);
  // Without joins the column is unqualified; with joins OBJ_ID is qualified as A.OBJ_ID, and only
  // in that case do the sign panels get their "Pořadí" order.
  if (!HasBindings(bindings)) {
    return "select * from " + BracketName(table) + " where OBJ_ID=" + id;
  }
  std::string statement =
      "select * from " + BuildFromClause(bindings, table) + " where A.OBJ_ID=" + id;
  if (signDatabase && table == kSignSubTable) {
    statement += " order by " + BracketName(kSignOrderColumn);
  }
  return statement;
}

std::string ParameterSelect(const std::string& table, const std::string& bindings,
                            const std::string& subTable, const std::string& keyColumn,
                            std::int64_t objectId) {
  std::string from = HasBindings(bindings) ? BuildFromClause(bindings, table)
                                           : BracketName(table) + " A";
  std::string key = BracketName(keyColumn);
  // Object 7 with key USEK gives "… where exists (select Z.OBJ_ID from [Sub] Z where
  // Z.[USEK]=A.[USEK] and Z.OBJ_ID=7)".
  return "select * from " + from + " where exists (select Z.OBJ_ID from " +
         BracketName(subTable) + " Z where Z." + key + "=A." + key +
         " and Z.OBJ_ID=" + std::to_string(objectId) + ")";
}

std::string RecordSelect(const std::string& table, const std::string& condition) {
  return "select * from " + BracketName(table) + " where " + condition;
}

std::string TableSelect(const std::string& table) { return "select * from " + TableName(table); }

std::string ObjectOfEcoSelect(std::int64_t eco) {
  // The number is formatted by std::to_string, so nothing here needs quoting.
  return std::string("select OBJ_ID from ") + kSegmentTable + " where ECO=" + std::to_string(eco);
}

std::string EcoOfObjectSelect(std::int64_t objectId) {
  return std::string("select ECO from ") + kSegmentTable +
         " where OBJ_ID=" + std::to_string(objectId);
}

std::string CodeListSelect(const TCodeListBinding& binding, bool signSort) {
  const std::string key = BracketName(binding.Key);
  const std::string display = BracketName(binding.Display);
  const std::string table = BracketName(binding.Table);
  // Sign lists put the sign column third and sort by the display when signSort is set, and second
  // and unsorted otherwise; other lists sort by the display, then by the extra columns.
  if (binding.Sign) {
    const std::string sign = BracketName(kSignColumn);
    if (signSort) {
      return "select " + key + "," + display + "," + sign + " from " + table +
             " order by " + display;
    }
    return "select " + key + "," + sign + "," + display + " from " + table;
  }
  if (!binding.Extra.empty()) {
    const std::string extra = BracketedList(binding.Extra);
    return "select " + key + "," + display + "," + extra + " from " + table + " order by " +
           display + "," + extra;
  }
  return "select " + key + "," + display + " from " + table + " order by " + display;
}

// ---- searches ------------------------------------------------------------------

std::string SearchTerm(const TSearchField& field, const std::string& op) {
  const std::string name = BracketName(field.Name);
  // Text is matched with like; user fields get a trailing "%" as a prefix match, so "Most" in
  // Nazev gives "[Nazev] like 'Most%'", while system columns are matched without the added
  // wildcard.
  if (data::IsTextKind(field.Type)) {
    return name + " like " +
           TextLiteral(IsUserField(field.Name, true) ? field.Value + "%" : field.Value);
  }
  // Dates compare the whole day and ignore op; a value that cannot be parsed raises.
  if (data::IsDateKind(field.Type)) {
    std::optional<text::DateTime> date = field.Date;
    if (!date) date = text::ParseDateTime(field.Value);
    if (!date) {
      throw Error("Hodnota „" + field.Value + "“ pole " + field.Name + " není datum");
    }
    text::DateParts parts = date->Parts();
    return "(YEAR(" + name + ")=" + std::to_string(parts.year) + " AND MONTH(" + name +
           ")=" + std::to_string(parts.month) + " AND DAY(" + name +
           ")=" + std::to_string(parts.day) + ")";
  }
  std::string comparison = op.empty() ? "=" : op;
  if (!IsComparison(comparison)) {
    throw Error("Neplatné porovnání „" + op + "“ pole " + field.Name);
  }
  // ftFloat Delka with ">=" and "12,5" gives "[Delka]>=12.5".
  return name + comparison + NumericLiteral(field.Value, field.Type, field.Name);
}

std::string JoinSearchTerms(const std::vector<std::string>& terms,
                            const std::string& connector) {
  // The connector is spliced in raw, so anything other than the two words raises; no terms give an
  // empty string.
  if (connector != "and" && connector != "or") {
    throw Error("Neplatná spojka podmínek „" + connector + "“");
  }
  std::string s;
  for (const std::string& term : terms) {
    if (!s.empty()) s += " " + connector + " ";
    s += term;
  }
  return s;
}

std::string RestateAfterSearch(const std::string& baseSelect, const std::string& s,
                               const std::string& table, bool subQuery) {
  const std::string list = BaseSelect(baseSelect);
  // old is the earlier condition: the text after the first " where " outside literals (7
  // characters), empty when there is none.
  size_t where = FindOutsideQuotes(list, " where ");
  const std::string base = list.substr(0, where);
  std::string old = where == std::string::npos ? std::string() : list.substr(where + 7);

  if (subQuery) {
    // Only one sub-query is kept: an earlier condition holding "exists" is dropped. An empty s
    // drops the earlier condition as well, leaving objects with any row in the table.
    if (ContainsOutsideQuotes(old, "exists")) old.clear();
    std::string terms;
    if (!s.empty()) {
      terms = " and (" + s + ")";
      if (!old.empty()) old += " and ";
    } else {
      old.clear();
    }
    // Base "select * from [Objekty] A where ([Nazev] like 'M%')", s "[USEK]=4" and table Znacky
    // give "… where ([Nazev] like 'M%') and exists (select OBJ_ID from [Znacky] where OBJ_ID=A.ID
    // and ([USEK]=4)) order by A.ID".
    return base + " where " + old + "exists (select OBJ_ID from " + BracketName(table) +
           " where OBJ_ID=A.ID" + terms + ")" + kOrderById;
  }

  // An earlier condition is kept only when it begins with the sub-query; one that begins with
  // other terms is dropped whole, exists included.
  if (!old.starts_with("exists")) {
    old.clear();
  } else {
    old = " and " + old;
  }
  // An empty s drops even a kept sub-query.
  if (s.empty()) return base + kOrderById;
  return base + " where (" + s + ")" + old + kOrderById;
}

std::string SummarySelectList(const std::vector<std::string>& items) {
  std::string list;
  for (const std::string& item : items) {
    // The count item is recognised by its exact caption; the trailing comma is removed below.
    list += item == kSummaryCount ? std::string("count(*),") : "sum(" + BracketName(item) + "),";
  }
  if (!list.empty()) list.pop_back();
  return list;
}

std::string SummarySelect(const std::string& baseSelect, const std::string& table,
                          const std::string& selectList, const std::string& filter,
                          const std::function<bool(const std::string& question)>& askOnlyCurrent) {
  const std::string list = BaseSelect(baseSelect);
  if (text::EqualsIgnoreCase(table, kObjectTable)) {
    // Over the object table, the 8 characters "select *" are replaced, keeping the from-clause and
    // condition.
    return "select " + selectList + (list.size() > 8 ? list.substr(8) : std::string());
  }

  size_t from = FindOutsideQuotes(list, " from ");
  std::string r = from == std::string::npos ? list : list.substr(from + 6);

  // x is the sub-query "exists (select OBJ_ID from [T] where OBJ_ID=A.ID and (s))"; its first "
  // and " outside quotes is the one after OBJ_ID=A.ID.
  size_t exists = FindOutsideQuotes(r, "exists");
  bool termless = false;
  if (exists != std::string::npos) {
    std::string x = r.substr(exists);
    r.erase(exists);
    size_t andPos = FindOutsideQuotes(x, " and ");
    if (andPos != std::string::npos) {
      std::string terms = x.substr(andPos + 5);
      // Drops the sub-query's closing parenthesis; "([USEK]=4))" becomes "([USEK]=4)", then
      // "(Z.[USEK]=4)".
      if (!terms.empty()) terms.pop_back();
      r += QualifyWithZ(terms);
    } else {
      termless = true;
    }
  }

  const std::string objects = BracketName(kObjectTable) + " A";
  size_t objectsAt = r.find(objects);
  // The table passed in, not the one named in the sub-query, is joined: "[Objekty] A where
  // (Z.[USEK]=4)" becomes "([Znacky] Z inner join [Objekty] A on A.ID=Z.OBJ_ID) where
  // (Z.[USEK]=4)".
  if (objectsAt != std::string::npos) {
    r.replace(objectsAt, objects.size(),
              "(" + BracketName(table) + " Z inner join " + objects + " on A.ID=Z.OBJ_ID)");
  }

  // The question is asked only when no condition remains and the list has an active filter; that
  // filter is qualified with A.
  if (!ContainsOutsideQuotes(r, "where") && !filter.empty() && askOnlyCurrent &&
      askOnlyCurrent(kAskOnlyCurrentList)) {
    r += " where A." + filter;
  }
  if (termless) {
    // A sub-query without terms of its own stood only for "objects with rows in the
    // table", which the inner join already says; the connector left in front of it
    // has nothing to join.
    for (const std::string dangling : {" and ", " where "}) {
      if (EndsWith(r, dangling)) {
        r.erase(r.size() - dangling.size());
        break;
      }
    }
  }
  return "select " + selectList + " from " + r;
}

// ---- the same over datasets ---------------------------------------------------

std::string GetFromTable(const data::Dataset& dataset) {
  return GetFromTable(dataset.CommandText());
}

std::string BaseSelect(const data::Dataset& listDataset) {
  return BaseSelect(listDataset.CommandText());
}

namespace {

// A floating value as it goes into a statement: the text the user reads has 15
// significant digits, the stored number may need more to be found again.
std::string ExactFloatText(const data::Field& field) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, field.AsFloat());
  return std::string(buf, r.ptr);
}

}  // namespace

TFieldValue FieldValueOf(const data::Field& field) {
  // A null value keeps Text empty and Date unset.
  TFieldValue value;
  value.Type = field.DataType();
  value.IsNull = field.IsNull();
  if (!value.IsNull) {
    value.Text = value.Type == data::ftFloat ? ExactFloatText(field) : field.AsString();
  }
  if (!value.IsNull && data::IsDateKind(value.Type)) value.Date = field.AsDateTime();
  return value;
}

std::string FieldCondition(const data::Field& field) {
  TFieldValue value = FieldValueOf(field);
  return FieldCondition(value.Type, value.IsNull, value.Text);
}

std::string ValueCondition(data::Dataset& dataset, const TLinkDefinition& definition) {
  return ValueCondition(
      [&dataset](const std::string& name) -> std::optional<TFieldValue> {
        // A field the dataset lacks makes ValueCondition skip that pair.
        data::Field* field = dataset.FindField(name);
        if (field == nullptr) return std::nullopt;
        return FieldValueOf(*field);
      },
      definition);
}

TSearchField SearchFieldOf(const data::Field& field) {
  TSearchField search;
  search.Name = field.FieldName();
  search.Type = field.DataType();
  search.Value = field.AsString();
  // Value comes from AsString first; only a non-null float gets the exact text instead.
  if (search.Type == data::ftFloat && !field.IsNull()) search.Value = ExactFloatText(field);
  if (data::IsDateKind(search.Type) && !field.IsNull()) search.Date = field.AsDateTime();
  return search;
}

std::string SearchTerm(const data::Field& field, const std::string& op) {
  return SearchTerm(SearchFieldOf(field), op);
}

std::string SearchCondition(data::Dataset& record, const std::vector<std::string>& operators) {
  std::vector<std::string> terms;
  for (int i = 0; i < record.FieldCount(); ++i) {
    data::Field& field = record.Fields(i);
    // Fields with empty text add no term, but i still indexes operators, so operators follow field
    // positions, not term positions.
    if (field.AsString().empty()) continue;
    // The last entry is the connector, never a column's comparison.
    auto index = static_cast<size_t>(i);
    // Operators {">=", "=", "or"} over three fields give ">=", "=" and then "=" for field 2, since
    // 2 + 1 is not below 3.
    std::string op = index + 1 < operators.size() ? operators[index] : std::string("=");
    terms.push_back(SearchTerm(field, op));
  }
  // An empty list joins with "and"; any other last entry than "and" or "or" raises in
  // JoinSearchTerms.
  std::string connector = operators.empty() ? std::string("and") : operators.back();
  return JoinSearchTerms(terms, connector);
}

std::string SummarySelect(data::Dataset& listDataset, const std::string& table,
                          const std::string& selectList,
                          const std::function<bool(const std::string& question)>& askOnlyCurrent) {
  // The filter expression is passed only while filtering is switched on.
  std::string filter = listDataset.Filtered() ? listDataset.Filter() : std::string();
  return SummarySelect(listDataset.CommandText(), table, selectList, filter, askOnlyCurrent);
}

}  // namespace evidor
