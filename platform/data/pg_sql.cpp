/*
 * Rewrites one statement of the layer's file dialect into PostgreSQL text by walking
 * sql::Tokenize's tokens in order and copying the source between them unchanged. One Translator
 * holds the output, the offset of source already copied and the current token index. Helpers
 * consume lookahead tokens by advancing that index and the copied offset together. Schema
 * spelling, yes/no and NOT NULL columns, and ORDER BY qualifiers come from the SchemaNames
 * callbacks. Each ORDER BY term is tracked as it passes and gets its nulls placement at the next
 * top-level comma, semicolon or LIMIT, or at the end of the statement.
 */
#include "platform/data/pg_sql.h"

#include <array>
#include <cctype>

#include "platform/data/jet_sql.h"
#include "platform/data/pg_session.h"

namespace evidor::data::pg {

namespace {

using sql::IsWord;
using sql::Tok;
using sql::Token;

// Words that stay keywords even where a column carries the same name (Jet needs
// brackets for such a column anyway).
constexpr std::array<std::string_view, 58> kKeywords = {
    "SELECT", "FROM",    "WHERE",  "AND",     "OR",      "NOT",     "NULL",    "IS",
    "LIKE",   "IN",      "EXISTS", "AS",      "ON",      "JOIN",    "LEFT",    "RIGHT",
    "INNER",  "OUTER",   "FULL",   "CROSS",   "ASC",     "DESC",    "ORDER",   "BY",
    "GROUP",  "HAVING",  "UNION",  "ALL",     "DISTINCT", "INSERT", "INTO",    "VALUES",
    "UPDATE", "SET",     "DELETE", "CREATE",  "TABLE",   "DROP",    "ALTER",   "INDEX",
    "PRIMARY", "KEY",    "DEFAULT", "BETWEEN", "CASE",   "WHEN",    "THEN",    "ELSE",
    "END",    "TRUE",    "FALSE",  "COLLATE", "ESCAPE",  "LIMIT",   "OFFSET",  "UNIQUE",
    "CHECK",  "ANY"};

bool IsKeyword(const Token& t) {
  for (std::string_view k : kKeywords) {
    if (IsWord(t, k)) return true;
  }
  return false;
}

bool IsPunct(const Token& t, std::string_view p) { return t.kind == Tok::Punct && t.value == p; }

// A word that starts with a digit or a dot, e.g. "12" or ".5"; a leading minus is a separate
// punctuation token.
bool IsNumber(const Token& t) {
  return t.kind == Tok::Word && !t.value.empty() &&
         (std::isdigit(static_cast<unsigned char>(t.value[0])) || t.value[0] == '.');
}

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// For example, "Nazev" becomes lower(cast("Nazev" as text) collate <Czech collation>), so LIKE
// compares lower-cased text.
std::string Folded(std::string_view expression) {
  return "lower(cast(" + std::string(expression) + " as text) collate " +
         std::string(kCzechCollation) + ")";
}

class Translator {
 public:
  Translator(std::string_view text, std::string_view marker, const SchemaNames& names)
      : text_(text), tk_(sql::Tokenize(text)), marker_(marker), names_(names) {}

  // A sort term still open at the end gets its nulls placement before the rest of the source is
  // appended.
  std::string Run() {
    for (k_ = 0; k_ < tk_.size() && tk_[k_].kind != Tok::End; ++k_) Token1();
    EndOrderTerm();
    out_.append(text_.substr(copied_));
    return out_;
  }

 private:
  // Clamps lookahead to the last token, so At(k_ + 1) at the end reads that token again.
  const Token& At(std::size_t i) const { return tk_[std::min(i, tk_.size() - 1)]; }

  void Gap(const Token& t) {
    out_.append(text_.substr(copied_, t.begin - copied_));
    copied_ = t.end;
  }

  void EmitName(const Token& t) {
    bool qualified_part = k_ > 0 && IsPunct(tk_[k_ - 1], ".");
    Gap(t);
    // Only the first part of a qualified name sets the start, so Z."Nazev" is one operand for
    // RewriteLike.
    if (!qualified_part) name_start_ = out_.size();
    // Only a bare top-level ORDER BY name gets a table prefix; a qualified name keeps its own.
    if (!qualified_part && in_order_ && t.depth == 0 && !IsPunct(At(k_ + 1), ".") &&
        names_.order_qualifier) {
      if (std::optional<std::string> q = names_.order_qualifier(t.value)) out_ += *q + ".";
    }
    // An unknown bracketed or quoted name is lower-cased and quoted, and an unknown bare word
    // stays as written.
    std::optional<std::string> real = names_.resolve(t.value);
    if (real) {
      out_ += QuoteIdent(*real);
    } else if (t.kind == Tok::Word) {
      out_ += t.value;  // an alias: the server folds it as it folds its declaration
    } else {
      out_ += QuoteIdent(LowerAscii(t.value));
    }
    name_end_ = out_.size();
    // Read only by the next token, which may turn a numeric comparison into true or false.
    boolean_name_ = real && names_.is_boolean(*real);
  }

  // `x LIKE y` -> lower(x) LIKE lower(y) ESCAPE '' in the Czech collation.
  bool RewriteLike(bool negated) {
    // Rewrites only when the last thing emitted is a name; the initial start 1 past end 0 means no
    // name yet, and LIKE then falls through to the keyword branch.
    if (name_end_ != out_.size() || name_start_ > name_end_) return false;
    std::string operand = out_.substr(name_start_);
    out_.resize(name_start_);
    out_ += Folded(operand);
    const Token& like = tk_[k_];
    Gap(like);
    out_ += negated ? "NOT LIKE" : "LIKE";
    if (negated) ++k_;  // the LIKE after NOT
    copied_ = tk_[k_].end;
    const Token& pattern = At(k_ + 1);
    // A column or other pattern is left for the following tokens to emit.
    if (pattern.kind != Tok::String && pattern.kind != Tok::Param) {
      out_ += " ";
      return true;  // an unusual pattern: compared as written
    }
    ++k_;
    Gap(pattern);
    out_ += Folded(pattern.kind == Tok::Param ? Param(pattern)
                                              : std::string(text_.substr(pattern.begin,
                                                                         pattern.end -
                                                                             pattern.begin))) +
            " ESCAPE ''";
    return true;
  }

  // "?2" becomes "$2"; each bare "?" takes the next count, so "ID=? and ECO=?" gives $1 and $2.
  std::string Param(const Token& t) {
    if (t.value.size() > 1) return "$" + t.value.substr(1);
    return "$" + std::to_string(++bare_params_);
  }

  void EndOrderTerm() {
    if (!in_order_ || !term_open_) return;
    // For example, "ID desc" is keyed and gets nothing, while "len(Nazev)" gets NULLS FIRST.
    bool keyed = term_plain_ && !term_column_.empty() && names_.is_not_null &&
                 names_.is_not_null(term_column_);
    if (!keyed) out_ += term_desc_ ? " NULLS LAST" : " NULLS FIRST";
    term_open_ = false;
    term_desc_ = false;
    term_plain_ = true;
    term_column_.clear();
  }

  void Token1() {
    const Token& t = tk_[k_];
    bool top = t.depth == 0;
    if (in_order_ && top && (IsPunct(t, ",") || IsPunct(t, ";") || IsWord(t, "LIMIT"))) {
      EndOrderTerm();
      // Only a comma keeps the statement inside ORDER BY.
      if (!IsPunct(t, ",")) in_order_ = false;
    }
    if (top && IsWord(t, "ORDER") && IsWord(At(k_ + 1), "BY")) {
      Gap(t);
      out_ += t.value;
      ++k_;
      Gap(tk_[k_]);
      out_ += tk_[k_].value;
      in_order_ = true;
      term_open_ = false;
      return;
    }
    if (in_order_ && top && !IsPunct(t, ",")) {
      term_open_ = true;
      if (IsWord(t, "DESC")) term_desc_ = true;
      // A term that is one (qualified) column name.
      bool name_part = t.kind == Tok::Bracketed || t.kind == Tok::Quoted ||
                       (t.kind == Tok::Word && !IsKeyword(t) && !IsNumber(t));
      // A second name in one term, or a name the schema lacks (such as the marker after COLLATE),
      // makes the term not plain.
      if (name_part && !IsPunct(At(k_ + 1), ".")) {
        if (!term_column_.empty()) term_plain_ = false;
        std::optional<std::string> real = names_.resolve(t.value);
        term_column_ = real ? *real : std::string();
        if (!real) term_plain_ = false;
      } else if (!name_part && !IsPunct(t, ".") && !IsWord(t, "ASC") && !IsWord(t, "DESC")) {
        term_plain_ = false;
      }
    }
    // Cleared for every token, so only the token right after a yes/no column sees it.
    bool was_boolean = boolean_name_;
    boolean_name_ = false;
    switch (t.kind) {
      case Tok::Bracketed:
      case Tok::Quoted:
        EmitName(t);
        return;
      case Tok::Param:
        Gap(t);
        out_ += Param(t);
        return;
      case Tok::Word:
        break;
      case Tok::Punct:
        Gap(t);
        out_ += t.value == "==" ? "=" : t.value;
        // A yes/no column compared with a number: Jet's -1/0 (and 1) as true/false.
        if (was_boolean && (t.value == "=" || t.value == "<>" || t.value == "!=")) {
          std::size_t n = k_ + 1;
          bool minus = IsPunct(At(n), "-");
          if (minus) ++n;
          if (IsNumber(At(n))) {
            // Any digit but 0 means true: "-1" gives true, "0" and "0.0" false; the minus and
            // number are consumed.
            bool value = At(n).value.find_first_not_of("0.") != std::string::npos;
            k_ = n;
            copied_ = tk_[n].end;
            out_ += value ? "true" : "false";
          }
        }
        return;
      default:
        Gap(t);
        out_ += text_.substr(t.begin, t.end - t.begin);
        return;
    }
    // Words.
    if (IsWord(t, "LIKE") && RewriteLike(false)) return;
    if (IsWord(t, "NOT") && IsWord(At(k_ + 1), "LIKE") && RewriteLike(true)) return;
    if (IsWord(t, "COLLATE") && At(k_ + 1).kind == Tok::Word && At(k_ + 1).value == marker_) {
      Gap(t);
      out_ += "COLLATE ";
      ++k_;
      copied_ = tk_[k_].end;
      out_ += kCzechCollation;
      return;
    }
    // After INTO or TABLE, a name before "(" is a table with its column list, not a function.
    bool table_columns = k_ > 0 && (IsWord(tk_[k_ - 1], "INTO") || IsWord(tk_[k_ - 1], "TABLE"));
    if (IsPunct(At(k_ + 1), "(") && !table_columns) {
      static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kParts = {
          {{"YEAR", "year"}, {"MONTH", "month"}, {"DAY", "day"}}};
      for (const auto& [jet, part] : kParts) {
        if (!IsWord(t, jet)) continue;
        Gap(t);
        // The "(" is consumed too, so YEAR([DATUM]) becomes date_part('year',"DATUM").
        out_ += "date_part('" + std::string(part) + "',";
        ++k_;
        copied_ = tk_[k_].end;
        return;
      }
      Gap(t);
      out_ += t.value;
      return;
    }
    if (IsNumber(t) || IsKeyword(t)) {
      Gap(t);
      out_ += t.value;
      return;
    }
    EmitName(t);
  }

  std::string_view text_;
  std::vector<Token> tk_;
  std::string_view marker_;
  const SchemaNames& names_;
  std::string out_;
  // Offset in text_ up to which the source has been emitted or deliberately skipped.
  std::size_t copied_ = 0;
  // Index of the current token; helpers advance it past consumed tokens, and Run's loop steps
  // beyond the last one.
  std::size_t k_ = 0;
  std::size_t name_start_ = 1, name_end_ = 0;
  bool boolean_name_ = false;
  bool in_order_ = false, term_open_ = false, term_desc_ = false;
  bool term_plain_ = true;
  std::string term_column_;
  int bare_params_ = 0;
};

}  // namespace

// A fresh Translator for each call, as its state is never reset.
std::string TranslateStatement(std::string_view file_sql, std::string_view czech_marker,
                               const SchemaNames& names) {
  return Translator(file_sql, czech_marker, names).Run();
}

}  // namespace evidor::data::pg
