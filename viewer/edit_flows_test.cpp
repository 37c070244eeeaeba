// The edit flows where a save can be refused or must not change what the user did not
// touch: new codes of a code list, map numbers that a record already carries, values
// posted back unchanged, and a map pick of a sub-table row's number.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "viewer/evidor_dlg.h"
#include "viewer/viewer_test_support.h"

namespace evidor {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::ViewerTest;

class EditFlowTest : public ViewerTest {
 protected:
  std::string Run(int eco = 0) { return dlg_.Run(dbPath_, "", eco, nullptr); }
  void CloseDetail() {
    OnPage([](desk::Form& f, const std::string& page) {
      EXPECT_THAT(page, HasSubstr("PODROBNÝ VÝPIS"));
      f.CloseBox();
    });
  }
  TEvidorDlg dlg_;
};

TEST_F(EditFlowTest, NewCodeWithATypedKeyAndAFailedSaveKeepsTheFormOpen) {
  BuildObce();
  // A code list whose key the database neither numbers nor leaves empty.
  con_.Execute("drop table [CisDruh]");
  Table("CisDruh", {{"KOD", "LONG NOT NULL"}, {"DRUH", "TEXT(50)"}});
  con_.Execute("insert into [CisDruh] values (1,'Sloup');insert into [CisDruh] values (2,'Lávka')");
  con_.Execute("update [_Tables] set [Ciselniky]='KOD_DRUH,CisDruh,KOD,DRUH' "
               "where [Table]='Objekty'");
  Release();
  Click("edit;1");
  Click("edit;CisDruh;[KOD]=-1");
  // Without the key the database refuses the row: the form stays, nothing is lost.
  Submit(Form({Input("id1", "Lampa")}), [](const std::string& page) {
    EXPECT_THAT(page, HasSubstr("Vložení"));
    EXPECT_THAT(page, HasSubstr("name=\"id0\" value=\"\" style=\"width:30%\" >"));
  });
  Submit(Form({Input("id0", "3"), Input("id1", "Lampa")}), [](const std::string& page) {
    EXPECT_THAT(page, HasSubstr("Vložení"));
  });
  // The object's form again, offering the new code.
  Submit(Form({Input("id3", "Lipová alej")}), [](const std::string& page) {
    EXPECT_THAT(page, HasSubstr("<OPTION VALUE=\"3\">Lampa</OPTION>"));
  });
  CloseDetail();
  Run();
  ASSERT_EQ(errors_.size(), 1U);
  EXPECT_THAT(errors_[0], HasSubstr("KOD"));
  EXPECT_EQ(Query("select KOD,DRUH from CisDruh order by KOD"), "1|Sloup;2|Lávka;3|Lampa;");
  EXPECT_EQ(Query("select NAZEV from Objekty where ID=1"), "Lipová alej;");
}

TEST_F(EditFlowTest, AnAutoNumberedCodeKeyStaysReadOnlyAndNumbersTheNewCode) {
  BuildObce();
  con_.Execute("drop table [CisDruh]");
  Table("CisDruh", {{"KOD", "COUNTER"}, {"DRUH", "TEXT(50)"}});
  con_.Execute("insert into [CisDruh] ([KOD],[DRUH]) values (1,'Sloup')");
  con_.Execute("update [_Tables] set [Ciselniky]='KOD_DRUH,CisDruh,KOD,DRUH' "
               "where [Table]='Objekty'");
  Release();
  Click("edit;1");
  Click("edit;CisDruh;[KOD]=-1");
  Submit(Form({Input("id1", "Lampa")}), [](const std::string& page) {
    EXPECT_THAT(page, HasSubstr("name=\"id0\" value=\"\" style=\"width:30%\" READONLY DISABLED>"));
  });
  Submit(Form({}));
  CloseDetail();
  Run();
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(Query("select KOD,DRUH from CisDruh order by KOD"), "1|Sloup;2|Lampa;");
}

TEST_F(EditFlowTest, ANumberThatARecordCarriesIsNeitherOfferedNorTaken) {
  BuildObce();  // objects with ECO 101 and 102
  Release();
  // Started from map object 101, which has its record: a new record does not get 101.
  Click("record;", [](const std::string& page) { EXPECT_THAT(page, HasSubstr("Lipová")); });
  Click("edit;", [](const std::string& page) { EXPECT_THAT(page, HasSubstr("SEZNAM")); });
  fdesk_.Answer(desk::mrYes);  // insert without a number?
  // Typing another record's number is refused with a message; the form stays.
  Submit(Form({Input("id1", "102"), Input("id3", "Nová")}), [](const std::string& page) {
    EXPECT_THAT(page, HasSubstr("Vložení"));
    EXPECT_THAT(page, HasSubstr("name=\"id1\" value=\"\" style=\"width:30%\" >"));
  });
  Submit(Form({Input("id1", "555"), Input("id3", "Nová")}));
  CloseDetail();
  Run(101);
  EXPECT_THAT(MessageTexts(), ElementsAre(kAskInsertWithoutEco));
  ASSERT_EQ(errors_.size(), 1U);
  EXPECT_EQ(errors_[0], FormatText(kEcoTaken, "102"));
  EXPECT_EQ(Query("select count(*) from Objekty where ECO=101"), "1;");
  EXPECT_EQ(Query("select count(*) from Objekty where ECO=102"), "1;");
  EXPECT_EQ(Query("select NAZEV from Objekty where ECO=555"), "Nová;");
}

TEST_F(EditFlowTest, AFreeNumberIsStillFilledInAndAnEditKeepsItsOwnNumber) {
  BuildObce();
  Release();
  Submit(Form({Input("id3", "Z mapy")}),
         [](const std::string& page) { EXPECT_THAT(page, HasSubstr("value=\"777\"")); });
  // Saving a record that keeps its own number is no duplicate.
  Click("edit;Objekty;ID=2");
  Submit(Form({Input("id3", "Na Výsluní 2")}));
  CloseDetail();
  Run(777);
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(Query("select NAZEV from Objekty where ECO=777"), "Z mapy;");
  EXPECT_EQ(Query("select NAZEV,ECO from Objekty where ID=2"), "Na Výsluní 2|102;");
}

TEST_F(EditFlowTest, AValuePostedBackUnchangedStaysAsStored) {
  BuildObce();
  con_.Execute("update [Objekty] set [DELKA]=13.655000000000001 where ID=1");
  Release();
  Click("edit;1");
  // The form shows 15 digits; posting that text back must not round the stored value.
  Submit(Form({Input("id3", "Lipová 2"), Input("id4", "13,655")}),
         [](const std::string& page) { EXPECT_THAT(page, HasSubstr("value=\"13,655\"")); });
  CloseDetail();
  Run();
  EXPECT_EQ(Query("select NAZEV from Objekty where ID=1 and DELKA=13.655000000000001"),
            "Lipová 2;");
}

TEST_F(EditFlowTest, APickedNumberOfASubTableRowShowsItsObject) {
  BuildObce();  // the sign of object 1 carries 201
  Release();
  OnPage([](desk::Form& f, const std::string& page) {
    EXPECT_THAT(page, HasSubstr("PODROBNÝ VÝPIS"));
    EXPECT_THAT(page, HasSubstr("Lipová"));
    EXPECT_THAT(page, HasSubstr("<tr class=\"lineobj\">"));
    EXPECT_THAT(page, Not(HasSubstr("Vložení")));
    f.CloseBox();
  });
  EXPECT_EQ(Run(201), "");
  EXPECT_EQ(Query("select count(*) from Objekty"), "3;");
}

}  // namespace
}  // namespace evidor
