#pragma once
// The statements sent to an inventory database, built as text: names in square
// brackets, text values in apostrophes, the object table under the alias A, code lists
// under B, C, D, … in binding order, a related table in a sub-query under Z.
//
// The list statement is always "select * from FROM[ where CONDITION] order by ORDER";
// searches, sorts and summaries take it apart textually, so every fragment here is
// written exactly, blanks included.
//
// Safe forms: apostrophes inside text literals are doubled; a name holding "]" is
// refused (the engine's brackets have no escape); a searched value compared with a
// numeric column must be a number. Refusals raise evidor::Error with a Czech message
// before anything runs.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/schema.h"
#include "platform/data/data.h"
#include "platform/data/field_type.h"
#include "platform/error.h"
#include "platform/text/date.h"

namespace evidor {

// ---- literals and names --------------------------------------------------------

// "[" + name + "]"; a name holding "]" raises Error.
std::string BracketName(const std::string& name);
// "'" + value + "'" with every apostrophe doubled.
std::string TextLiteral(const std::string& value);
// A value compared with a column of a non-text type, as it goes into a statement:
// a number (a decimal comma of ftFloat becomes a dot) or, for ftBoolean, True/False.
// Anything else raises Error naming the column (may be empty) and the value.
std::string NumericLiteral(const std::string& value, data::FieldType type,
                           const std::string& column = {});
// A table name after "from" without brackets: written as it stands when it is a plain
// name (letters, digits, "_"), bracketed otherwise.
std::string TableName(const std::string& table);

// ---- from-clause and parts of statements ---------------------------------------

// "[T] A left outer join [C1] B on B.[K1]=A.[F1]", then "(…) left outer join …" per
// further binding; an empty first binding gives "[T] A left outer join [] B on …".
std::string BuildFromClause(const std::string& bindings, const std::string& table);
// BuildFromClause, or "[T] A" when there are no bindings.
std::string FromClause(const std::string& bindings, const std::string& table);
// First table name of a statement: "select * from ([Objekty] A …" -> "Objekty".
std::string GetFromTable(const std::string& statement);
// The list statement cut before its first " order by ".
std::string BaseSelect(const std::string& listStatement);

// Comparison part of a condition on a value: "is NULL", "='text'", "=4".
// A value that is no number for a numeric column (a date, text stored in a number
// column) is compared as text, never spliced into the statement.
std::string FieldCondition(data::FieldType type, bool isNull, const std::string& value);
// A value as an SQL literal: quoted for text kinds, a number as it stands otherwise
// (and, like FieldCondition, quoted when it is no number).
std::string QuoteByType(const std::string& value, data::FieldType type);

// What ValueCondition needs of a field.
struct TFieldValue {
  data::FieldType Type = data::ftUnknown;
  bool IsNull = true;
  std::string Text;
  std::optional<text::DateTime> Date;  // the value of a date column, when known
};
// Looks a field up by name (ignoring case); none when the dataset has no such field.
using TFieldLookup = std::function<std::optional<TFieldValue>(const std::string& name)>;
// "[CISLO]='A12' and [USEK]=4": the target columns of the definition's pairs compared
// with this record's values. Incomplete pairs, pairs whose field is missing and pairs
// without a target column are skipped. A date is compared as a date, as a search
// compares it: "(YEAR([D])=2004 AND MONTH([D])=3 AND DAY([D])=3)", and a value with a
// time of day with the stored form "[D]='2004-03-03 10:30:00'", never as regional text.
std::string ValueCondition(const TFieldLookup& fields, const TLinkDefinition& definition);

// ---- statement templates -------------------------------------------------------

// "select * from _Tables"
std::string CatalogueSelect();
// "select * from FROM order by A.ID" over the object table and its bindings.
std::string ObjectListSelect(const std::string& bindings);
// BASE + " where " + condition + " order by A.ID"
std::string ConditionSelect(const std::string& baseSelect, const std::string& condition);
// BASE + " order by [column], A.ID"
std::string SortedSelect(const std::string& baseSelect, const std::string& column);
// Rows of a sub-table that belong to object `objectId`; the sign panels of the
// traffic-sign inventory in their "Pořadí" order.
std::string SubTableSelect(const std::string& table, const std::string& bindings,
                           std::int64_t objectId, bool signDatabase);
// Rows of a parameter table related to the sub-table rows of object `objectId`
// through `keyColumn`.
std::string ParameterSelect(const std::string& table, const std::string& bindings,
                            const std::string& subTable, const std::string& keyColumn,
                            std::int64_t objectId);
// "select * from [T] where CONDITION": one record to edit, insert or delete.
std::string RecordSelect(const std::string& table, const std::string& condition);
// "select * from T": an empty record for a search form, the columns for a summary.
std::string TableSelect(const std::string& table);
// "select OBJ_ID from Useky where ECO=N"
std::string ObjectOfEcoSelect(std::int64_t eco);
// "select ECO from Useky where OBJ_ID=N"
std::string EcoOfObjectSelect(std::int64_t objectId);
// The rows a form offers for a code column.
std::string CodeListSelect(const TCodeListBinding& binding, bool signSort);

// ---- searches ------------------------------------------------------------------

// One filled-in column of a search form.
struct TSearchField {
  std::string Name;
  data::FieldType Type = data::ftUnknown;
  std::string Value;                    // the value as text
  std::optional<text::DateTime> Date;   // the value of a date column
};
// The term of one column; `op` is one of =, <, >, <=, >= ("" counts as "=").
// A value that does not fit a numeric column, or another operator, raises Error.
std::string SearchTerm(const TSearchField& field, const std::string& op);
// Terms joined by " and " or " or " (connector "and" or "or").
std::string JoinSearchTerms(const std::vector<std::string>& terms,
                            const std::string& connector);

// The list statement after a search with condition `s`:
// subQuery: objects that have rows of `table` matching s, keeping an earlier
//   condition that holds no sub-query;
// otherwise: objects matching s, keeping an earlier sub-query.
std::string RestateAfterSearch(const std::string& baseSelect, const std::string& s,
                               const std::string& table, bool subQuery);

// The caption of the count item of a summary.
inline constexpr const char* kSummaryCount = "Celkový počet";
// The question asked when a summary of a related table could be limited to the
// filtered list.
inline constexpr const char* kAskOnlyCurrentList = "Pouze aktuální seznam?";
// "sum([A]),sum([B]),count(*)" from the checked items in list order.
std::string SummarySelectList(const std::vector<std::string>& items);
// The summary statement over the list. `filter` is the list's filter expression when
// its filter is switched on (else empty); `askOnlyCurrent` is asked the question above
// and answers Yes with true.
std::string SummarySelect(const std::string& baseSelect, const std::string& table,
                          const std::string& selectList, const std::string& filter,
                          const std::function<bool(const std::string& question)>& askOnlyCurrent);

// ---- the same over datasets ---------------------------------------------------

std::string GetFromTable(const data::Dataset& dataset);
std::string BaseSelect(const data::Dataset& listDataset);
std::string FieldCondition(const data::Field& field);
// Over the fields of the dataset's current record.
std::string ValueCondition(data::Dataset& dataset, const TLinkDefinition& definition);
TFieldValue FieldValueOf(const data::Field& field);
TSearchField SearchFieldOf(const data::Field& field);
std::string SearchTerm(const data::Field& field, const std::string& op);
// The condition S of a submitted search form: a term for every field of the record,
// in index order, whose value as text is not empty, with the comparison operators[i]
// of field i ("=" when the list has none for it), joined with the list's last entry
// ("and" or "or").
std::string SearchCondition(data::Dataset& record, const std::vector<std::string>& operators);
// The summary statement over the list dataset: its statement and, when its filter is
// switched on, its filter expression.
std::string SummarySelect(data::Dataset& listDataset, const std::string& table,
                          const std::string& selectList,
                          const std::function<bool(const std::string& question)>& askOnlyCurrent);

}  // namespace evidor
