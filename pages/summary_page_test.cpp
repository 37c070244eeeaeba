/*
 * Tests the summary page on Obce: a full page against its expected file, the two rows for several
 * statements, and the upper-cased title.
 */
#include "pages/summary_page.h"

#include <gtest/gtest.h>

#include "pages/page_test_support.h"

namespace evidor {
namespace {

using testing::PageTest;
using testing::SamePage;

class SummaryPageTest : public PageTest {
 protected:
  void Summarise(const std::string& statement, const std::string& header,
                 const std::string& title = "Obecní majetek") {
    // The dataset lives only for this call and is open while the page is written, so all values
    // are read before it closes.
    data::Dataset result(&con_);
    result.SetCommandText(statement);
    result.Open();
    WriteSummaryPage(pageFile_, title, header, result, env_);
  }
  // The header row and the value row.
  std::string Rows() const {
    const std::string page = PageText();
    std::size_t b = page.find("<tr class=\"head\">");
    // The cut ends before the table close of the value row, so each case compares both rows but
    // not the form that follows.
    std::size_t e = page.find("</tr></table>\r\n<form");
    if (b == std::string::npos || e == std::string::npos) return "(no rows)";
    return page.substr(b, e - b);
  }
};

TEST_F(SummaryPageTest, SumsAndCountOfTheObjects) {
  BuildObce();
  Summarise("select sum([DELKA]),count(*) from ([Objekty] A left outer join [CisDruh] B on "
            "B.[KOD]=A.[KOD_DRUH]) left outer join [CisStav] C on C.[KOD]=A.[KOD_STAV]",
            "DELKA,Celkový počet,");
  EXPECT_TRUE(SamePage(Expected("summary_obce.htm"), Page()));
}

TEST_F(SummaryPageTest, Cases) {
  BuildObce();
  const struct {
    std::string statement;
    std::string header;
    std::string rows;
  } cases[] = {
      {"select count(*) from [Objekty] A", "Celkový počet,",
       "<tr class=\"head\"><td>Celkový počet</td></tr><tr>\r\n<td>3</td>"},
      // A sum over no rows is null: an empty cell.
      {"select sum([DELKA]),count(*) from [Objekty] A where A.ID=0", "DELKA,Celkový počet,",
       "<tr class=\"head\"><td>DELKA</td><td>Celkový počet</td></tr><tr>\r\n<td></td><td>0</td>"},
      {"select sum([ECO]),sum([KOD_DRUH]) from [Objekty] A", "ECO,<KOD>,",
       "<tr class=\"head\"><td>ECO</td><td>&lt;KOD&gt;</td></tr><tr>\r\n<td>203</td><td>4</td>"},
  };
  // Three objects give a count of 3. ECO sums 101+102=203 because the third object has none, and
  // KOD_DRUH sums 1+2+1=4. With no rows the sum is null while the count is 0. The header "<KOD>"
  // shows that names are escaped.
  for (const auto& c : cases) {
    Summarise(c.statement, c.header);
    EXPECT_EQ(c.rows, Rows()) << c.statement;
  }
}

TEST_F(SummaryPageTest, TitleInUpperCase) {
  BuildObce();
  Summarise("select count(*) from [Objekty] A", "Celkový počet,", "Dopravní značení");
  EXPECT_NE(PageText().find("<tr><td class=\"title\" colspan=\"2\" align=\"center\">SUMARIZACE "
                            "DOPRAVNÍ ZNAČENÍ</td></tr>"),
            std::string::npos);
}

}  // namespace
}  // namespace evidor
