/*
 * Tests WriteListPage against object tables built by the PageTest helpers. Each test opens a
 * Dataset on con_, writes the page to pageFile_, and checks either the whole page against an
 * expected file or single lines picked out by Lines. ListCatalogue carries the catalogue strings
 * that WriteObce passes through. eco_ starts as 7, 8, 9, so a test can see that the page replaces
 * the ECO list rather than appending to it. EscapeDesk scripts the Escape key to check that an
 * interrupted list still ends in a complete page.
 */
#include "pages/list_page.h"

#include <gtest/gtest.h>

#include "db/sql_build.h"
#include "pages/page_test_support.h"
#include "platform/error.h"

namespace evidor {
namespace {

using testing::PageTest;
using testing::SamePage;

// Catalogue texts of the Obce object table.
struct ListCatalogue {
  std::string showItems = "3,4,9,11";
  std::string sortItems = "3,9";
  std::string parametry = "DRUH,Druhy,Druh objektu,KOD_DRUH,KOD,NAZEV,OBEC";
  std::string odkazy = "foto,Fotografie,foto,5,Snímek:,3,4;doc,Dokumenty,Dokumenty";
  std::string title = "Obecní majetek";
};

class ListPageTest : public PageTest {
 protected:
  void OpenList(const std::string& statement) {
    list_ = std::make_unique<data::Dataset>(&con_);
    list_->SetCommandText(statement);
    list_->Open();
  }

  // Opens the default object list only when no list is open yet, so a test that called OpenList
  // first keeps its own dataset.
  void WriteObce(const ListCatalogue& c = {}, const std::string& previousFilter = "") {
    if (!list_) OpenList(ObjectListSelect("KOD_DRUH,CisDruh,KOD;KOD_STAV,CisStav,KOD"));
    WriteListPage(*list_, pageFile_, previousFilter, c.parametry, c.sortItems, c.showItems,
                  c.odkazy, c.title, eco_, env_);
  }

  // The lines of the page (UTF-8) that start with `prefix`.
  std::vector<std::string> Lines(const std::string& prefix) const {
    std::vector<std::string> found;
    std::istringstream in(PageText());
    std::string line;
    while (std::getline(in, line)) {
      // Page lines end in CR LF, and getline splits only at LF, so the CR is dropped before
      // comparing.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // rfind at position 0 is a starts-with test; lines that merely contain the prefix are not
      // collected.
      if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
  }

  std::unique_ptr<data::Dataset> list_;
  // Non-empty on purpose: the expected lists below only match if the page refilled it.
  TEcoList eco_{7, 8, 9};
};

TEST_F(ListPageTest, ObjectsWithEcoLinksAndExtraLinks) {
  BuildObce();
  WriteObce({}, "ID=2");
  EXPECT_TRUE(SamePage(Expected("list_obce.htm"), Page()));
  // An exact comparison with three entries, one per row written, so nothing of the starting 7, 8,
  // 9 survives.
  EXPECT_EQ((TEcoList{101, 102, 0}), eco_);
  // The list is left on its first record.
  ASSERT_FALSE(list_->Eof());
  EXPECT_EQ(1, list_->FieldByName("ID").AsInteger());
}

TEST_F(ListPageTest, ObjectsWithoutEcoGiveNegatedIds) {
  BuildSigns();
  OpenList(ObjectListSelect("KOD_TYP,CisTyp,KOD"));
  WriteListPage(*list_, pageFile_, "ID=7", "", "", "1,4", "", "Dopravní značení", eco_, env_);
  EXPECT_TRUE(SamePage(Expected("list_signs.htm"), Page()));
  EXPECT_TRUE(eco_.empty());
}

TEST_F(ListPageTest, ExtraLinksFromOdkazy) {
  BuildObce();
  const std::string mapCell = "<td><a href=\"mapa;101\" title=\"zobrazit v mapě\"><b><img src=\"" +
                              evidorDir_ + "mapa.gif\" border=\"0\"></b></a>";
  // An extra link as the page writes it: verb, then ";" and the record ID (1 for the first row),
  // then the escaped tooltip and label.
  auto link = [](const std::string& verb, const std::string& tip, const std::string& label) {
    return "&nbsp;<a href=\"" + verb + ";1\" title=\"" + tip + "\"><b>" + label + "</b></a>";
  };
  // The cases show the Odkazy rules. An empty entry (";;") ends the list, so "doc" is not written.
  // The label "foto" becomes an image because foto.gif exists in the data directory. Six entries
  // give only the first five links. Markup characters in tooltip and label are escaped.
  const struct {
    std::string odkazy;
    std::string links;
  } cases[] = {
      {"", ""},
      {"foto,Foto,foto;;doc,Dok,doc", link("foto", "Foto",
                                          "<img src=\"" + evidorDir_ + "foto.gif\" border=\"0\">")},
      {"a,A,a;b,B,b;c,C,c;d,D,d;e,E,e;f,F,f",
       link("a", "A", "a") + link("b", "B", "b") + link("c", "C", "c") + link("d", "D", "d") +
           link("e", "E", "e")},
      // The template is data: "%" in a tooltip or label is written as it stands.
      {"x,hotovo na 100%,%d%s%%", link("x", "hotovo na 100%", "%d%s%%")},
      {"x,\"tip\" <b>&,a&b", link("x", "&quot;tip&quot; &lt;b&gt;&amp;", "a&amp;b")},
  };
  for (const auto& c : cases) {
    ListCatalogue catalogue;
    catalogue.odkazy = c.odkazy;
    // Each case opens a fresh dataset, so it starts on the first record.
    list_.reset();
    WriteObce(catalogue);
    auto rows = Lines("<tr><td align=\"center\"><a href=\"record;1\"");
    ASSERT_EQ(1u, rows.size()) << c.odkazy;
    // Every row of record 1 ends with the map cell, then the extra links, then the row's closing
    // tags.
    const std::string end = mapCell + c.links + "</td></tr>";
    ASSERT_GE(rows[0].size(), end.size());
    EXPECT_EQ(end, rows[0].substr(rows[0].size() - end.size())) << c.odkazy;
  }
}

TEST_F(ListPageTest, ValuesAreEscapedAndKeepCharactersOutsideTheCodePage) {
  BuildObce();
  // The name holds an SQL quote, markup characters and a character outside windows-1250, all in
  // one value.
  con_.Execute("update [Objekty] set [NAZEV]='O''Brien <a> & \"b\" Ω' where [ID]=1");
  WriteObce();
  auto rows = Lines("<tr><td align=\"center\"><a href=\"record;1\"");
  ASSERT_EQ(1u, rows.size());
  // Ω has no byte in windows-1250: the page holds its reference, which reads back as
  // the text "&#937;".
  EXPECT_NE(rows[0].find("<b>O'Brien &lt;a&gt; &amp; &quot;b&quot; &#937;&nbsp;</b>"),
            std::string::npos)
      << rows[0];
  // The link from Parametry pairs [KOD] with the value of KOD_DRUH and [OBEC] with the value of
  // NAZEV. The quote is doubled for SQL, and the whole condition is then HTML-escaped.
  EXPECT_NE(rows[0].find("<a href=\"evd;Druhy;[KOD]=1 and [OBEC]='O''Brien &lt;a&gt; &amp; "
                         "&quot;b&quot; &#937;'\" title=\"Druh objektu\">"),
            std::string::npos)
      << rows[0];
}

// With no columns, the heading is just the trailing empty cell. Each row keeps only its map cell,
// and no detail link is written at all.
TEST_F(ListPageTest, EmptyShowItemsLeavesOnlyTheMapCell) {
  BuildObce();
  ListCatalogue catalogue;
  catalogue.showItems = "";
  catalogue.odkazy = "";
  WriteObce(catalogue);
  EXPECT_EQ(std::vector<std::string>{"<tr class=\"head\"><td></td></tr>"},
            Lines("<tr class=\"head\">"));
  auto rows = Lines("<tr><td><a href=\"mapa;");
  ASSERT_EQ(2u, rows.size());  // rows 1 and 3; row 2 has class line
  EXPECT_EQ("<tr><td><a href=\"mapa;101\" title=\"zobrazit v mapě\"><b><img src=\"" +
                evidorDir_ + "mapa.gif\" border=\"0\"></b></a></td></tr>",
            rows[0]);
  EXPECT_EQ(PageText().find("record;"), std::string::npos);
}

TEST_F(ListPageTest, FirstVisibleColumnIsTheDetailLinkEvenWithALinkDefinition) {
  BuildObce();
  ListCatalogue catalogue;
  catalogue.showItems = "3";
  // NAZEV is given a link definition, but as the only shown column it still becomes the detail
  // link, so no "evd;" link appears.
  catalogue.parametry = "NAZEV,Jinam,tip,NAZEV,N";
  WriteObce(catalogue);
  EXPECT_EQ(PageText().find("evd;"), std::string::npos);
  EXPECT_EQ(1u, Lines("<tr><td align=\"center\"><a href=\"record;1\" title=\"Podrobný výpis\">"
                      "<font size=+1><b>Lipová&nbsp;</b></font></a></td><td><a href=\"mapa;101\"")
                    .size());
}

// The table has ID plus C1 to C259, so position n is Cn. The range 253..300 yields only C253, C254
// and C255 before the closing empty cell.
TEST_F(ListPageTest, PositionsAbove255AreNeverShown) {
  BuildObce();
  std::vector<data::JetColumn> columns{{"ID", "COUNTER"}};
  for (int i = 1; i < 260; ++i) columns.push_back({"C" + std::to_string(i), "LONG"});
  Table("Wide", columns);
  con_.Execute("insert into [Wide] ([C1]) values (1)");
  OpenList("select * from [Wide] A order by A.ID");
  WriteListPage(*list_, pageFile_, "", "", "", "253..300", "", "Široká", eco_, env_);
  EXPECT_EQ(std::vector<std::string>{"<tr class=\"head\"><td>C253</td><td>C254</td><td>C255</td>"
                                     "<td></td></tr>"},
            Lines("<tr class=\"head\">"));
}

TEST_F(ListPageTest, MissingIdStopsThePage) {
  BuildObce();
  // CisDruh has no ID column; the DataError stops the page, and the busy cursor is still restored.
  OpenList("select * from [CisDruh] A order by A.KOD");
  EXPECT_THROW(WriteListPage(*list_, pageFile_, "", "", "", "1", "", "Druhy", eco_, env_),
               data::DataError);
  EXPECT_EQ(desk::Cursor::Default, desk_.GetCursor());
}

// Escape goes down while the list is written, at a chosen poll.
class EscapeDesk : public desk::ScriptedDesk {
 public:
  explicit EscapeDesk(int downAtPoll) : downAtPoll_(downAtPoll) {}
  bool IsKeyDown(desk::Key key) override {
    if (key != desk::Key::Escape) return false;
    // Counts every Escape poll and reports the key down on exactly one poll, the one numbered
    // downAtPoll_.
    return ++polls == downAtPoll_;
  }
  void WaitKeyReleased(desk::Key) override {}
  int polls = 0;

 private:
  int downAtPoll_;
};

// Escape on the third poll, which comes before row 3. Yes ends the rows after records 1 and 2, and
// ECO gets two entries. No poll follows, so polls stays 3, while the count line still shows all
// three records.
TEST_F(ListPageTest, EscapeAnsweredYesEndsTheRowsButNotThePage) {
  BuildObce();
  EscapeDesk escape(3);
  desk::ScopedDesk scope(escape);
  escape.Answer(desk::mrYes);
  WriteObce();
  EXPECT_TRUE(escape.ScriptDone());
  EXPECT_EQ(3, escape.polls);
  EXPECT_EQ((TEcoList{101, 102}), eco_);
  const std::string page = PageText();
  EXPECT_NE(page.find("record;2"), std::string::npos);
  EXPECT_EQ(page.find("record;3"), std::string::npos);
  // Full count, action row and foot are still there.
  EXPECT_NE(page.find("Počet Obecní majetek: 3</td>"), std::string::npos);
  EXPECT_NE(page.find("<b>zobrazit v mapě</b></a></td></tr></table>\r\n<table"),
            std::string::npos);
  const std::string end = "</HTML>\r\n";
  EXPECT_EQ(end, page.substr(page.size() - end.size()));
}

// Escape on poll 2 answered No: all three rows are written, three polls are made, and the page
// equals the uninterrupted one.
TEST_F(ListPageTest, EscapeAnsweredNoGoesOn) {
  BuildObce();
  EscapeDesk escape(2);
  desk::ScopedDesk scope(escape);
  escape.Answer(desk::mrNo);
  WriteObce({}, "ID=2");
  EXPECT_TRUE(escape.ScriptDone());
  EXPECT_EQ(3, escape.polls);  // once before each row
  EXPECT_TRUE(SamePage(Expected("list_obce.htm"), Page()));
}

}  // namespace
}  // namespace evidor
