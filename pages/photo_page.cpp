/*
 * Writes two HTML pages through BuildPage. The photo page lists every file named in one column of
 * the current record and captions them with other columns; the picture page shows one image. On
 * both pages each image links to "record;NUMBER", back to the record. The photo page reads
 * photoEntry token by token with one shared position, so title, name, photo column, label and
 * caption positions must come in that order.
 */
#include "pages/photo_page.h"

#include "pages/page_util.h"
#include "platform/data/data.h"
#include "util/string_helpers.h"

namespace evidor {

void WritePhotoPage(data::Dataset& table1, const std::string& pageFile,
                    const std::string& documentDir, const std::string& photoEntry,
                    const std::string& recordNumber, const PageEnv& /*env*/) {
  BuildPage(pageFile, [&](PageWriter& out) {
    int pos = 1;
    const std::string title = NextToken(photoEntry, pos);
    const std::string name = NextToken(photoEntry, pos);
    WriteTitleHeading(out, "Výpis z Evidoru " + title);
    out.Line(kTitleTable);
    out << "<tr><td class=\"title\" align=\"center\">FOTOGRAFIE ";
    out.Text(name);
    out.Line("</td></tr>");
    out.Line("<tr><td class=\"titleBottom\">&nbsp;</td></tr></table>");

    // Positions are field indices of table1's current record; in the tests' Obce list, 5 is FOTO.
    // A position that is not a whole number throws from RequireInt.
    const std::string photos = table1.Fields(RequireInt(NextToken(photoEntry, pos))).AsString();
    const std::string back = HtmlEscape(recordNumber);
    out << "<br><center><b>";
    int filePos = 1;
    // The loop stops at the first empty token, so "a.jpg,,b.jpg" shows only a.jpg; the files are
    // not looked for on disk.
    for (std::string file = NextToken(photos, filePos); !file.empty();
         file = NextToken(photos, filePos)) {
      out << "<a href=\"record;" << back << "\" title=\"návrat\"><img src=\"";
      out.Text(documentDir + file);
      out.Line("\" border=\"0\" width=90%></a><br><br>");
    }

    const std::string label = NextToken(photoEntry, pos);
    if (!label.empty()) {
      // With a label, the first two positions are required and are joined by " - "; any further
      // ones follow, each after ";".
      const int first = RequireInt(NextToken(photoEntry, pos));
      const int second = RequireInt(NextToken(photoEntry, pos));
      out.Text(label);
      out.Text(table1.Fields(first).AsString());
      out << " - ";
      out.Text(table1.Fields(second).AsString());
      for (std::string more = NextToken(photoEntry, pos); !more.empty(); more = NextToken(photoEntry, pos)) {
        out << ";";
        out.Text(table1.Fields(RequireInt(more)).AsString());
      }
    }
    out.Line("</b></center><br>");
    return std::string();
  });
}

void WritePicturePage(const std::string& pageFile, const std::string& picturePath,
                      const std::string& recordNumber, const std::string& caption) {
  BuildPage(pageFile, [&](PageWriter& out) {
    out.Line(kTitleTable);
    out << "<tr>" << kPrintCell;
    out.Line("</tr><tr><td class=\"title\" align=\"center\">OBRÁZEK</td></tr>");
    out << "<tr><td class=\"titleBottom\" align=\"center\">";
    out.Text(BaseName(picturePath));
    out.Line("</td></tr></table>");
    out << "<br><center><a href=\"record;";
    out.Text(recordNumber);
    out << "\" title=\"návrat\"><img src=\"";
    out.Text(picturePath);
    out.Line("\" border=\"0\" width=90%></a><br></center>");
    out << "<center class=\"normal\">";
    out.Text(caption);
    out.Line("</center>");
    return std::string();
  });
}

}  // namespace evidor
