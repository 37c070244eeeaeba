/*
 * Tokenizes Jet SQL into tokens that carry byte offsets and parenthesis depth, and builds every
 * other operation on that token list. Translate, WithoutOrderBy and QualifyBracketedNames splice
 * replacements into the original text between token offsets, so the untouched bytes stay as
 * written. Analyze looks only at depth-0 tokens for SELECT, FROM, ORDER BY and the clause words,
 * which keeps a sub-query's clauses from being taken as the statement's own. CollateOrderBy
 * inserts at the offsets Analyze recorded, so it must get the Analysis of the very text it
 * rewrites.
 */
#include "platform/data/jet_sql.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

namespace evidor::data::sql {

namespace {

// Any byte of 0x80 or above counts as a word byte, so non-ASCII letters of an unbracketed name
// stay inside one Word token; '_' and '$' do too.
bool IsWordByte(unsigned char c) {
  return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80;
}

// Only `word` is upper-cased before comparing, so `upper` must already be upper case:
// EqualsUpper("from", "FROM") is true, EqualsUpper("FROM", "from") is false.
bool EqualsUpper(std::string_view word, std::string_view upper) {
  if (word.size() != upper.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(word[i])) != upper[i]) return false;
  }
  return true;
}

// Reads a quoted run starting at text[i] == quote; a doubled quote stands for itself.
std::size_t ReadQuoted(std::string_view text, std::size_t i, char quote, std::string& out) {
  // Steps over the opening quote. Returns the index just past the closing quote, or the text's
  // size when the quote is never closed, so the run takes the rest of the text.
  ++i;
  while (i < text.size()) {
    if (text[i] == quote) {
      // A doubled quote stands for one quote and reading goes on: 'it''s' gives it's.
      if (i + 1 < text.size() && text[i + 1] == quote) {
        out += quote;
        i += 2;
        continue;
      }
      return i + 1;
    }
    out += text[i++];
  }
  return i;
}

bool IsPunct(const Token& t, std::string_view p) {
  return t.kind == Tok::Punct && t.value == p;
}

// Words that end a FROM entry instead of naming a table or an alias; IsName rejects them, so in
// "[Znacky] where" the WHERE is not read as an alias.
constexpr std::array<std::string_view, 17> kNotAlias = {
    "LEFT", "RIGHT", "INNER", "OUTER", "FULL", "CROSS", "JOIN", "ON", "WHERE",
    "GROUP", "ORDER", "HAVING", "UNION", "LIMIT", "NATURAL", "USING", "AS"};

bool IsReserved(const Token& t) {
  if (t.kind != Tok::Word) return false;
  for (std::string_view k : kNotAlias) {
    if (EqualsUpper(t.value, k)) return true;
  }
  return false;
}

// In translated text a double-quoted token is a name (strings were rewritten to '…').
bool IsName(const Token& t) {
  // A word that starts with a digit is a number and is never taken as a table or alias name.
  return t.kind == Tok::Bracketed || t.kind == Tok::Quoted || (t.kind == Tok::Word && !IsReserved(t) &&
                                      !std::isdigit(static_cast<unsigned char>(t.value[0])));
}

// Wraps the text in single quotes and doubles each single quote inside it: it's becomes 'it''s'.
std::string QuoteString(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    out += c;
    if (c == '\'') out += '\'';
  }
  out += '\'';
  return out;
}

// Reads at most `max_digits` digits from i and advances i past them; returns -1 when no digit is
// there. With a maximum of 4, "20045" gives 2004 and leaves i on the 5.
int ReadNumber(std::string_view s, std::size_t& i, int max_digits) {
  int n = 0, digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && digits < max_digits) {
    n = n * 10 + (s[i] - '0');
    ++i;
    ++digits;
  }
  return digits ? n : -1;
}

// Skips spaces only, not tabs or line breaks.
void SkipBlanks(std::string_view s, std::size_t& i) {
  while (i < s.size() && s[i] == ' ') ++i;
}

}  // namespace

// `keyword` must be upper case, because EqualsUpper upper-cases only the token's text.
bool IsWord(const Token& t, std::string_view keyword) {
  return t.kind == Tok::Word && EqualsUpper(t.value, keyword);
}

std::vector<Token> Tokenize(std::string_view text) {
  std::vector<Token> out;
  int depth = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (std::isspace(c)) {
      ++i;
      continue;
    }
    Token t;
    t.begin = i;
    t.depth = depth;
    // Inside brackets ]] stands for ], so [a]]b] has the value a]b; an unclosed bracket runs to
    // the end of the text.
    if (c == '[') {
      t.kind = Tok::Bracketed;
      ++i;
      while (i < text.size()) {
        if (text[i] == ']') {
          if (i + 1 < text.size() && text[i + 1] == ']') {
            t.value += ']';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        t.value += text[i++];
      }
    } else if (c == '\'' || c == '"') {
      t.kind = c == '\'' ? Tok::String : Tok::Quoted;
      i = ReadQuoted(text, i, static_cast<char>(c), t.value);
    } else if (c == '#') {
      t.kind = Tok::Date;
      std::size_t close = text.find('#', i + 1);
      if (close == std::string_view::npos) close = text.size();
      t.value = std::string(text.substr(i + 1, close - i - 1));
      i = std::min(close + 1, text.size());
    } else if (c == '?') {
      t.kind = Tok::Param;
      ++i;
      while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
      t.value = std::string(text.substr(t.begin, i - t.begin));
    } else if (std::isdigit(c) ||
               (c == '.' && i + 1 < text.size() &&
                std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
      // Numbers such as .5, 12.25 and 1e-3 are Word tokens. An e that is not followed by a digit
      // (after an optional sign) is left for the next token, so 2e gives 2 and e.
      t.kind = Tok::Word;
      while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
      if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
      }
      if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
          i = j;
          while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        }
      }
      t.value = std::string(text.substr(t.begin, i - t.begin));
    } else if (IsWordByte(c)) {
      t.kind = Tok::Word;
      while (i < text.size() && IsWordByte(static_cast<unsigned char>(text[i]))) ++i;
      t.value = std::string(text.substr(t.begin, i - t.begin));
    } else {
      t.kind = Tok::Punct;
      // Two-character operators are tried first, so <> is one token rather than < followed by >.
      std::string_view two = text.substr(i, 2);
      if (two == "<>" || two == "<=" || two == ">=" || two == "!=" || two == "||" ||
          two == "==") {
        t.value = std::string(two);
        i += 2;
      } else {
        t.value = std::string(1, static_cast<char>(c));
        ++i;
      }
      // A ( keeps the depth outside it and then raises the depth. A ) lowers the depth first and
      // takes the lowered value. Each pair therefore shares one depth, and the tokens between them
      // sit one level deeper.
      if (c == '(') {
        ++depth;
      } else if (c == ')') {
        // The depth never drops below 0, so a stray ) does not shift the depth of later tokens.
        if (depth > 0) --depth;
        t.depth = depth;
      }
    }
    t.end = i;
    out.push_back(std::move(t));
  }
  // The End token sits at the text's size and closes every list, so looking one token ahead of a
  // real token always finds a token.
  Token end;
  end.kind = Tok::End;
  end.begin = end.end = text.size();
  out.push_back(end);
  return out;
}

std::string QuoteName(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
  return out;
}

std::string JetDateToIso(std::string_view s) {
  std::size_t i = 0;
  SkipBlanks(s, i);
  int y = -1, m = -1, d = -1;
  std::size_t start = i;
  // The first number decides the form: four digits followed by - mean year-month-day, and a number
  // followed by / means month first. Any other form gives empty text.
  int first = ReadNumber(s, i, 4);
  if (first < 0 || i >= s.size()) return {};
  if (s[i] == '-' && i - start == 4) {  // yyyy-mm-dd
    ++i;
    y = first;
    m = ReadNumber(s, i, 2);
    if (i >= s.size() || s[i] != '-') return {};
    ++i;
    d = ReadNumber(s, i, 2);
  } else if (s[i] == '/') {  // m/d/yyyy
    ++i;
    m = first;
    d = ReadNumber(s, i, 2);
    if (i >= s.size() || s[i] != '/') return {};
    ++i;
    std::size_t ys = i;
    y = ReadNumber(s, i, 4);
    // A one- or two-digit year is widened: 99 becomes 1999 and 04 becomes 2004, since a year below
    // 30 falls in the 2000s.
    if (y >= 0 && i - ys <= 2) y += y < 30 ? 2000 : 1900;
  } else {
    return {};
  }
  // Only the ranges are checked, month 1..12 and day 1..31; 13/1/2004 gives empty text.
  if (y < 1 || m < 1 || m > 12 || d < 1 || d > 31) return {};
  int hh = 0, mm = 0, ss = 0;
  bool time = false;
  SkipBlanks(s, i);
  if (i < s.size()) {
    hh = ReadNumber(s, i, 2);
    if (hh < 0 || i >= s.size() || s[i] != ':') return {};
    ++i;
    // The seconds are optional, so 10:30 gives 10:30:00.
    mm = ReadNumber(s, i, 2);
    if (mm < 0) return {};
    if (i < s.size() && s[i] == ':') {
      ++i;
      ss = ReadNumber(s, i, 2);
      if (ss < 0) return {};
    }
    SkipBlanks(s, i);
    std::string_view rest = s.substr(i);
    // This handles the 12-hour suffix. 11 PM becomes 23, 12 AM becomes 0 and 12 PM stays 12. Any
    // other trailing text means the literal is not a date.
    if (EqualsUpper(rest, "PM") && hh < 12) hh += 12;
    else if (EqualsUpper(rest, "AM") && hh == 12) hh = 0;
    else if (!rest.empty() && !EqualsUpper(rest, "AM") && !EqualsUpper(rest, "PM")) return {};
    if (hh > 23 || mm > 59 || ss > 59) return {};
    // A time of exactly midnight is dropped, so 2004-03-04 00:00:00 gives just 2004-03-04.
    time = hh || mm || ss;
  }
  char buf[80];
  if (time) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, hh, mm, ss);
  } else {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  }
  return buf;
}

std::string Translate(std::string_view jet_sql) {
  std::vector<Token> tokens = Tokenize(jet_sql);
  std::string out;
  out.reserve(jet_sql.size() + 16);
  std::size_t copied = 0;
  for (const Token& t : tokens) {
    if (t.kind == Tok::End) break;
    std::string replacement;
    bool replace = false;
    // A double-quoted string becomes single-quoted, because in the translated text double quotes
    // mark a name. For example, "it's" becomes 'it''s'.
    if (t.kind == Tok::Quoted) {
      replacement = QuoteString(t.value);
      replace = true;
    } else if (t.kind == Tok::Date) {
      std::string iso = JetDateToIso(t.value);
      // A literal that is not a date is still turned into a string, holding its own text.
      replacement = QuoteString(iso.empty() ? t.value : iso);
      replace = true;
    } else if (t.kind == Tok::Bracketed && t.value.find(']') != std::string::npos) {
      replacement = QuoteName(t.value);
      replace = true;
    }
    if (replace) {
      // `copied` marks where the untouched text resumes. Replacements are spliced in token order,
      // and the tail after the last one is appended after the loop.
      out.append(jet_sql.substr(copied, t.begin - copied));
      out += replacement;
      copied = t.end;
    }
  }
  out.append(jet_sql.substr(copied));
  return out;
}

Analysis Analyze(std::string_view sql) {
  Analysis a;
  std::vector<Token> tk = Tokenize(sql);
  std::size_t n = tk.size();
  std::size_t from = n, i = 0;
  std::size_t select = n;
  // Finds the first top-level SELECT and the first top-level FROM after it; the loop stops at that
  // FROM.
  for (; i < n; ++i) {
    if (tk[i].depth != 0) continue;
    if (IsWord(tk[i], "SELECT")) {
      if (!a.is_select) select = i;
      a.is_select = true;
    } else if (a.is_select && IsWord(tk[i], "FROM")) {
      from = i;
      a.from_begin = tk[i].begin;
      break;
    }
  }
  // plain_rows is judged only for a statement whose first token is SELECT. A ( in the select list,
  // as in sum([X]), clears it.
  if (select < n && from < n && select == 0) {
    a.plain_rows = true;
    for (std::size_t k = select + 1; k < from; ++k) {
      if (IsWord(tk[k], "DISTINCT") || IsPunct(tk[k], "(")) a.plain_rows = false;
    }
    // Only depth-0 words after FROM count, so a GROUP BY inside an EXISTS sub-query leaves the
    // rows plain.
    for (std::size_t k = from; k < n; ++k) {
      if (tk[k].depth == 0 && (IsWord(tk[k], "GROUP") || IsWord(tk[k], "HAVING") ||
                               IsWord(tk[k], "UNION") || IsWord(tk[k], "INTERSECT") ||
                               IsWord(tk[k], "EXCEPT") || IsPunct(tk[k], ";")))
        a.plain_rows = false;
    }
  }
  // FROM clause: tables after FROM, JOIN and top-level commas; ON conditions skipped.
  if (from < n) {
    // `expect` says the next name starts a new table: after FROM, after each JOIN and after a
    // comma outside an ON condition. Once a table has been read it turns false, so LEFT, OUTER and
    // the names of an ON condition are passed over. `in_on` keeps a comma inside an ON condition
    // from starting a table.
    bool expect = true;
    bool in_on = false;
    for (i = from + 1; i < n; ++i) {
      const Token& t = tk[i];
      if (t.kind == Tok::End) break;
      if (t.depth == 0 &&
          (IsWord(t, "WHERE") || IsWord(t, "GROUP") || IsWord(t, "ORDER") ||
           IsWord(t, "HAVING") || IsWord(t, "UNION") || IsWord(t, "LIMIT") ||
           IsPunct(t, ";")))
        break;
      if (IsWord(t, "JOIN")) {
        expect = true;
        in_on = false;
        a.has_join = true;
        continue;
      }
      if (IsWord(t, "ON")) {
        in_on = true;
        continue;
      }
      if (IsPunct(t, ",") && !in_on) {
        expect = true;
        a.has_join = true;
        continue;
      }
      if (!expect) continue;
      // A ( that is not followed by SELECT only groups joins, as in ([Objekty] A left outer join
      // …), and is stepped over with `expect` unchanged. A sub-query source is skipped up to its
      // ), which shares its depth.
      if (IsPunct(t, "(")) {
        if (IsWord(tk[i + 1], "SELECT")) {
          a.has_subquery_source = true;
          int d = t.depth;
          ++i;
          while (i < n && !(IsPunct(tk[i], ")") && tk[i].depth == d)) ++i;
          expect = false;
        }
        continue;
      }
      if (IsName(t)) {
        TableRef ref;
        ref.table = t.value;
        // owner.table: keep the last part.
        while (i + 2 < n && IsPunct(tk[i + 1], ".") && IsName(tk[i + 2])) {
          i += 2;
          ref.table = tk[i].value;
        }
        std::size_t j = i + 1;
        // AS is optional, and a following non-reserved name is the alias. "[Objekty] A left" gives
        // alias A, while "[Znacky] where" gives none.
        if (IsWord(tk[j], "AS")) ++j;
        if (j < n && IsName(tk[j])) {
          ref.alias = tk[j].value;
          i = j;
        }
        a.tables.push_back(std::move(ref));
        expect = false;
      }
    }
  }
  // ORDER BY terms at the top level.
  for (i = 0; i + 1 < n; ++i) {
    if (tk[i].depth == 0 && IsWord(tk[i], "ORDER") && IsWord(tk[i + 1], "BY")) break;
  }
  if (i + 1 < n) {
    std::size_t k = i + 2;
    while (k < n && tk[k].kind != Tok::End) {
      std::size_t start = k;
      // A term runs up to the next top-level comma, the next ;, LIMIT or the end.
      while (k < n && tk[k].kind != Tok::End &&
             !(tk[k].depth == 0 && (IsPunct(tk[k], ",") || IsPunct(tk[k], ";") ||
                                    IsWord(tk[k], "LIMIT"))))
        ++k;
      std::size_t stop = k;  // one past the term
      // A trailing ASC or DESC is left out of the term, so insert_at falls before it: in "A.ID
      // desc" it is just after ID.
      while (stop > start && (IsWord(tk[stop - 1], "ASC") || IsWord(tk[stop - 1], "DESC")))
        --stop;
      if (stop > start) {
        OrderTerm term;
        term.insert_at = tk[stop - 1].end;
        std::size_t len = stop - start;
        // Only a bare name or qualifier.name gets a column. Terms such as sum([X]) or "[Nazev]
        // COLLATE CZECH" keep an empty column but still take their place in `order`.
        if (len == 1 && IsName(tk[start])) {
          term.column = tk[start].value;
        } else if (len == 3 && IsName(tk[start]) && IsPunct(tk[start + 1], ".") &&
                   IsName(tk[start + 2])) {
          term.qualifier = tk[start].value;
          term.column = tk[start + 2].value;
        }
        a.order.push_back(std::move(term));
      }
      if (k < n && IsPunct(tk[k], ",")) {
        ++k;
        continue;
      }
      break;
    }
  }
  return a;
}

std::string WithoutOrderBy(std::string_view sql) {
  std::vector<Token> tk = Tokenize(sql);
  std::size_t order = tk.size();
  for (std::size_t i = 0; i < tk.size(); ++i) {
    const Token& t = tk[i];
    // Only parameters after the ORDER BY keep the statement whole; those before it keep their
    // numbers when the tail is cut.
    if (order < tk.size() && t.kind == Tok::Param) return std::string(sql);
    if (t.depth != 0) continue;
    // These words are checked at depth 0 anywhere in the statement, before or after the ORDER BY,
    // so a TOP in the select list also keeps the sort.
    if (IsWord(t, "LIMIT") || IsWord(t, "OFFSET") || IsWord(t, "TOP") || IsWord(t, "FETCH"))
      return std::string(sql);
    if (order == tk.size() && i + 1 < tk.size() && IsWord(t, "ORDER") && IsWord(tk[i + 1], "BY"))
      order = i;
  }
  if (order == tk.size()) return std::string(sql);
  // Cuts from ORDER to the end, including anything after it such as a ;, and drops the whitespace
  // before it: "select * from T\norder by X" gives "select * from T".
  std::size_t end = tk[order].begin;
  while (end > 0 && std::isspace(static_cast<unsigned char>(sql[end - 1]))) --end;
  return std::string(sql.substr(0, end));
}

std::string CollateOrderBy(std::string_view sql, const Analysis& analysis,
                           std::string_view collation,
                           const std::function<bool(const OrderTerm&)>& is_text) {
  std::string out(sql);
  // Terms are handled from last to first, so each insertion leaves the insert_at offsets of the
  // earlier terms valid.
  for (auto it = analysis.order.rbegin(); it != analysis.order.rend(); ++it) {
    // A term without a plain column, like sum([X]), never gets a collation.
    if (it->column.empty() || !is_text(*it)) continue;
    out.insert(it->insert_at, " COLLATE " + std::string(collation));
  }
  return out;
}

std::string QualifyBracketedNames(
    std::string_view sql, const Analysis& analysis,
    const std::function<bool(const TableRef&, std::string_view)>& has_column) {
  std::string out;
  std::size_t copied = 0;
  std::vector<Token> tokens = Tokenize(sql);
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    const Token& t = tokens[k];
    if (t.kind != Tok::Bracketed) continue;
    // Only a name with a dot inside it is split: [B.Nazev] gives the prefix B and the column
    // Nazev, while [.x] and [x.] are left alone.
    std::size_t dot = t.value.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == t.value.size()) continue;
    // A bracketed name that follows a dot, as in B.[X.Y], is already qualified.
    if (k > 0 && IsPunct(tokens[k - 1], ".")) continue;  // already qualified
    std::string prefix = t.value.substr(0, dot);
    std::string column = t.value.substr(dot + 1);
    const TableRef* target = nullptr;
    bool literal_column = false;
    for (const TableRef& ref : analysis.tables) {
      // If any table has the whole dotted text as a column, such as Od.Do, the name means that
      // column and stays as written.
      if (has_column(ref, t.value)) literal_column = true;
      const std::string& name = ref.alias.empty() ? ref.table : ref.alias;
      // The target is the first table whose alias, or whose table name when it has no alias,
      // equals the prefix ignoring case.
      if (!target && name.size() == prefix.size() &&
          std::equal(name.begin(), name.end(), prefix.begin(), [](char a, char b) {
            return std::toupper(static_cast<unsigned char>(a)) ==
                   std::toupper(static_cast<unsigned char>(b));
          }))
        target = &ref;
    }
    if (!target || literal_column || !has_column(*target, column)) continue;
    out.append(sql.substr(copied, t.begin - copied));
    // The result is written as [alias].[column], using the table name when there is no alias.
    out += "[" + (target->alias.empty() ? target->table : target->alias) + "].[" + column + "]";
    copied = t.end;
  }
  if (copied == 0) return std::string(sql);
  out.append(sql.substr(copied));
  return out;
}

}  // namespace evidor::data::sql
