/*
 * Translates a user filter expression into a parameterized SQL condition plus the list of values
 * bound to its placeholders. The expression can hold field names, AND/OR/NOT, parentheses, IS
 * NULL, LIKE and comparison operators. A recursive-descent Compiler walks the tokens from
 * sql::Tokenize and asks the caller's lookup for each field's column and FieldType. It builds the
 * condition text bottom-up, while Bind appends each value so placeholder numbers follow their
 * order of appearance. The server dialect gets $n placeholders, true/false and lower-cased
 * collated text; the other gets ?n, 0/1 and a COLLATE clause. Any syntax or value error throws
 * DataError quoting the whole filter.
 */
#include "platform/data/filter.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/data/data.h"
#include "platform/data/jet_sql.h"
#include "platform/text/regional.h"
#include "platform/text/text.h"

namespace evidor::data {

namespace {

using sql::IsWord;
using sql::Tok;
using sql::Token;

// A parsed right-hand value before the field type decides how it is converted; Null is also the
// default kind.
struct Literal {
  enum Kind { Null, Text, Number, Date, Bool } kind = Null;
  std::string text;  // Text, Number (as written), Date (inside the #)
  bool flag = false;  // Bool
};

class Compiler {
 public:
  Compiler(std::string_view filter,
           const std::function<std::optional<FilterField>(std::string_view)>& lookup,
           std::string_view collation, FilterDialect dialect)
      : filter_(filter), tk_(sql::Tokenize(filter)), lookup_(lookup), collation_(collation),
        server_(dialect == FilterDialect::Server) {}

  // Parsing must consume every token, so a filter like "A = 1 B" fails on the leftover "B" instead
  // of silently dropping it.
  CompiledFilter Run() {
    out_.condition = Or();
    if (Peek().kind != Tok::End) Fail("nečekaný text \"" + Peek().value + "\"");
    return std::move(out_);
  }

 private:
  [[noreturn]] void Fail(const std::string& why) const {
    throw DataError("Filtr \"" + std::string(filter_) + "\" nelze použít: " + why + ".");
  }
  // The index is clamped to the last token, so looking past the end keeps returning that token,
  // which Run expects to be Tok::End.
  const Token& Peek(std::size_t ahead = 0) const {
    std::size_t i = std::min(pos_ + ahead, tk_.size() - 1);
    return tk_[i];
  }
  // Never moves beyond the last token; repeated Take at the end keeps returning it.
  const Token& Take() {
    const Token& t = Peek();
    if (pos_ < tk_.size() - 1) ++pos_;
    return t;
  }
  bool IsPunct(const Token& t, std::string_view p) const {
    return t.kind == Tok::Punct && t.value == p;
  }

  // Precedence runs OR below AND below NOT; each combination is parenthesized, so "a OR b AND c"
  // becomes "(a OR (b AND c))".
  std::string Or() {
    std::string s = And();
    while (IsWord(Peek(), "OR")) {
      Take();
      s = "(" + s + " OR " + And() + ")";
    }
    return s;
  }
  std::string And() {
    std::string s = Not();
    while (IsWord(Peek(), "AND")) {
      Take();
      s = "(" + s + " AND " + Not() + ")";
    }
    return s;
  }
  // NOT recurses into itself, so "NOT NOT x" nests twice; a parenthesized group restarts at OR.
  std::string Not() {
    if (IsWord(Peek(), "NOT")) {
      Take();
      return "(NOT " + Not() + ")";
    }
    if (IsPunct(Peek(), "(")) {
      Take();
      std::string s = Or();
      if (!IsPunct(Take(), ")")) Fail("chybí pravá závorka");
      return "(" + s + ")";
    }
    return Comparison();
  }

  // A name is a bracketed token or a word not starting with a digit, so a number in field position
  // fails here.
  std::string FieldName() {
    const Token& t = Take();
    std::string name;
    if (t.kind == Tok::Bracketed || (t.kind == Tok::Word && !t.value.empty() &&
                                     !std::isdigit(static_cast<unsigned char>(t.value[0])))) {
      name = t.value;
    } else {
      Fail("očekáván název pole");
    }
    // Dotted parts are joined with ".", e.g. a then . then b yields "a.b" for the lookup.
    while (IsPunct(Peek(), ".") &&
           (Peek(1).kind == Tok::Bracketed || Peek(1).kind == Tok::Word)) {
      Take();
      name += "." + Take().value;
    }
    return name;
  }

  Literal ReadLiteral() {
    Literal l;
    const Token& t = Take();
    if (t.kind == Tok::String || t.kind == Tok::Quoted) {
      l.kind = Literal::Text;
      l.text = t.value;
    } else if (t.kind == Tok::Date) {
      l.kind = Literal::Date;
      l.text = t.value;
    } else if (IsWord(t, "NULL")) {
      l.kind = Literal::Null;
    } else if (IsWord(t, "TRUE") || IsWord(t, "FALSE")) {
      l.kind = Literal::Bool;
      l.flag = IsWord(t, "TRUE");
    } else if (IsPunct(t, "-") || IsPunct(t, "+")) {
      const Token& n = Take();
      if (n.kind != Tok::Word || !text::ParseFloat(n.value, text::RegionalFormat::Czech()))
        Fail("očekáváno číslo");
      l.kind = Literal::Number;
      l.text = (t.value == "-" ? "-" : "") + n.value;
    } else if (t.kind == Tok::Word && text::ParseFloat(t.value, text::RegionalFormat::Czech())) {
      l.kind = Literal::Number;
      l.text = t.value;
    } else {
      Fail("očekávána hodnota");
    }
    return l;
  }

  // Numbers are 1-based: the first bound value becomes "$1" on the server or "?1" otherwise.
  std::string Bind(Value v) {
    out_.values.push_back(std::move(v));
    return (server_ ? "$" : "?") + std::to_string(out_.values.size());
  }

  // Text as the server compares it ignoring letter case in every alphabet.
  std::string Folded(const std::string& expression) const {
    return "lower(cast(" + expression + " as text) collate " + std::string(collation_) + ")";
  }
  // A constant-false condition, used where a comparison with NULL can never match.
  std::string Never() const { return server_ ? "false" : "0"; }

  // Tries an integer, then a float; text that parses as neither stays text so callers can reject
  // it.
  static Value NumberValue(const std::string& text) {
    if (auto i = text::ParseInteger(text)) return Value::MakeInteger(*i);
    if (auto d = text::ParseFloat(text)) return Value::MakeReal(*d);
    return Value::MakeText(text);
  }

  std::string Comparison() {
    std::string name = FieldName();
    std::optional<FilterField> f = lookup_(name);
    if (!f) Fail("pole " + name + " neexistuje");
    std::string col = sql::QuoteName(f->column);

    bool negate = false;
    if (IsWord(Peek(), "IS")) {
      Take();
      if (IsWord(Peek(), "NOT")) {
        Take();
        negate = true;
      }
      if (!IsWord(Take(), "NULL")) Fail("po IS se očekává NULL");
      return col + (negate ? " IS NOT NULL" : " IS NULL");
    }
    // NOT is only taken here when LIKE follows; otherwise it would be read as an operator and
    // fail.
    if (IsWord(Peek(), "NOT") && IsWord(Peek(1), "LIKE")) {
      Take();
      negate = true;
    }
    if (IsWord(Peek(), "LIKE")) {
      Take();
      Literal l = ReadLiteral();
      // LIKE NULL matches nothing, with or without NOT.
      if (l.kind == Literal::Null) return Never();
      std::string pattern = l.text;
      // Filter wildcards map to SQL ones: "Nov*k?" becomes "Nov%k_".
      for (char& c : pattern) {
        if (c == '*') c = '%';
        else if (c == '?') c = '_';
      }
      std::string s = server_ ? Folded(col) + " LIKE " + Folded(Bind(Value::MakeText(pattern))) +
                                    " ESCAPE ''"
                              : col + " LIKE " + Bind(Value::MakeText(pattern));
      // NOT LIKE adds an explicit IS NOT NULL, so rows with a null column are excluded.
      return negate ? "(" + col + " IS NOT NULL AND NOT (" + s + "))" : s;
    }

    const Token& opt = Take();
    std::string op = opt.value;
    if (opt.kind != Tok::Punct ||
        (op != "=" && op != "==" && op != "<>" && op != "!=" && op != "<" && op != ">" &&
         op != "<=" && op != ">="))
      Fail("očekáván operátor porovnání");
    // Both spellings of equality and inequality are normalized before the NULL and boolean
    // branches test op.
    if (op == "==") op = "=";
    if (op == "!=") op = "<>";
    Literal l = ReadLiteral();

    // "= NULL" means IS NULL and "<> NULL" means IS NOT NULL; ordering against NULL matches
    // nothing.
    if (l.kind == Literal::Null) {
      if (op == "=") return col + " IS NULL";
      if (op == "<>") return col + " IS NOT NULL";
      return Never();
    }
    FieldType type = f->type;
    if (type == ftBoolean) {
      bool b;
      if (l.kind == Literal::Bool) {
        b = l.flag;
      } else if (l.kind == Literal::Number) {
        b = NumberValue(l.text).d != 0 || NumberValue(l.text).i != 0;
      } else {
        // Text answers count as true for TRUE, ANO, YES, -1 or 1 in any letter case; anything else
        // is false.
        std::string u = text::Upper(l.text);
        b = u == "TRUE" || u == "ANO" || u == "YES" || u == "-1" || u == "1";
      }
      if (op == "=" || op == "<>") {
        // For example, "Paid <> FALSE" gives b false and op "<>", so want_true is true and the
        // local form becomes "(col <> 0)".
        bool want_true = (op == "=") == b;
        if (server_) return want_true ? "(" + col + " = true)" : "(" + col + " = false)";
        return want_true ? "(" + col + " <> 0)" : "(" + col + " = 0)";
      }
      return col + " " + op + " " + Bind(Value::MakeInteger(b ? 1 : 0));
    }
    if (IsTextKind(type)) {
      std::string value = l.kind == Literal::Bool ? (l.flag ? "True" : "False") : l.text;
      // Only = and <> are special for empty text; other operators with '' fall through to a normal
      // bound comparison.
      if (value.empty()) {
        // An empty text and null both count as empty.
        if (op == "=") return "(" + col + " IS NULL OR " + col + " = '')";
        if (op == "<>") return "(" + col + " <> '')";
      }
      // The server lower-cases both sides under the collation, so letter case is ignored.
      if (server_) return Folded(col) + " " + op + " " + Folded(Bind(Value::MakeText(value)));
      return col + " " + op + " " + Bind(Value::MakeText(value)) + " COLLATE " +
             std::string(collation_);
    }
    if (IsDateKind(type)) {
      std::string iso;
      // A #…# literal is converted from Jet form; text is tried as ISO first, then in the regional
      // form, keeping only the date when there is no time.
      if (l.kind == Literal::Date) {
        iso = sql::JetDateToIso(l.text);
      } else if (l.kind == Literal::Text) {
        if (auto d = text::DateTime::FromIso(l.text)) {
          iso = d->HasTime() ? d->ToIso() : d->ToIsoDate();
        } else if (auto r = text::ParseDateTime(l.text)) {
          iso = r->HasTime() ? r->ToIso() : r->ToIsoDate();
        }
      }
      if (iso.empty()) Fail("hodnota pole " + name + " není platné datum");
      return col + " " + op + " " + Bind(Value::MakeText(iso));
    }
    // Numbers and everything else.
    Value v;
    if (l.kind == Literal::Bool) {
      v = Value::MakeInteger(l.flag ? 1 : 0);
    } else if (l.kind == Literal::Number) {
      v = NumberValue(l.text);
    } else if (l.kind == Literal::Date) {
      v = Value::MakeText(sql::JetDateToIso(l.text));
    } else if (IsWholeNumberKind(type) || type == ftFloat || type == ftCurrency ||
               type == ftBCD) {
      v = NumberValue(l.text);
      if (v.kind == Value::Text) Fail("hodnota \"" + l.text + "\" pole " + name + " není číslo");
    } else {
      v = Value::MakeText(l.text);
    }
    return col + " " + op + " " + Bind(std::move(v));
  }

  std::string_view filter_;
  std::vector<Token> tk_;
  std::size_t pos_ = 0;
  // Held by reference, so the Compiler must not outlive the function passed to CompileFilter.
  const std::function<std::optional<FilterField>(std::string_view)>& lookup_;
  std::string_view collation_;
  bool server_;
  CompiledFilter out_;
};

}  // namespace

// Returns the condition and its values in placeholder order, or throws DataError on any error.
CompiledFilter CompileFilter(
    std::string_view filter,
    const std::function<std::optional<FilterField>(std::string_view)>& lookup,
    std::string_view text_collation, FilterDialect dialect) {
  return Compiler(filter, lookup, text_collation, dialect).Run();
}

}  // namespace evidor::data
