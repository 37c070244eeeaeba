/*
 * Writes the HTML detail page of one object record. WriteDetailPage emits the object's user
 * columns as labelled rows, with PhotoCell's strip beside the first of them, then the record's
 * action links. For each sub-table dataset it then calls WriteTableSection once. It next refilters
 * the catalogue `tables` to the parameter tables that name that sub-table and reopens the same
 * dataset with each one's select. The catalogue's filter and the datasets' contents are changed
 * along the way. Each section that has an ECO field clears and refills ecoList, so the list ends
 * with the numbers of the last such section written.
 */
#include "pages/detail_page.h"

#include <optional>

#include "db/schema.h"
#include "db/sql_build.h"
#include "pages/page_util.h"
#include "platform/data/data.h"
#include "platform/text/text.h"
#include "util/string_helpers.h"

namespace evidor {

namespace {

// The catalogue filtered to the rows whose `column` equals `value`.
void FilterCatalogue(data::Dataset& tables, const char* column, const std::string& value) {
  // The value passes through TextLiteral so that it stands as a literal in the filter expression.
  // The call replaces any earlier filter, so the catalogue's previous selection is lost.
  tables.SetFilter(std::string(column) + "=" + TextLiteral(value));
  tables.SetFiltered(true);
}

// A column missing from the catalogue reads as an empty string rather than failing.
std::string CatalogueText(data::Dataset& tables, const char* column) {
  data::Field* field = tables.FindField(column);
  return field != nullptr ? field->AsString() : std::string();
}

// The photograph strip of the first field row: thumbnails of the files that the
// photo column of Odkazy's "foto" entry names, or nothing.
std::string PhotoCell(data::Dataset& table1, const std::string& odkazy,
                      const std::string& documentDir, int visibleCount) {
  // The photo strip needs Odkazy's token 1 to be "foto"; token 4 gives the position of the photo
  // column among table1's fields.
  if (GetToken(odkazy, 1) != "foto") return {};
  int position = IntOrZero(GetToken(odkazy, 4));
  std::string photos = table1.Fields(position).AsString();
  int pos = 1;
  // Only the first name gets every check. If it is empty, a document, outside the folder or
  // missing, the whole strip is dropped; the test case "chybi.jpg,a.jpg" gives no cell.
  std::string name = NextToken(photos, pos);
  if (name.empty() || IsDocumentFile(name) || !StaysInside(name) ||
      !FileExists(documentDir + name)) {
    return {};
  }
  // The thumbnails are 20 pixels per row they span. For example, 6 visible columns give rowspan=6
  // and height=120.
  const std::string height = std::to_string(20 * visibleCount);
  auto thumbnail = [&](const std::string& file) {
    return "<a href=\"foto;" + HtmlEscape(file) + ";0;\" title=\"zobrazit\"><img src=\"" +
           HtmlEscape(documentDir + file) + "\" border=\"1\" height=" + height + "></a>";
  };
  std::string cell = "<td rowspan=" + std::to_string(visibleCount) + " width=\"35%\">" +
                     thumbnail(name);
  // Later names are kept only when they stay inside the documents folder and exist; missing ones
  // are skipped without ending the strip.
  for (name = NextToken(photos, pos); !name.empty(); name = NextToken(photos, pos)) {
    if (StaysInside(name) && FileExists(documentDir + name)) cell += "&nbsp;" + thumbnail(name);
  }
  return cell + "</td>";
}

}  // namespace

// The dataset is closed before its command text changes, so Open runs the new select from
// SubTableSelect.
void OpenSubTable(data::Dataset& dataset, const std::string& table,
                  const std::string& bindings, std::int64_t objectId, bool isSignDatabase) {
  dataset.Close();
  dataset.SetCommandText(SubTableSelect(table, bindings, objectId, isSignDatabase));
  dataset.Open();
}

// The description is taken from the first of kDescriptionColumns present in the current row. With
// no dataset it stays empty, and the photograph links then end with ";0;".
std::string RenderValue(const PageEnv& env, const std::string& documentDir,
                        const std::string& value, data::Dataset* dataset) {
  std::string description;
  if (dataset != nullptr) {
    for (const char* column : kDescriptionColumns) {
      if (data::Field* field = dataset->FindField(column)) {
        description = field->AsString();
        break;
      }
    }
  }

  // Sign pictures are tried first, and only in the sign database. For example, "B1" with B1.gif in
  // iconDir becomes an image link, while "C5" with no icon falls through to the file check.
  if (env.isSignDatabase && StaysInside(value) && FileExists(env.iconDir + value + ".gif")) {
    const std::string v = HtmlEscape(value);
    return "<a href=\"foto;" + v + ".gif;1;" + HtmlEscape(description) + "\"><img src=\"" +
           HtmlEscape(env.iconDir) + v + ".gif\" border=\"0\" alt=\"" + v +
           "\" height=\"30\"></a>";
  }

  // Only the first token is checked for existence. After that, every token is linked: documents as
  // "doc;" links, others as "foto;" links. In the test "a.jpg;nic.PDF", nic.PDF becomes a doc link
  // without being looked for.
  int pos = 1;
  std::string name = NextToken(value, pos);
  if (!name.empty() && StaysInside(name) && FileExists(documentDir + name)) {
    std::string links;
    for (; !name.empty(); name = NextToken(value, pos)) {
      const std::string n = HtmlEscape(name);
      if (IsDocumentFile(name)) {
        links += "<a href=\"doc;" + n + "\" title=\"upravit\"><b>" + n + "</b></a>&nbsp; ";
      } else {
        links += "<a href=\"foto;" + n + ";0;" + HtmlEscape(description) +
                 "\" title=\"zobrazit\"><b>" + n + "</b></a>&nbsp; ";
      }
    }
    return links;
  }
  // Neither a sign nor a present first file: the value is shown as escaped text, e.g. `a<b`
  // becomes `a&lt;b`.
  return HtmlEscape(value);
}

// Writes a heading table, a header row of the user columns, one row per record from the dataset's
// current position to Eof, and a footer with the insert link. The dataset is left at Eof.
int WriteTableSection(int mode, PageWriter& out, data::Dataset* tables,
                      const std::string& title, data::Dataset& dataset, data::Field* eco,
                      const std::string& documentDir, std::int32_t pendingEco,
                      TEcoList& ecoList, const PageEnv& env) {
  // The table name parsed from the dataset's select is used in every link target and as the
  // catalogue key.
  const std::string table = GetFromTable(dataset.CommandText());
  const std::string t = HtmlEscape(table);
  std::string links;
  // Only sub-table sections consult the catalogue. When no row matches the table, `links` stays
  // empty and no column gets a link cell.
  if (tables != nullptr) {
    FilterCatalogue(*tables, "Table", table);
    if (!tables->Eof()) links = CatalogueText(*tables, "Parametry");
  }
  const char* open = mode == kParameterSection ? "<table align=\"center\" width=\"95%\""
                                               : "<table width=\"100%\"";
  // The heading class follows the mode, e.g. kSubTableSection (1) gives "title1".
  const std::string titleClass = "title" + std::to_string(mode);

  out << open << " cellspacing=\"0\"><tr><td class=\"" << titleClass
      << "\" width=\"5%\">&nbsp;</td><td class=\"" << titleClass << "\">";
  out.Text(title);
  out.Line("</td></tr></table>");

  // Each user column keeps its field pointer and link definition, so the row loop does no lookup
  // by name.
  struct Column {
    data::Field* field;
    std::optional<TLinkDefinition> link;
  };
  std::vector<Column> columns;
  out << open;
  out.Line(" border=\"0\" cellspacing=\"2\" cellpadding=\"2\">");
  out << "<tr class=\"head\">";
  for (int i = 0; i < dataset.FieldCount(); ++i) {
    data::Field& field = dataset.Fields(i);
    if (!IsUserField(field.FieldName(), true)) continue;
    columns.push_back({&field, FindLinkDefinition(links, field.FieldName())});
    out << "<td>";
    out.Text(field.FieldName());
    out << "</td>";
  }
  out.Line("<td></td></tr>");

  // The list is cleared only by a section that has ECO. A section without ECO leaves the previous
  // section's numbers in place.
  if (eco != nullptr) ecoList.clear();
  const std::string editMark = EditMark(env);
  const std::string deleteMark = DeleteMark(env);
  const std::string mapMark = MapMark(env);
  data::Field* id = nullptr;
  int rows = 0;
  // A row whose ECO equals pendingEco gets class "lineobj". Other rows alternate, with even rows
  // getting class "line".
  for (; !dataset.Eof(); dataset.Next()) {
    ++rows;
    if (eco != nullptr && eco->AsInteger() == pendingEco) {
      out << "<tr class=\"lineobj\">";
    } else {
      out << (rows % 2 == 0 ? "<tr class=\"line\">" : "<tr>");
    }
    for (const Column& column : columns) {
      std::string value = column.field->AsString();
      if (column.link) {
        WriteLinkCell(out, *column.link, dataset, value);
      } else {
        out << "<td>" << RenderValue(env, documentDir, value, &dataset) << "</td>";
      }
    }
    // ID is looked up on the first row only. A section with no rows therefore never asks for an ID
    // column, while one with rows and no ID stops the page, as the tests expect.
    if (id == nullptr) id = &dataset.FieldByName("ID");
    const std::string idText = HtmlEscape(id->AsString());
    out << "<td><a href=\"edit;" << t << ";ID=" << idText << "\" title=\"upravit záznam\"><b>"
        << editMark << "</b></a>&nbsp;<a href=\"delete;" << t << ";ID=" << idText
        << "\" title=\"smazat záznam\"><b>" << deleteMark << "</b></a>";
    if (eco != nullptr) {
      out << "&nbsp;<a href=\"mapa;";
      out.Text(eco->AsString());
      out << "\" title=\"zobrazit v mapě\"><b>" << mapMark << "</b></a>";
      // The numbers are appended in page order, one per row written.
      ecoList.push_back(eco->AsInteger());
    }
    out.Line("</td></tr>");
  }

  out.Line("</table>");
  out << open;
  out.Line(" border=\"0\" cellspacing=\"0\" cellpadding=\"4\">");
  out << "<tr><td class=\"lineTop\"><a href=\"edit;" << t
      << ";ID=-1;\" title=\"vložit nový záznam\"><b>" << InsertMark(env, false);
  out.Line("</b></a></td>");
  // Only sub-table sections get the find and sum links. With ECO, that cell is centred and a third
  // cell holds the map link for all rows listed.
  if (mode == kSubTableSection) {
    out << (eco != nullptr ? "<td class=\"lineTop\" align=\"center\">"
                           : "<td class=\"lineTop\" align=\"right\">");
    out << "<a href=\"find;" << t;
    out.Line("\" title=\"vyhledat podle hodnot\"><b>vyhledat</b></a>,&nbsp;");
    out << "<a href=\"suma;" << t;
    out.Line("\" title=\"provést sumarizaci\"><b>součty</b></a></td>");
    if (eco != nullptr) {
      out.Line("<td class=\"lineTop\" align=\"right\"><a href=\"mapa;\" title=\"vypsané označí "
               "v mapě\"><b>zobrazit v mapě</b></a></td>");
    }
  }
  out.Line("</tr><tr><td>&nbsp;</td></tr></table>");
  // WriteDetailPage uses the row count to decide which object the parameter tables look for.
  return rows;
}

// The whole page is written inside BuildPage's callback. The callback returns an empty string.
void WriteDetailPage(data::Dataset& table1, data::Dataset& tables,
                     const std::vector<data::Dataset*>& subTables, TEcoList& ecoList,
                     std::int32_t pendingEco, const std::string& parametry,
                     const std::string& subTitles, const std::string& name,
                     const std::string& title, const std::string& documentDir,
                     const std::string& pageFile, const PageEnv& env) {
  BuildPage(pageFile, [&](PageWriter& out) {
    WriteTitleHeading(out, "Výpis z Evidoru " + title);
    out.Line(kTitleTable);
    out << "<tr><td class=\"title\" align=\"center\">";
    out.Text(name);
    out.Line(" - PODROBNÝ VÝPIS</td></tr>");
    out << "<tr><td class=\"titleBottom\" align=\"left\">Výpis vyhotoven dne: ";
    out.Text(DateText(env));
    out.Line("</td></tr></table>");
    out.Line("<table width=\"100%\" border=\"0\" cellspacing=\"8\" cellpadding=\"0\">");

    // The visible columns are counted first, because the photo cell's rowspan and height are
    // needed before the first row is written.
    int visibleCount = 0;
    for (int i = 0; i < table1.FieldCount(); ++i) {
      if (IsUserField(table1.Fields(i).FieldName(), true)) ++visibleCount;
    }
    std::string photoCell =
        PhotoCell(table1, CatalogueText(tables, "Odkazy"), documentDir, visibleCount);

    for (int i = 0; i < table1.FieldCount(); ++i) {
      data::Field& field = table1.Fields(i);
      if (!IsUserField(field.FieldName(), true)) continue;
      out << "<tr><td align=\"right\" width=\"25%\"><i>";
      out.Text(text::Upper(field.FieldName()));
      out << "&nbsp;</i></td>";
      std::string value = field.AsString();
      if (auto link = FindLinkDefinition(parametry, field.FieldName())) {
        WriteLinkCell(out, *link, table1, value);
      } else {
        out << "<td>" << RenderValue(env, documentDir, value, nullptr) << "</td>";
      }
      // The photo cell goes out with the first row only; clearing it afterwards leaves the later
      // rows without it.
      out << photoCell;
      out.Line("</tr>");
      photoCell.clear();
    }
    out.Line("</table>");

    // The record's own actions.
    const std::string t = HtmlEscape(GetFromTable(table1.CommandText()));
    // An ID column is required here. Its value is the object number that the parameter selects
    // use.
    data::Field& idField = table1.FieldByName("ID");
    const std::int64_t objectId = idField.AsLargeInt();
    const std::string id = HtmlEscape(idField.AsString());
    data::Field* eco = table1.FindField("ECO");
    out << "<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\">";
    out.Line("<tr><td class=\"lineTop\">&nbsp;</td><td class=\"lineTop\">&nbsp;</td></tr>");
    out << "<tr><td align=\"right\" width=\"25%\"><a href=\"edit;" << t << ";ID=" << id
        << "\" title=\"upravit záznam\"><b>" << EditMark(env) << "</b></a>&nbsp;"
        << "<a href=\"delete;" << t << ";ID=" << id << ";0\" title=\"smazat záznam\"><b>"
        << DeleteMark(env) << "</b></a>&nbsp;";
    if (eco != nullptr) {
      out << "<a href=\"mapa;";
      out.Text(eco->AsString());
      out << "\" title=\"zobrazit v mapě\"><b>" << MapMark(env) << "</b></a>&nbsp;";
    }
    out.Line("</td>");
    out << "<td><a href=\"record;\" title=\"zobrazit seznam\"><b>&nbsp;seznam</b></a>";
    // The search link appears only for an object without ECO whose select has a join. Its target
    // is the name between "left outer join [" and the next "]", or the rest of the statement when
    // no "]" follows.
    const std::string& statement = table1.CommandText();
    const std::string join = "left outer join [";
    std::size_t at = statement.find(join);
    if (eco == nullptr && at != std::string::npos) {
      at += join.size();
      std::size_t end = statement.find(']', at);
      out << ",&nbsp;<a href=\"find;";
      out.Text(statement.substr(at, end == std::string::npos ? std::string::npos : end - at));
      out << ";1\" title=\"vyhledat podle hodnot\"><b>vyhledat</b></a>";
    }
    out.Line("</td></tr>");
    out.Line("<tr><td>&nbsp;</td></tr></table>");

    // Sub-tables, each followed by its parameter tables.
    int titlePos = 1;
    // Each sub-table takes the next ";"-ended token of subTitles as its heading, in order.
    for (data::Dataset* sub : subTables) {
      const std::string subTitle = NextToken(subTitles, titlePos);
      int rows = WriteTableSection(kSubTableSection, out, &tables, subTitle, *sub,
                                   sub->FindField("ECO"), documentDir, pendingEco, ecoList,
                                   env);
      const std::string subTable = GetFromTable(sub->CommandText());
      // Parameter tables are the catalogue rows whose Odkazy names this sub-table. The catalogue
      // stays filtered this way after the loop.
      FilterCatalogue(tables, "Odkazy", subTable);
      bool first = true;
      for (; !tables.Eof(); tables.Next()) {
        // This call is made only on the first parameter table, before the dataset is replaced, and
        // its result is not used.
        if (first) sub->FieldByName("OBJ_ID");  // parameter tables hang on OBJ_ID
        first = false;
        // Every parameter table of the sub-table looks for the rows of this object;
        // a sub-table without rows has none to relate to.
        const std::int64_t objectNumber = rows > 0 ? objectId : 0;
        // The sub-table dataset is reused. Once a parameter table is opened into it, it no longer
        // holds the sub-table's rows.
        sub->Close();
        sub->SetCommandText(ParameterSelect(CatalogueText(tables, "Table"),
                                            CatalogueText(tables, "Ciselniky"), subTable,
                                            CatalogueText(tables, "Parametry"), objectNumber));
        sub->Open();
        // Passing no catalogue gives a parameter section no link columns and no find/sum links.
        // Its ECO, if any, still replaces ecoList.
        WriteTableSection(kParameterSection, out, nullptr, CatalogueText(tables, "Name"), *sub,
                          sub->FindField("ECO"), documentDir, pendingEco, ecoList, env);
      }
    }
    return std::string();
  });
}

}  // namespace evidor
