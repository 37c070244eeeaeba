#pragma once
// Reading Jet statements: a tokenizer that knows Jet's quoting, the rewriting into the
// engine's dialect, and the few facts the dataset layer takes from a statement (the
// tables of its FROM clause with their aliases, its ORDER BY terms). Internal to the
// dataset layer; exposed for its tests.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/field_type.h"

namespace evidor::data::sql {

enum class Tok {
  Word,       // identifier, keyword or number
  Bracketed,  // [name]
  Quoted,     // "text"  (a string in Jet)
  String,     // 'text'
  Date,       // #date#
  Param,      // ?, ?1, :name
  Punct,      // one of ( ) , . ; = < > + - * / % & | and <> <= >= != ||
  End,
};

struct Token {
  Tok kind = Tok::End;
  std::size_t begin = 0;  // offsets into the text
  std::size_t end = 0;
  std::string value;  // unquoted name or string, upper-cased keyword for words
  int depth = 0;      // parenthesis depth at the token
};

// Splits Jet SQL; an unterminated quote runs to the end of the text.
std::vector<Token> Tokenize(std::string_view text);

// True when the word token equals `keyword` (upper case) ignoring case.
bool IsWord(const Token& t, std::string_view keyword);

// One table of a FROM clause: "[Objekty] A" gives {"Objekty", "A"}.
struct TableRef {
  std::string table;
  std::string alias;  // empty when none was written
};

struct OrderTerm {
  std::string qualifier;  // "A" of A.ID, empty when none
  std::string column;     // empty when the term is not a plain column name
  std::size_t insert_at = 0;  // offset in the translated text after the expression
};

struct Analysis {
  std::vector<TableRef> tables;  // in FROM order
  bool has_join = false;
  bool has_subquery_source = false;  // a "(select …)" in FROM
  bool is_select = false;
  // One row per stored record: no DISTINCT, GROUP BY, HAVING, UNION or function call in
  // the select list, so a record's key can be read alongside.
  bool plain_rows = false;
  std::size_t from_begin = 0;  // offset of the top-level FROM
  std::vector<OrderTerm> order;  // top-level ORDER BY terms
};

// Rewrites Jet syntax the engine does not read: "text" strings become 'text', #date#
// literals become ISO text, [a]]b] names become "a]b". The rest is kept byte for byte.
std::string Translate(std::string_view jet_sql);

// Facts of a statement in the engine's dialect (the result of Translate).
Analysis Analyze(std::string_view sql);

// The statement without its top-level ORDER BY: the same records, unsorted, so that they
// are counted without sorting them first. Unchanged when the order decides which records
// there are (TOP, LIMIT, OFFSET, FETCH) or when the ORDER BY holds a parameter, whose
// removal would renumber the others.
std::string WithoutOrderBy(std::string_view sql);

// Adds " COLLATE <collation>" after every ORDER BY term whose column `is_text` says is
// text; returns the statement unchanged when there is none.
std::string CollateOrderBy(std::string_view sql, const Analysis& analysis,
                           std::string_view collation,
                           const std::function<bool(const OrderTerm&)>& is_text);

// Rewrites a bracketed name "[B.Nazev]" into B.[Nazev] when B is an alias (or table) of
// the FROM clause whose table `has_column` says has the column "Nazev" and no table of
// the FROM clause has a column named "B.Nazev" itself.
std::string QualifyBracketedNames(
    std::string_view sql, const Analysis& analysis,
    const std::function<bool(const TableRef&, std::string_view)>& has_column);

// "#3/3/2004#" (month first, as Jet writes them), "#2004-03-03#", with optional time:
// the ISO text; empty when the literal is not a date.
std::string JetDateToIso(std::string_view literal_inside);

// The name quoted for the engine: "a""b".
std::string QuoteName(std::string_view name);

}  // namespace evidor::data::sql
