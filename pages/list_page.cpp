/*
 * Writes the HTML list page of a dataset: a title with the date and record count, a heading row,
 * one row per record, and a footer with insert, search, sum and map links. WriteListPage builds
 * one ListRowWriter per page. The writer picks the visible columns with their link definitions,
 * pre-renders the extra row links and finds the ECO field; WriteHeading runs once, then
 * WriteListRow for each record. WriteListPage walks the dataset from First, collects each row's
 * ECO value into ecoList, stops early on Escape, and returns the dataset to its first record.
 */
#include "pages/list_page.h"

#include "pages/page_util.h"
#include "platform/data/data.h"
#include "platform/text/text.h"
#include "util/string_helpers.h"

namespace evidor {

ListRowWriter::ListRowWriter(data::Dataset& list, const std::string& previousFilter,
                             const std::string& parametry, const std::string& showItems,
                             const std::string& odkazy, const PageEnv& env)
    : list_(list), env_(env), mapMark_(MapMark(env)) {
  // A filter "ID=42" stores "42". The row whose ID text equals it gets class "lineobj"; any other
  // filter highlights no row.
  if (previousFilter.rfind("ID=", 0) == 0) {
    previousId_ = previousFilter.substr(3);
    hasPreviousId_ = true;
  }
  TFieldIndexSet visible = ParseIndexSet(showItems);
  int count = list.FieldCount();
  // A column is taken only when it lies within both the field count and the parsed set. Visible
  // columns keep their field order.
  for (int i = 0; i < count && i < static_cast<int>(visible.size()); ++i) {
    if (!visible.test(static_cast<std::size_t>(i))) continue;
    data::Field& field = list.Fields(i);
    columns_.push_back({&field, FindLinkDefinition(parametry, field.FieldName())});
  }
  // The row link template is data: each entry keeps its text apart from the number
  // it is given, so a "%" in a tooltip or label is written as it stands.
  for (const TExtraLink& link : ReadExtraLinks(odkazy)) {
    ExtraLink extra;
    // Verb and tooltip are HTML-escaped and the label goes through IconOrText. The row's ID is
    // inserted between prefix and suffix later.
    extra.prefix = "&nbsp;<a href=\"" + HtmlEscape(link.Verb) + ";";
    extra.suffix = "\" title=\"" + HtmlEscape(link.Tooltip) + "\"><b>" +
                   IconOrText(env, link.Label) + "</b></a>";
    extraLinks_.push_back(std::move(extra));
  }
  // FindField gives null when there is no ECO column. This pointer then decides the map number and
  // whether ecoList is filled.
  eco_ = list.FindField("ECO");
}

void ListRowWriter::WriteHeading(PageWriter& out, const std::string& sortItems) {
  TFieldIndexSet sortable = ParseIndexSet(sortItems);
  out << "<tr class=\"head\">";
  for (const Column& column : columns_) {
    const std::string& name = column.field->FieldName();
    // The sort set is tested by the field's dataset index, not by its position among the visible
    // columns.
    if (sortable.test(static_cast<std::size_t>(column.field->Index()))) {
      out << "<td><a href=\"sort;";
      out.Text(name);
      out << "\" title=\"setřídit podle položky ";
      out.Text(name);
      out << "\">";
      out.Text(name);
      out << "</a></td>";
    } else {
      out << "<td>";
      out.Text(name);
      out << "</td>";
    }
  }
  out.Line("<td></td></tr>");
}

void ListRowWriter::WriteListRow(PageWriter& out, bool evenRow) {
  // The ID field is looked up at the first row and cached, so the dataset must have an ID column.
  if (id_ == nullptr) id_ = &list_.FieldByName("ID");
  const std::int64_t id = id_->AsInteger();

  if (hasPreviousId_ && id_->AsString() == previousId_) {
    out << "<tr class=\"lineobj\">";
  } else {
    out << (evenRow ? "<tr class=\"line\">" : "<tr>");
  }

  bool first = true;
  for (const Column& column : columns_) {
    std::string value = column.field->AsString();
    // The first visible column always becomes the record link, and any link definition it has is
    // not used.
    if (first) {
      out << "<td align=\"center\"><a href=\"record;" << id
          << "\" title=\"Podrobný výpis\"><font size=+1><b>";
      out.Text(value);
      out << "&nbsp;</b></font></a></td>";
      first = false;
    } else if (column.link) {
      WriteLinkCell(out, *column.link, list_, value);
    } else {
      out << "<td>";
      out.Text(value);
      out << "</td>";
    }
  }

  // The map number is the ECO value, or the negated ID when there is no ECO column. For example,
  // ID 15 gives "mapa;-15".
  const std::int64_t mapNumber = eco_ != nullptr ? eco_->AsInteger() : -id;
  out << "<td><a href=\"mapa;" << mapNumber << "\" title=\"zobrazit v mapě\"><b>" << mapMark_
      << "</b></a>";
  // Each extra link is its prefix, the ID, then its suffix, e.g. "&nbsp;<a href=\"verb;15\"
  // title=…".
  for (const ExtraLink& link : extraLinks_) out << link.prefix << id << link.suffix;
  out.Line("</td></tr>");
}

void WriteListPage(data::Dataset& list, const std::string& pageFile,
                   const std::string& previousFilter, const std::string& parametry,
                   const std::string& sortItems, const std::string& showItems,
                   const std::string& odkazy, const std::string& title, TEcoList& ecoList,
                   const PageEnv& env) {
  BuildPage(pageFile, [&](PageWriter& out) {
    WriteTitleHeading(out, "Výpis z Evidoru " + title);
    out.Line(kTitleTable);
    out << "<tr><td class=\"title\" colspan=\"2\" align=\"center\">SEZNAM ";
    out.Text(text::Upper(title));
    out.Line("</td></tr>");
    out << "<tr><td class=\"titleBottom\" align=\"left\">Výpis vyhotoven dne: ";
    out.Text(DateText(env));
    out << "</td><td class=\"titleBottom\" align=\"right\">Počet ";
    out.Text(title);
    out << ": " << list.RecordCount();
    out.Line("</td></tr></table>");

    list.First();
    out.Line("<table width=\"100%\" border=\"0\" cellspacing=\"2\" cellpadding=\"2\">");
    ListRowWriter rows(list, previousFilter, parametry, showItems, odkazy, env);
    rows.WriteHeading(out, sortItems);

    // ecoList is emptied first, so it holds only this page's rows in row order. It stays empty
    // without an ECO column.
    ecoList.clear();
    std::int64_t row = 0;
    while (!list.Eof()) {
      // Escape ends the loop early. Rows already written stay, and the closing table is still
      // written.
      if (EscapePressed(true)) break;
      ++row;
      // Rows count from 1, so the first row is plain and the second gets class "line".
      rows.WriteListRow(out, row % 2 == 0);
      if (rows.EcoField() != nullptr) ecoList.push_back(rows.EcoField()->AsInteger());
      list.Next();
    }

    out.Line("</table>");
    out << "<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"4\"><tr>";
    out << "<td class=\"lineTop\"><a href=\"edit;\" title=\"vložit nový záznam\"><b>"
        << InsertMark(env, false);
    out.Line("</b></a></td>");
    out.Line("<td class=\"lineTop\" align=\"center\"><a href=\"find;\" title=\"vyhledat podle "
             "hodnot\"><b>vyhledat</b></a>,&nbsp;");
    out.Line("<a href=\"suma;\" title=\"provést sumarizaci\"><b>součty</b></a></td>");
    out << "<td class=\"lineTop\" align=\"right\">";
    // Without ECO the map is given a number no object has.
    out << (rows.EcoField() != nullptr ? "<a href=\"mapa;\"" : "<a href=\"mapa;-2147483647\"");
    out.Line(" title=\"vypsané označí v mapě\"><b>zobrazit v mapě</b></a></td></tr></table>");
    return std::string();
  });
  // Returning to the first record leaves the dataset in the same place whether the loop finished
  // or stopped on Escape.
  list.First();
}

}  // namespace evidor
