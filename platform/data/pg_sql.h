#pragma once
// Statements for the PostgreSQL engine: the layer's file dialect (what sql::Translate
// and CollateOrderBy give) rewritten for the server. Names are quoted with the spelling
// the schema gives them (Jet compares names ignoring case, the server does not);
// YEAR/MONTH/DAY become date_part; LIKE ignores letter case in every alphabet as Jet's
// does, with no escape character; sort terms marked with the Czech collation get the
// server's ICU Czech collation and nulls first, as Jet orders them; a whole number
// compared with a yes/no column becomes true or false; parameters ?n become $n.
// Internal to the dataset layer; exposed for its tests.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace evidor::data::pg {

struct SchemaNames {
  // The schema's spelling of a table or column name (compared ignoring case); nothing
  // for a name the schema does not hold (an alias, a keyword).
  std::function<std::optional<std::string>(std::string_view)> resolve;
  // The name is a yes/no column.
  std::function<bool(std::string_view)> is_boolean;
  // Every column of this name is NOT NULL (a key): its sort needs no place for nulls,
  // and without one the server reads it in the order of its index.
  std::function<bool(std::string_view)> is_not_null;
  // For a bare column name in the ORDER BY of a statement over several tables that
  // hold it: the table (alias) to qualify it with, the first of the FROM clause that
  // has it (where the file engine binds such a name); nothing otherwise.
  std::function<std::optional<std::string>(std::string_view)> order_qualifier;
};

// `file_sql` is a statement in the layer's file dialect whose text sort terms carry
// " COLLATE <marker>".
std::string TranslateStatement(std::string_view file_sql, std::string_view czech_marker,
                               const SchemaNames& names);

}  // namespace evidor::data::pg
