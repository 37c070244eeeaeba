/*
 * Writes the HTML edit form or search form for the current record of a dataset, one table row per
 * column. WriteFormPage asks WriteCodeListSelect first. When that returns found, the column gets
 * the selection box, its edit and insert links and, for a sign binding, a preview image. Otherwise
 * KindOf picks the input from the field type and ReadOnlyAttr decides whether the input is locked.
 * The shared codeList dataset is closed and reopened for each bound column. When a preview image
 * was written, the page ends with a script whose folder string comes from JsStringText.
 */
#include "pages/form_page.h"

#include "db/schema.h"
#include "db/sql_build.h"
#include "pages/page_util.h"
#include "platform/data/data.h"
#include "platform/desk/file_paths.h"
#include "platform/text/text.h"
#include "util/string_helpers.h"

namespace evidor {

std::string OperatorSelect(int n, bool searchMode) {
  // In edit mode this returns an empty string, so callers can append the result unconditionally.
  if (!searchMode) return {};
  return "<SELECT name=\"ir" + std::to_string(n) +
         "\" style=\"width:10%\"><OPTION VALUE=\"=\" SELECTED>=</OPTION>"
         "<OPTION VALUE=\"<\"><</OPTION><OPTION VALUE=\">\">></OPTION>"
         "<OPTION VALUE=\"<=\"><=</OPTION><OPTION VALUE=\">=\">>=</OPTION></SELECT>";
}

// IsUserField(column, false) decides. A rejected column gets both attributes, so the browser
// neither edits it nor submits it.
std::string ReadOnlyAttr(const std::string& column) {
  return IsUserField(column, false) ? std::string() : std::string("READONLY DISABLED");
}

std::string ReadOnlyAttr(data::Field& field) {
  // A key of a new row that the database does not number and the flow did not fill in
  // (a code of a code list) can only come from the user.
  if (field.DataSet().State() == data::dsInsert && field.IsNull() &&
      field.DataType() != data::ftAutoInc) {
    return {};
  }
  return ReadOnlyAttr(field.FieldName());
}

CodeListSelection WriteCodeListSelect(data::Dataset& codeList, const FormPageOptions& options,
                                      int n, const std::string& column,
                                      const std::string& value) {
  CodeListSelection result;
  // Without a binding the result keeps found false and empty strings, and codeList is left
  // untouched.
  std::optional<TCodeListBinding> binding = FindCodeListBinding(options.ciselniky, column);
  if (!binding) return result;
  result.keyColumn = binding->Key;
  result.displayColumn = binding->Display;
  // signWord is set only for sign bindings. WriteFormPage uses it to decide whether to add the
  // preview image and the closing script.
  if (binding->Sign) result.signWord = kSignColumn;

  // The same dataset serves every bound column, so the previous query is closed before its command
  // text is replaced.
  codeList.Close();
  const std::string id = "id" + std::to_string(n);
  std::string box = "<SELECT name=\"" + id + "\" style=\"width:60%\"";
  // Sign boxes call znackasrc with the preview image and this box on both click and change.
  // WriteFormPage defines that function only when a preview image was written.
  if (binding->Sign) {
    box += " onClick=\"JavaScript:znackasrc(znacka, " + id +
           ")\" onChange=\"JavaScript:znackasrc(znacka, " + id + ")\"";
  }
  codeList.SetCommandText(CodeListSelect(*binding, options.signSort));
  box += ">";
  // The search form starts with an empty selected option, so no code is chosen by default. No
  // other option can be marked, because SELECTED is added only in edit mode.
  if (options.searchMode) box += "<OPTION VALUE=\"\" SELECTED></OPTION>";

  codeList.Open();
  // The key type is read after Open from column 0. WriteFormPage passes it to QuoteByType for the
  // edit and insert links.
  result.keyType = codeList.Fields(0).DataType();
  const int count = codeList.FieldCount();
  for (; !codeList.Eof(); codeList.Next()) {
    // Column 0 is the key. Column 1 is the option text, and every further column is appended after
    // "; ". For example, "A1a" with "Zatáčka vpravo" gives "A1a; Zatáčka vpravo". Keys and texts
    // are HTML-escaped.
    const std::string key = codeList.Fields(0).AsString();
    box += "<OPTION VALUE=\"";
    AppendHtmlEscaped(box, key);
    box += "\"";
    // The key match ignores letter case, so a value "a1A" selects the option keyed "A1a".
    if (options.editMode && text::EqualsIgnoreCase(key, value)) box += " SELECTED";
    box += ">";
    if (count > 1) AppendHtmlEscaped(box, codeList.Fields(1).AsString());
    for (int i = 2; i < count; ++i) {
      box += "; ";
      AppendHtmlEscaped(box, codeList.Fields(i).AsString());
    }
    box += "</OPTION>";
  }
  box += "</SELECT>";
  result.box = std::move(box);
  // codeList is left open on this query. WriteFormPage then reads its CommandText to name the
  // code-list table in the edit links.
  result.found = true;
  return result;
}

namespace {

void AppendUnicodeEscape(std::string& out, char32_t unit) {
  static const char kHex[] = "0123456789ABCDEF";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
}

}  // namespace

// Decodes the UTF-8 input one character at a time. It keeps each character's raw bytes in ch, so
// characters the page's code page holds are copied byte for byte and not escaped.
std::string JsStringText(std::string_view value) {
  std::string out;
  std::size_t pos = 0;
  while (pos < value.size()) {
    const std::size_t start = pos;
    // DecodeUtf8 advances pos past the character. The tests show that a lone invalid byte decodes
    // as 0xFFFD.
    const char32_t c = text::DecodeUtf8(value, pos);
    const std::string_view ch = value.substr(start, pos - start);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F && c != '<' && c != '>') {
      out += static_cast<char>(c);
    } else if (c >= 0xA0 && c != 0xFFFD && text::FitsCp1250(ch)) {
      out += ch;  // the page's own code page holds it
    } else if (c > 0xFFFF) {
      const char32_t v = c - 0x10000;
      AppendUnicodeEscape(out, 0xD800 + (v >> 10));
      AppendUnicodeEscape(out, 0xDC00 + (v & 0x3FF));
    } else {
      AppendUnicodeEscape(out, c);
    }
  }
  return out;
}

namespace {

enum class InputKind { Number, Short, Memo, Text };

// Unlisted types, strings among them, fall to Text. Text is the wide box and the only kind that
// can carry attachment links.
InputKind KindOf(data::FieldType type) {
  switch (type) {
    case data::ftSmallint:
    case data::ftInteger:
    case data::ftWord:
    case data::ftFloat:
      return InputKind::Number;
    case data::ftBoolean:
    case data::ftCurrency:
    case data::ftBCD:
    case data::ftDate:
    case data::ftTime:
    case data::ftDateTime:
    case data::ftBytes:
    case data::ftVarBytes:
    case data::ftAutoInc:
      return InputKind::Short;
    case data::ftMemo:
    case data::ftGraphic:
    case data::ftFmtMemo:
      return InputKind::Memo;
    default:
      return InputKind::Text;
  }
}

// Opens a table row with the right-aligned label cell. The label is upper-cased and written
// through Text.
void WriteLabel(PageWriter& out, const std::string& label) {
  out << "<tr><td align=\"right\" width=\"25%\"><i>";
  out.Text(text::Upper(label));
  out << "&nbsp;</i></td>";
}

}  // namespace

void WriteFormPage(data::Dataset& record, data::Dataset& codeList,
                   const std::string& pageFile, const FormPageOptions& options,
                   const PageEnv& env) {
  // The lambda's returned string goes back to BuildPage. Here it is either empty or the
  // sign-preview script.
  BuildPage(pageFile, [&](PageWriter& out) {
    WriteTitleHeading(out, options.headingWord);
    out.Line(kTitleTable);
    out << "<tr><td class=\"title\" align=\"center\">POLOŽKY TABULKY ";
    out.Text(options.name);
    out.Line("</td></tr>");
    out << "<tr><td class=\"titleBottom\" align=\"left\">Vyhotoveno dne: ";
    out.Text(DateText(env));
    out.Line("</td></tr></table>");
    out.Line("<form method=\"get\" target=\"_target\"><table width=\"100%\" border=\"0\" "
             "cellspacing=\"8\" cellpadding=\"0\">");

    // Column n gets the file-open and file-delete links only when n lies within the parsed set and
    // its bit is set. For example, "3" marks the fourth column.
    const TFieldIndexSet files = ParseIndexSet(options.fileItems);
    const std::string dataDir = HtmlEscape(env.evidorDataDir);
    bool signPreview = false;
    for (int n = 0; n < record.FieldCount(); ++n) {
      data::Field& field = record.Fields(n);
      const std::string& column = field.FieldName();
      const std::string value = field.AsString();
      const std::string id = std::to_string(n);

      // Every column is tried as a code-list column first. This reopens codeList for each bound
      // column, in both form modes.
      CodeListSelection select = WriteCodeListSelect(codeList, options, n, column, value);
      if (select.found) {
        WriteLabel(out, select.displayColumn);
        out << "<td width=\"75%\">" << select.box;
        if (options.editMode) {
          // The table name comes from codeList's current command text, so this relies on the
          // WriteCodeListSelect call just above having set it.
          const std::string table = HtmlEscape(GetFromTable(codeList.CommandText()));
          const std::string key = HtmlEscape(select.keyColumn);
          out << "&nbsp;";
          // The edit link appears only for a non-null code. The insert link is always written with
          // key "-1", quoted by key type: '-1' for a text key, -1 for a numeric one.
          if (!field.IsNull()) {
            out << "<a href=\"edit;" << table << ";[" << key << "]=";
            out.Text(QuoteByType(value, select.keyType));
            out << "\" title=\"upravit záznam v číselníku\"><b>" << EditMark(env)
                << "</b></a>&nbsp;";
          }
          out << "<a href=\"edit;" << table << ";[" << key << "]=";
          out.Text(QuoteByType("-1", select.keyType));
          out << "\" title=\"vložit záznam do číselníku\"><b>" << InsertMark(env, true);
          out.Line("</b></a></td></tr>");
        } else {
          out.Line("</td></tr>");
        }
        if (!select.signWord.empty()) {
          out << "<tr><td>&nbsp;</td><td><img id=znacka src=\"";
          // The preview shows the icon named by the code, or "e11" when the code is null.
          // znackasrc later swaps the src as the selection changes.
          out.Text(env.iconDir + (field.IsNull() ? std::string("e11") : value));
          out.Line(".gif\" border=\"0\"></td></tr>");
          signPreview = true;
        }
        continue;
      }

      // The search form skips columns that IsUserField(column, true) rejects. Code-list columns
      // are handled above and are shown whatever this check says.
      if (options.searchMode && !IsUserField(column, true)) continue;
      WriteLabel(out, column);
      const std::string readOnly = ReadOnlyAttr(field);
      switch (KindOf(field.DataType())) {
        case InputKind::Number:
          out << "<td width=\"75%\">" << OperatorSelect(n, options.searchMode)
              << "<INPUT type=\"text\" name=\"id" << id << "\" value=\"";
          out.Text(value);
          out << "\" style=\"width:30%\" " << readOnly;
          out.Line("></td></tr>");
          break;
        case InputKind::Short:
          out << "<td width=\"75%\"><INPUT type=\"text\" name=\"id" << id << "\" value=\"";
          out.Text(value);
          out << "\" style=\"width:30%\" " << readOnly;
          out.Line("></td></tr>");
          break;
        case InputKind::Memo:
          out << "<td width=\"75%\"><TEXTAREA name=\"id" << id
              << "\" class=\"normal\" style=\"width:90%\" rows=3>";
          out.Text(value);
          out.Line("</TEXTAREA></td></tr>");
          break;
        case InputKind::Text:
          out << "<td width=\"75%\"><INPUT type=\"text\" name=\"id" << id << "\" value=\"";
          out.Text(value);
          out << "\" style=\"width:90%\" " << readOnly << ">";
          // The size check keeps the index test within the parsed set for records with more
          // columns than the set covers.
          if (n < static_cast<int>(files.size()) && files.test(static_cast<std::size_t>(n))) {
            out << "&nbsp;<a href=\"file;" << id
                << "\" title=\"otevřít soubor a uložit\"><img src=\"" << dataDir
                << "fileopen.gif\" border=\"0\"></a>&nbsp;<a href=\"file;" << id
                << ";del\" title=\"smazat soubor\"><img src=\"" << dataDir
                << "filedel.gif\" border=\"0\"></a>";
          }
          out.Line("</td></tr>");
          break;
      }
    }

    out.Line("</table>");
    out.Line("<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\">");
    out.Line("<tr><td class=\"lineTop\">&nbsp;</td><td class=\"lineTop\">&nbsp;</td></tr>");
    // The edit form offers Uložit and Storno, and Storno sets OK to "0" before submitting. The
    // search form offers the all/any radio pair, Vyhledat, and "Všechny záznamy", which also sets
    // OK to "0".
    if (options.editMode) {
      out.Line("<tr><td width=\"25%\"></td>");
      out.Line("<td width=\"75%\">&nbsp;&nbsp;<INPUT type=\"submit\" name=\"OK\" value=\"Uložit\" "
               "title=\"současný stav bude uložen\">");
      out.Line("&nbsp;&nbsp;<INPUT type=\"submit\" value=\"Storno\" onClick={OK.value=\"0\"}>"
               "</td></tr>");
    } else {
      out.Line("<tr><td width=\"25%\">");
      out.Line("<INPUT id=\"rb1\" name=\"rb\" type=\"radio\" title=\"splnění všech podmínek\" "
               "checked=\"checked\"><LABEL for=\"rb1\">současně</LABEL>");
      out.Line("<INPUT id=\"rb2\" name=\"rb\" type=\"radio\" title=\"splnění alespoň jedné "
               "podmínky\"><LABEL for=\"rb2\">nebo</LABEL>");
      out.Line("</td>");
      out.Line("<td width=\"75%\">&nbsp;&nbsp;<INPUT type=\"submit\" name=\"OK\" "
               "value=\"Vyhledat\" title=\"vyhledání záznamů podle hodnot\">");
      out.Line("&nbsp;&nbsp;<INPUT type=\"submit\" value=\"Všechny záznamy\" "
               "onClick={OK.value=\"0\"}></td></tr>");
    }
    out.Line("</table></form>");

    if (!signPreview) return std::string();
    // The folder with "/" as the script's address; a drive-letter path begins with "/"
    // as well, so that a browser does not take its drive for a scheme.
    return "<script language=\"JavaScript\"><!--\r\nfunction znackasrc(znacka,source) "
           "{znacka.src=\"" +
           JsStringText(desk::paths::AddressPathOf(ReplaceChar(env.iconDir, '\\', '/'))) +
           "\"+source.value+\".gif\"}\r\n--></script>";
  });
}

void WriteFormPage(data::Dataset& record, data::Dataset& codeList,
                   const std::string& pageFile, const std::string& headingWord,
                   const std::string& name, const std::string& ciselniky,
                   const std::string& fileItems, bool editMode, bool signSort,
                   bool searchMode, const PageEnv& env) {
  // Packs the listed arguments into FormPageOptions. The tests show both overloads give the same
  // page.
  FormPageOptions options;
  options.headingWord = headingWord;
  options.name = name;
  options.ciselniky = ciselniky;
  options.fileItems = fileItems;
  options.editMode = editMode;
  options.signSort = signSort;
  options.searchMode = searchMode;
  WriteFormPage(record, codeList, pageFile, options, env);
}

}  // namespace evidor
