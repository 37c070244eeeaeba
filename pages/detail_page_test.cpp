/*
 * Tests the detail page on the test databases built by PageTest. WriteDetail repeats the detail
 * flow's setup: the list filtered to one record, one opened dataset per titled catalogue row, then
 * the catalogue on the object table's row. The tests compare whole pages with expected files and
 * search the page text for exact markup. They cover the leftover ECO list, the pending-ECO row,
 * case tables for the photo strip and RenderValue, and sub-tables without rows. They also cover a
 * page with no sub-tables and a sub-table without ID that aborts the page.
 */
#include "pages/detail_page.h"

#include <gtest/gtest.h>

#include "db/sql_build.h"
#include "pages/page_test_support.h"
#include "platform/error.h"

namespace evidor {
namespace {

using testing::PageTest;
using testing::SamePage;
using testing::WriteBytes;

// The fixture owns the datasets so that they outlive the page writing, which keeps pointers to
// them.
class DetailPageTest : public PageTest {
 protected:
  // What the detail flow does before it writes: the list filtered to one record, the
  // sub-tables of the catalogue opened for it, the catalogue on the object table's row.
  void WriteDetail(const std::string& bindings, std::int64_t id, std::int32_t pendingEco = 0) {
    // The object list is filtered to one ID, so table1_ stands on that record when the page is
    // written.
    table1_ = std::make_unique<data::Dataset>(&con_);
    table1_->SetCommandText(ObjectListSelect(bindings));
    table1_->SetFilter("ID=" + std::to_string(id));
    table1_->SetFiltered(true);
    table1_->Open();

    tables_ = std::make_unique<data::Dataset>(&con_);
    tables_->SetCommandText("select * from _Tables");
    tables_->SetFilter("Title<>''");
    tables_->SetFiltered(true);
    tables_->Open();
    std::string titles;
    subTables_.clear();
    // Next is called before the first read, so the first catalogue row with a title is skipped.
    // Each later row becomes one sub-table, and its title is added to `titles` with a trailing
    // ";".
    for (tables_->Next(); !tables_->Eof(); tables_->Next()) {
      titles += tables_->FieldByName("Title").AsString() + ";";
      auto sub = std::make_unique<data::Dataset>(&con_);
      OpenSubTable(*sub, tables_->FieldByName("Table").AsString(),
                   tables_->FieldByName("Ciselniky").AsString(),
                   table1_->FieldByName("ID").AsLargeInt(), env_.isSignDatabase);
      subTables_.push_back(std::move(sub));
    }
    // The catalogue is refiltered to the object table's row. WriteDetailPage needs it positioned
    // there to read Odkazy.
    tables_->SetFilter("Table='Objekty'");
    ASSERT_FALSE(tables_->Eof());
    std::vector<data::Dataset*> subs;
    for (auto& s : subTables_) subs.push_back(s.get());
    WriteDetailPage(*table1_, *tables_, subs, eco_, pendingEco,
                    tables_->FieldByName("Parametry").AsString(), titles,
                    tables_->FieldByName("Name").AsString(),
                    tables_->FieldByName("Title").AsString(), docDir_, pageFile_, env_);
  }

  std::unique_ptr<data::Dataset> table1_, tables_;
  std::vector<std::unique_ptr<data::Dataset>> subTables_;
  // The list starts with 5, so a test can tell whether any section cleared and refilled it.
  TEcoList eco_{5};
};

// Bindings of the object list's code columns, as "column,code table,key" separated by ";".
const char* kObceBindings = "KOD_DRUH,CisDruh,KOD;KOD_STAV,CisStav,KOD";

// The whole page is compared with the expected file. The leftover ECO list holds the rows of the
// last section that has ECO.
TEST_F(DetailPageTest, ObjectWithPhotosDocumentsSubTablesAndParameters) {
  BuildObce();
  WriteDetail(kObceBindings, 1);
  EXPECT_TRUE(SamePage(Expected("detail_obce.htm"), Page()));
  // The last section with ECO left its numbers.
  EXPECT_EQ((TEcoList{201, 0}), eco_);
}

// No section in the sign database has ECO, so the initial {5} survives.
TEST_F(DetailPageTest, TrafficSignInventoryShowsSignPictures) {
  BuildSigns();
  WriteDetail("KOD_TYP,CisTyp,KOD", 1);
  EXPECT_TRUE(SamePage(Expected("detail_signs.htm"), Page()));
  EXPECT_EQ(TEcoList{5}, eco_);  // no section has ECO
}

// Pending ECO 201 marks the B1 row with "lineobj". The A1a row, being even, still gets "line".
TEST_F(DetailPageTest, PendingEcoMarksItsRow) {
  BuildObce();
  WriteDetail(kObceBindings, 1, 201);
  const std::string page = PageText();
  EXPECT_NE(page.find("<tr class=\"lineobj\"><td><a href=\"evd;EvdDopZn;[KOD]='B1'\""),
            std::string::npos);
  EXPECT_NE(page.find("<tr class=\"line\"><td><a href=\"evd;EvdDopZn;[KOD]='A1a'\""),
            std::string::npos);
}

// The expected cell has rowspan 6 and height 120 because the object has 6 visible columns at 20
// pixels each.
TEST_F(DetailPageTest, PhotoCell) {
  BuildObce();
  WriteBytes(docDir_ + "plan.pdf", "x");
  const std::string thumb = "<a href=\"foto;%s;0;\" title=\"zobrazit\"><img src=\"" + docDir_ +
                            "%s\" border=\"1\" height=120></a>";
  auto cell = [&](const std::vector<std::string>& files) {
    std::string out = "<td rowspan=6 width=\"35%\">";
    for (std::size_t i = 0; i < files.size(); ++i) {
      std::string t = thumb;
      testing::ReplaceAll(t, "%s", files[i]);
      out += (i > 0 ? "&nbsp;" : "") + t;
    }
    return out + "</td>";
  };
  const struct {
    std::string photos;
    std::string cell;
  } cases[] = {
      {"a.jpg,b.jpg", cell({"a.jpg", "b.jpg"})},
      {"a.jpg;chybi.jpg;b.jpg", cell({"a.jpg", "b.jpg"})},  // missing later files skipped
      {"chybi.jpg,a.jpg", ""},                               // a missing first one: none
      {"plan.pdf,a.jpg", ""},                                // a document first: none
      {"", ""},
      {"../Obce/a.jpg", ""},  // outside the documents folder
  };
  for (const auto& c : cases) {
    // Each case rewrites object 1's FOTO and writes the whole page again. The strip is looked for
    // beside NAZEV, the first visible row.
    con_.Execute("update [Objekty] set [FOTO]='" + c.photos + "' where [ID]=1");
    WriteDetail(kObceBindings, 1);
    const std::string row = "<tr><td align=\"right\" width=\"25%\"><i>NAZEV&nbsp;</i></td>"
                            "<td>Lipová</td>" + c.cell + "</tr>\r\n";
    EXPECT_NE(PageText().find(row), std::string::npos) << c.photos;
  }
}

// RenderValue is called directly, with a signs copy of the environment and a dataset whose current
// row supplies the description.
TEST_F(DetailPageTest, RenderValue) {
  BuildObce();
  WriteBytes(iconDir_ + "B1.gif", "x");
  PageEnv signs = env_;
  signs.isSignDatabase = true;
  data::Dataset znacky(&con_);
  znacky.SetCommandText("select * from [Znacky] where ID=1");
  znacky.Open();
  const std::string d = docDir_;
  const struct {
    bool sign;
    std::string value;
    bool withDataset;
    std::string markup;
  } cases[] = {
      {false, "zprava.doc,foto1.jpg", false,
       "<a href=\"doc;zprava.doc\" title=\"upravit\"><b>zprava.doc</b></a>&nbsp; "
       "<a href=\"foto;foto1.jpg;0;\" title=\"zobrazit\"><b>foto1.jpg</b></a>&nbsp; "},
      // Only the first file is looked for; the description comes from "Popis".
      {false, "a.jpg;nic.PDF", true,
       "<a href=\"foto;a.jpg;0;Zákaz vjezdu\" title=\"zobrazit\"><b>a.jpg</b></a>&nbsp; "
       "<a href=\"doc;nic.PDF\" title=\"upravit\"><b>nic.PDF</b></a>&nbsp; "},
      {false, "nic.doc,a.jpg", false, "nic.doc,a.jpg"},
      {false, "", false, ""},
      {false, "a<b & \"c\"", false, "a&lt;b &amp; &quot;c&quot;"},
      {false, "../Obce/a.jpg", false, "../Obce/a.jpg"},
      {false, "B1", true, "B1"},  // sign pictures only in the traffic-sign inventory
      {true, "B1", true,
       "<a href=\"foto;B1.gif;1;Zákaz vjezdu\"><img src=\"" + iconDir_ +
           "B1.gif\" border=\"0\" alt=\"B1\" height=\"30\"></a>"},
      {true, "B1", false,
       "<a href=\"foto;B1.gif;1;\"><img src=\"" + iconDir_ +
           "B1.gif\" border=\"0\" alt=\"B1\" height=\"30\"></a>"},
      {true, "C5", false, "C5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.markup,
              RenderValue(c.sign ? signs : env_, d, c.value, c.withDataset ? &znacky : nullptr))
        << c.value;
  }
}

// An empty sub-table still writes its heading, header row and closing tag. Its parameter section
// is written too, looking for object 0.
TEST_F(DetailPageTest, SubTableWithoutRowsKeepsItsSections) {
  BuildObce();
  WriteDetail(kObceBindings, 3);  // object 3 has no signs and no lamps
  const std::string page = PageText();
  const std::string lampy =
      "<table width=\"100%\" cellspacing=\"0\"><tr><td class=\"title1\" width=\"5%\">&nbsp;</td>"
      "<td class=\"title1\">Osvětlení</td></tr></table>\r\n"
      "<table width=\"100%\" border=\"0\" cellspacing=\"2\" cellpadding=\"2\">\r\n"
      "<tr class=\"head\"><td>CISLO</td><td>VYKON</td><td></td></tr>\r\n"
      "</table>\r\n";
  EXPECT_NE(page.find(lampy), std::string::npos);
  const std::string parameters =
      "<tr class=\"head\"><td>CISLO</td><td>PARAM</td><td>HODNOTA</td><td></td></tr>\r\n"
      "</table>\r\n";
  EXPECT_NE(page.find(parameters), std::string::npos);
  // The Znacky section had ECO and no rows: the numbers are cleared.
  EXPECT_TRUE(eco_.empty());
  // Object 3's ECO is null: its own map link carries no number.
  EXPECT_NE(page.find("&nbsp;<a href=\"mapa;\" title=\"zobrazit v mapě\"><b><img"),
            std::string::npos);
}

// Blanking every other title leaves no sub-tables. The page then goes straight from the actions
// table to the closing frame, with no title1 heading.
TEST_F(DetailPageTest, WithoutSubTablesThePageEndsAfterTheActions) {
  BuildObce();
  con_.Execute("update [_Tables] set [Title]='' where [Table]<>'Objekty'");
  WriteDetail(kObceBindings, 1);
  const std::string page = PageText();
  const std::string end = "<tr><td>&nbsp;</td></tr></table>\r\n<table width=\"100%\" "
                          "cellspacing=\"0\">\r\n<tr><td class=\"lineEnd\">";
  EXPECT_NE(page.find(end), std::string::npos);
  EXPECT_EQ(page.find("class=\"title1\""), std::string::npos);
}

// The catalogue entry now points at a table without ID. Its one row makes the section ask for ID
// and throw, and the desk cursor is expected back at default afterwards.
TEST_F(DetailPageTest, SubTableWithoutIdStopsThePage) {
  BuildObce();
  Table("Bez", {{"OBJ_ID", "LONG"}, {"X", "TEXT(5)"}});
  con_.Execute("insert into [Bez] ([OBJ_ID],[X]) values (1,'x');"
               "update [_Tables] set [Table]='Bez' where [Table]='Lampy'");
  EXPECT_THROW(WriteDetail(kObceBindings, 1), data::DataError);
  EXPECT_EQ(desk::Cursor::Default, desk_.GetCursor());
}

}  // namespace
}  // namespace evidor
