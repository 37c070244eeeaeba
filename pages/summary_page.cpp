/*
 * Writes the summary page: a title block with the upper-cased title and the date, one header row
 * and one value row taken from the result's current record, and a form whose submit button returns
 * to the list.
 */
#include "pages/summary_page.h"

#include "platform/data/data.h"
#include "platform/text/text.h"
#include "util/string_helpers.h"

namespace evidor {

void WriteSummaryPage(const std::string& pageFile, const std::string& title,
                      const std::string& headerText, data::Dataset& result,
                      const PageEnv& env) {
  BuildPage(pageFile, [&](PageWriter& out) {
    WriteTitleHeading(out, "Výpis z Evidoru " + title);
    out.Line(kTitleTable);
    out << "<tr><td class=\"title\" colspan=\"2\" align=\"center\">SUMARIZACE ";
    out.Text(text::Upper(title));
    out.Line("</td></tr>");
    out << "<tr><td class=\"titleBottom\" align=\"left\">Výpis vyhotoven dne: ";
    out.Text(DateText(env));
    out.Line("</td></tr></table>");
    out.Line("<table width=\"100%\" border=\"0\" cellspacing=\"2\" cellpadding=\"2\">");

    const int count = result.FieldCount();
    out << "<tr class=\"head\">";
    int pos = 1;
    // Both rows have exactly FieldCount cells. Header names are taken in order from headerText, so
    // its items must match the statement's columns one to one.
    for (int i = 0; i < count; ++i) {
      out << "<td>";
      out.Text(NextToken(headerText, pos));
      out << "</td>";
    }
    out.Line("</tr><tr>");
    for (int i = 0; i < count; ++i) {
      out << "<td>";
      // A null sum, as over no rows, comes out as an empty cell.
      out.Text(result.Fields(i).AsString());
      out << "</td>";
    }
    out.Line("</tr></table>");
    out.Line("<form method=\"get\" target=\"_target\"><table width=\"100%\" border=\"0\" "
             "cellspacing=\"0\" cellpadding=\"0\"><tr><td align=\"center\"><INPUT "
             "type=\"submit\" name=\"OK\" value=\"Návrat\"></td></tr></table></form>");
    return std::string();
  });
}

}  // namespace evidor
