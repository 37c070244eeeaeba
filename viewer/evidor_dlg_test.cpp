// The controller and its flows on real inventories, with the user played by the
// scripted desk; the flows on "Plain" run on an inventory file and on a server alike.
#include "viewer/evidor_dlg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "viewer/engine_test_support.h"
#include "viewer/viewer_test_support.h"

namespace evidor {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::ViewerTest;

// Holds the helpers both suites share, over either the plain viewer fixture or the
// engine-parameterised one; each test gets a new controller in dlg_, which is kept across every
// Run of that test.
template <class Base>
class ControllerFixture : public Base {
 protected:
  // Runs with no host, so SignSort gives false. The result is Run's: the next database link, or
  // empty when the user left.
  std::string RunPlain(const std::string& condition = "", int eco = 0) {
    return dlg_.Run(this->dbPath_, condition, eco, nullptr);
  }
  // Records the object list's statement when the next page is on screen, then clicks.
  void ClickNoting(const std::string& href, std::vector<std::string>& statements) {
    // The statement is read while the page is on screen and before the click. It is the statement
    // that built this list, not the one the click will set.
    this->OnPage([this, &statements, href](desk::Form& f, const std::string&) {
      statements.push_back(dlg_.Table1.CommandText());
      Base::Browser(f).ClickLink(href);
    });
  }
  // Kept across the Run calls of a test, so fields such as PendingEco carry over from one run to
  // the next.
  TEvidorDlg dlg_;
};
using ControllerTest = ControllerFixture<ViewerTest>;
using ControllerOnEngineTest = ControllerFixture<testing::EngineViewerTest>;

// Every TEST_P of the controller runs twice, on an inventory file and on a server, with each case
// named by EngineName.
INSTANTIATE_TEST_SUITE_P(Engines, ControllerOnEngineTest,
                         ::testing::Values(data::testing::Engine::File,
                                           data::testing::Engine::Server),
                         data::testing::EngineName);

// The start condition goes into the where clause. Sorting by NAZEV puts that column in front of
// A.ID, and A.ID stays as the tie-breaker, as the two expected statements show.
TEST_P(ControllerOnEngineTest, StartConditionThenSortGiveExactStatements) {
  BuildPlain();
  Release();
  std::vector<std::string> statements;
  ClickNoting("sort;NAZEV", statements);
  OnPage([&](desk::Form& f, const std::string& page) {
    statements.push_back(dlg_.Table1.CommandText());
    // Only the objects of kind 1, in name order.
    EXPECT_LT(page.find("Dubová"), page.find("Lipová"));
    EXPECT_THAT(page, Not(HasSubstr("Lipnice")));
    f.CloseBox();
  });
  EXPECT_EQ(RunPlain("DRUH=1"), "");
  EXPECT_THAT(statements,
              ElementsAre("select * from [Objekty] A where DRUH=1 order by A.ID",
                          "select * from [Objekty] A where DRUH=1 order by [NAZEV], A.ID"));
  // Every scripted step was used: no click or answer was left waiting when Run returned.
  EXPECT_TRUE(fdesk_.ScriptDone());
}

// The same search is run twice. rb2 unchecked gives "and", checked gives "or", because
// SubmitValues reads only the checked flag of "rb2".
TEST_P(ControllerOnEngineTest, SearchInTheObjectsWithAndAndWithOr) {
  BuildPlain();
  Release();
  std::vector<std::string> statements;
  for (bool any : {false, true}) {
    Click("find;");
    desk::PageElement rb2 = Input("rb", "on", "radio");
    rb2.id = "rb2";
    rb2.checked = any;
    // id1 is NAZEV and id2 is POCET. Only id2 has an operator element (ir2), and the text value
    // becomes a prefix "like" in the statement.
    Submit(Form({Input("id1", "Lip"), Input("id2", "3"), Input("ir2", ">=", "select-one"), rb2},
                "Vyhledat"),
           [](const std::string& page) { EXPECT_THAT(page, HasSubstr("Vyhledání")); });
    OnPage([this, &statements, any](desk::Form&, const std::string& page) {
      statements.push_back(dlg_.Table1.CommandText());
      // "and": Lipová only (Lipnice has 2); "or": every object.
      EXPECT_THAT(page, HasSubstr("Lipová"));
      // With counts Lipová 5, Lipnice 2 and Dubová 7, "and" keeps only Lipová. "or" also takes
      // Lipnice (by name) and Dubová (7>=3).
      EXPECT_EQ(page.find("Dubová") != std::string::npos, any);
    });
  }
  ClosePage();
  EXPECT_EQ(RunPlain(), "");
  EXPECT_THAT(statements,
              ElementsAre("select * from [Objekty] A where ([NAZEV] like 'Lip%' and "
                          "[POCET]>=3) order by A.ID",
                          "select * from [Objekty] A where ([NAZEV] like 'Lip%' or "
                          "[POCET]>=3) order by A.ID"));
}

// A sub-table search becomes an "exists" clause on OBJ_ID. A later object search is added before
// it with "and". The "0" button drops both conditions.
TEST_P(ControllerOnEngineTest, SubTableSearchThenObjectSearchThenAllRecords) {
  BuildPlain();
  Release();
  std::vector<std::string> statements;
  auto note = [&] {
    OnPage([&](desk::Form&, const std::string&) {
      statements.push_back(dlg_.Table1.CommandText());
    });
  };
  Click("find;Znacky");
  Submit(Form({Input("id2", "B")}, "Vyhledat"));
  note();
  Click("find;");
  Submit(Form({Input("id1", "Lip")}, "Vyhledat"));
  note();
  Click("find;");
  Submit(Form({Input("id1", "x")}, "0"));  // "Všechny záznamy"
  OnPage([&](desk::Form& f, const std::string& page) {
    statements.push_back(dlg_.Table1.CommandText());
    EXPECT_THAT(page, HasSubstr("Dubová"));
    f.CloseBox();
  });
  RunPlain();
  EXPECT_THAT(statements,
              ElementsAre("select * from [Objekty] A where exists (select OBJ_ID from "
                          "[Znacky] where OBJ_ID=A.ID and ([TYP] like 'B%')) order by A.ID",
                          "select * from [Objekty] A where ([NAZEV] like 'Lip%') and exists "
                          "(select OBJ_ID from [Znacky] where OBJ_ID=A.ID and ([TYP] like "
                          "'B%')) order by A.ID",
                          "select * from [Objekty] A order by A.ID"));
}

// id2 has no ir2 element, so WriteFormValues gives it "=". The value 7 then matches only Dubová.
TEST_P(ControllerOnEngineTest, LettersInANumberSearchFieldKeepTheFormOpen) {
  BuildPlain();
  Release();
  Click("find;");
  Submit(Form({Input("id2", "tři")}, "Vyhledat"));
  // Still the search form: the user corrects the value.
  Submit(Form({Input("id2", "7")}, "Vyhledat"),
         [](const std::string& page) { EXPECT_THAT(page, HasSubstr("Vyhledání")); });
  OnPage([&](desk::Form& f, const std::string& page) {
    EXPECT_THAT(page, HasSubstr("Dubová"));
    EXPECT_THAT(page, Not(HasSubstr("Lipová")));
    f.CloseBox();
  });
  RunPlain();
  // Only the rejected "tři" is reported; the corrected search adds no error.
  ASSERT_EQ(errors_.size(), 1U);
}

TEST_P(ControllerOnEngineTest, ClosingTheSearchFormEndsTheViewer) {
  BuildPlain();
  Release();
  Click("find;");
  ClosePage();
  EXPECT_EQ(RunPlain(), "");
  // Two pages: the list and the search form. Once the form is closed, no list comes back.
  EXPECT_EQ(PagesShown(), 2);
}

// The link carries the table, the condition and a further field. The same delete link is offered
// again on the detail page shown after the first "No".
TEST_P(ControllerOnEngineTest, DeleteAnsweredYesAndNo) {
  BuildPlain();
  Release();
  // No: the detail of the current object again, nothing deleted.
  Click("record;2");
  Click("delete;Objekty;ID=2;0");
  fdesk_.Answer(desk::mrNo);
  OnPage([&](desk::Form& f, const std::string& page) {
    EXPECT_THAT(page, HasSubstr("PODROBNÝ VÝPIS"));
    EXPECT_THAT(page, HasSubstr("Lipnice"));
    Browser(f).ClickLink("delete;Objekty;ID=2;0");
  });
  fdesk_.Answer(desk::mrYes);
  OnPage([&](desk::Form& f, const std::string& page) {
    EXPECT_THAT(page, HasSubstr("SEZNAM"));
    EXPECT_THAT(page, Not(HasSubstr("Lipnice")));
    f.CloseBox();
  });
  RunPlain();
  // Only ID 2 (Lipnice) is gone. IDs 1 and 3 remain in order.
  EXPECT_EQ(Query("select NAZEV from Objekty order by ID"), "Lipová;Dubová;");
  EXPECT_THAT(MessageTexts(), ElementsAre(kAskDelete, kAskDelete));
}

// No Znacky row has ID 99. After "Yes" the information about the missing record is shown, and the
// detail page follows rather than an error.
TEST_P(ControllerOnEngineTest, DeleteOfARowThatIsGoneSaysSoAndGoesOn) {
  BuildPlain();
  Release();
  Click("record;1");
  Click("delete;Znacky;ID=99");
  fdesk_.Answer(desk::mrYes);
  fdesk_.PressEnter();  // the information
  OnPage([&](desk::Form& f, const std::string& page) {
    EXPECT_THAT(page, HasSubstr("PODROBNÝ VÝPIS"));
    f.CloseBox();
  });
  RunPlain();
  // The shown information ends with a period that the constant itself lacks.
  EXPECT_THAT(MessageTexts(), ElementsAre(kAskDelete, std::string(kDeletedRecordMissing) + "."));
}

TEST_P(ControllerOnEngineTest, EditSavesTypedValuesAndTheListShowsThem) {
  BuildPlain();
  Release();
  Click("edit;1");
  // Memo fields take the value through SetAsString whatever the element kind. Apostrophes and
  // markup must come back byte for byte.
  desk::PageElement memo = Input("id5", "řádek s 'apostrofem' a <b>značkou</b>", "textarea");
  // "ano" starts with 'a'. WriteFormValues upper-cases the first character, and 'A' or 'T' gives
  // true, so the stored flag is True.
  Submit(Form({Input("id1", "Lipová <nová>"), Input("id2", "12"), memo, Input("id6", "ano")}),
         [](const std::string& page) { EXPECT_THAT(page, HasSubstr("Editace")); });
  Click("record;", [](const std::string& page) {
    // Each Click callback checks the page the link is clicked on. Here the detail page escapes the
    // markup the database holds as typed.
    EXPECT_THAT(page, HasSubstr("Lipová &lt;nová&gt;"));
  });
  OnPage([](desk::Form& f, const std::string& page) {
    EXPECT_THAT(page, HasSubstr("Lipová &lt;nová&gt;"));
    f.CloseBox();
  });
  RunPlain();
  EXPECT_EQ(Query("select NAZEV,POCET,POZN,AKTIVNI from Objekty where ID=1"),
            "Lipová <nová>|12|řádek s 'apostrofem' a <b>značkou</b>|True;");
}

TEST_P(ControllerOnEngineTest, LettersInANumberFieldKeepTheFormOpenAndSaveNothing) {
  BuildPlain();
  Release();
  Click("edit;1");
  // "dvanáct" is not a number. The post is refused as a whole, so the valid name "Jiná" is not
  // stored either.
  Submit(Form({Input("id1", "Jiná"), Input("id2", "dvanáct")}));
  // A submit whose OK element is "0" is taken by NewWindow as the cancelled link, with nothing
  // written.
  Submit(Form({}, "0"));  // Storno
  OnPage([](desk::Form& f, const std::string& page) {
    EXPECT_THAT(page, HasSubstr("PODROBNÝ VÝPIS"));
    f.CloseBox();
  });
  RunPlain();
  ASSERT_EQ(errors_.size(), 1U);
  EXPECT_EQ(Query("select NAZEV,POCET from Objekty where ID=1"), "Lipová|5;");
}

TEST_P(ControllerOnEngineTest, AnEditCollidingWithAnotherChangeIsRefusedAndLosesNothing) {
  BuildPlain();
  Release();
  Click("edit;1");
  // A second connection changes POCET while the form is on screen. The submit that follows
  // conflicts with that change.
  OnPage([&](desk::Form& f, const std::string&) {
    data::Connection other;
    OpenInventory(other);
    other.Execute("update [Objekty] set [POCET]=99 where ID=1");
    other.Close();
    Browser(f).SubmitForm(Form({Input("id1", "Moje")}));
  });
  fdesk_.PressEnter();  // the error message
  OnPage([](desk::Form& f, const std::string& page) {
    EXPECT_THAT(page, HasSubstr("PODROBNÝ VÝPIS"));
    f.CloseBox();
  });
  RunPlain();
  // The other change (99) survives, and the name typed in the form is not stored.
  EXPECT_EQ(Query("select NAZEV,POCET from Objekty where ID=1"), "Lipová|99;");
}

TEST_P(ControllerOnEngineTest, NewSubTableRowCarriesTheObjectAndClosingTheFormEndsTheViewer) {
  BuildPlain();
  Release();
  Click("record;3");
  // ID=-1 asks for a new Znacky row. The detail page of object 3 (Dubová) is where the link is
  // clicked.
  Click("edit;Znacky;ID=-1", [](const std::string& page) {
    EXPECT_THAT(page, HasSubstr("Dubová"));
  });
  Submit(Form({Input("id2", "C3"), Input("id3", "2")}),
         [](const std::string& page) { EXPECT_THAT(page, HasSubstr("Vložení")); });
  Click("edit;Znacky;ID=2");
  ClosePage();
  EXPECT_EQ(RunPlain(), "");
  // The new row got OBJ_ID 3 from the record it was opened from, though the form did not send it.
  EXPECT_EQ(Query("select OBJ_ID,TYP from Znacky where TYP='C3'"), "3|C3;");
}

// In the Obce database a new record without a map number asks first. "No" goes back to the list,
// and only the second attempt, answered "Yes", inserts.
TEST_F(ControllerTest, InsertAsksAboutTheMissingEcoAndNoGoesBack) {
  BuildObce();
  Release();
  Click("edit;");
  fdesk_.Answer(desk::mrNo);
  Click("edit;", [](const std::string& page) { EXPECT_THAT(page, HasSubstr("SEZNAM")); });
  fdesk_.Answer(desk::mrYes);
  Submit(Form({Input("id3", "Nová ulice")}));
  OnPage([](desk::Form& f, const std::string& page) {
    EXPECT_THAT(page, HasSubstr("Nová ulice"));
    EXPECT_THAT(page, HasSubstr("PODROBNÝ VÝPIS"));
    f.CloseBox();
  });
  dlg_.Run(dbPath_, "", 0, nullptr);
  EXPECT_THAT(MessageTexts(), ElementsAre(kAskInsertWithoutEco, kAskInsertWithoutEco));
  // The next free ID is 4, and ECO stays null, shown as an empty value.
  EXPECT_EQ(Query("select ID,ECO from Objekty where NAZEV='Nová ulice'"), "4|;");
}

TEST_F(ControllerTest, EditingACodeListRowFromInsideAForm) {
  BuildObce();
  // Binds KOD_DRUH of Objekty to the code list CisDruh (key KOD, text DRUH), so the object form
  // offers an edit link for its row.
  con_.Execute("update [_Tables] set [Ciselniky]='KOD_DRUH,CisDruh,KOD,DRUH' "
               "where [Table]='Objekty'");
  Release();
  Click("edit;1");
  Click("edit;CisDruh;[KOD]=1", [](const std::string& page) {
    EXPECT_THAT(page, HasSubstr("edit;CisDruh;[KOD]=1"));
  });
  Submit(Form({Input("id1", "Sloupek")}), [](const std::string& page) {
    EXPECT_THAT(page, HasSubstr("POLOŽKY TABULKY Druhy"));
  });
  // The object's form again, with the code list as stored.
  Submit(Form({Input("id3", "Lipová alej")}), [](const std::string& page) {
    // Back in the object form after the code-list edit, the new text "Sloupek" is already shown.
    EXPECT_THAT(page, HasSubstr("Sloupek"));
  });
  OnPage([](desk::Form& f, const std::string&) { f.CloseBox(); });
  dlg_.Run(dbPath_, "", 0, nullptr);
  EXPECT_EQ(Query("select DRUH from CisDruh where KOD=1"), "Sloupek;");
  EXPECT_EQ(Query("select NAZEV from Objekty where ID=1"), "Lipová alej;");
}

// A picked number that a record carries opens that record's detail at once. An unknown number
// opens the insert form with the number filled in.
TEST_F(ControllerTest, MapPickWithEcoShowsTheRecordOrOffersANewOne) {
  BuildObce();
  Release();
  OnPage([](desk::Form& f, const std::string& page) {
    EXPECT_THAT(page, HasSubstr("Na Výsluní"));
    EXPECT_THAT(page, HasSubstr("PODROBNÝ VÝPIS"));
    f.CloseBox();
  });
  EXPECT_EQ(dlg_.Run(dbPath_, "", 102, nullptr), "");
  // No record carries 555: the insert form with the number filled in.
  Submit(Form({Input("id3", "Z mapy")}),
         [](const std::string& page) { EXPECT_THAT(page, HasSubstr("value=\"555\"")); });
  OnPage([](desk::Form& f, const std::string& page) {
    EXPECT_THAT(page, HasSubstr("Z mapy"));
    f.CloseBox();
  });
  // The script for this second run was queued above, before the run that uses it. PendingEco must
  // be back to 0 once the insert is done.
  EXPECT_EQ(dlg_.Run(dbPath_, "", 555, nullptr), "");
  EXPECT_EQ(Query("select NAZEV from Objekty where ECO=555"), "Z mapy;");
  EXPECT_EQ(dlg_.PendingEco, 0);
}

// Number 700 is tied in Useky to objects 77 and 78, which do not exist. Number 800 is tied to
// object 2.
TEST_P(ControllerOnEngineTest, MapPickThroughUsekyDeletesStaleLinksAndTiesTheChosenRecord) {
  BuildPlain(/*withUseky=*/true);
  con_.Execute(
      "insert into [Useky] ([OBJ_ID],[ECO]) values (77,700);"
      "insert into [Useky] ([OBJ_ID],[ECO]) values (78,700);"
      "insert into [Useky] ([OBJ_ID],[ECO]) values (2,800)");
  Release();
  fdesk_.PressEnter();  // "Objekt nenalezen. …"
  Click("record;3", [](const std::string& page) { EXPECT_THAT(page, HasSubstr("SEZNAM")); });
  Submit(Form({}), [](const std::string& page) {
    EXPECT_THAT(page, HasSubstr("value=\"700\""));
  });
  OnPage([](desk::Form& f, const std::string& page) {
    EXPECT_THAT(page, HasSubstr("Dubová"));
    f.CloseBox();
  });
  EXPECT_EQ(RunPlain("", 700), "");
  // The links to missing objects are deleted, and one row ties 700 to the chosen object 3. The 800
  // row is untouched.
  EXPECT_EQ(Query("select OBJ_ID,ECO from Useky order by ID"), "2|800;3|700;");
  EXPECT_THAT(MessageTexts(), ElementsAre(std::string(kObjectNotFoundPick) + "."));
  // A number whose segment exists opens its record at once.
  OnPage([](desk::Form& f, const std::string& page) {
    EXPECT_THAT(page, HasSubstr("Lipnice"));
    f.CloseBox();
  });
  EXPECT_EQ(RunPlain("", 800), "");
}

// After the "not found" message the user searches instead of picking a record. The run ends, and
// no Useky row is written.
TEST_P(ControllerOnEngineTest, MapPickEndsWhenTheUserPicksSomethingElse) {
  BuildPlain(true);
  Release();
  fdesk_.PressEnter();
  Click("find;");
  EXPECT_EQ(RunPlain("", 700), "");
  EXPECT_EQ(Query("select count(*) from Useky"), "0;");
}

TEST_P(ControllerOnEngineTest, LinksThatEndTheRunAndTheDatabaseLink) {
  BuildPlain();
  Release();
  // Each of these ends the run: a capitalised verb, a non-numeric ID, an unknown verb, an empty
  // link, and an ID with trailing text.
  for (const char* link : {"Record;1", "record;abc", "nothing", "", "record;1 or 1=1"}) {
    Click(link);
    EXPECT_EQ(RunPlain(), "") << link;
    EXPECT_TRUE(fdesk_.ScriptDone()) << link;
  }
  // The rest of an "evd" link after "evd;" comes back as it is, a trailing ";" included.
  Click("evd;Znacky;");
  EXPECT_EQ(RunPlain(), "Znacky;");
  Click("evd;Obce;DRUH=1");
  EXPECT_EQ(RunPlain(), "Obce;DRUH=1");
}

TEST_F(ControllerTest, DocumentsOpenThroughTheShellAndStayInTheirFolder) {
  BuildObce();
  Release();
  Click("doc;zprava.doc");
  EXPECT_EQ(dlg_.Run(dbPath_, "", 0, nullptr), "");
  EXPECT_THAT(shell_.opened(), ElementsAre(docDir_ + "zprava.doc"));
  // A name that climbs out of the documents folder makes Run throw Error after one message.
  // Nothing is opened.
  Click("doc;../Obce.mdb");
  fdesk_.PressEnter();
  EXPECT_THROW(dlg_.Run(dbPath_, "", 0, nullptr), Error);
  // A missing document is reported, and the detail page is shown again.
  Click("doc;chybi.pdf");
  fdesk_.PressEnter();
  // Not opened: the record stays on screen.
  OnPage([](desk::Form& f, const std::string& page) {
    EXPECT_THAT(page, HasSubstr("PODROBNÝ VÝPIS"));
    f.CloseBox();
  });
  EXPECT_EQ(dlg_.Run(dbPath_, "", 0, nullptr), "");
  EXPECT_EQ(shell_.opened().size(), 1U);
  // A path far longer than any fixed buffer is handled like any other.
  const std::string longName(300, 'd');
  // Only the first 200 characters are used. The file is written so that the shell has something to
  // open.
  testing::WriteBytes(docDir_ + longName.substr(0, 200) + ".pdf", "%PDF");
  Click("doc;" + longName.substr(0, 200) + ".pdf");
  dlg_.Run(dbPath_, "", 0, nullptr);
  EXPECT_EQ(shell_.opened().size(), 2U);
}

TEST_F(ControllerTest, UnopenableDatabaseIsReported) {
  fdesk_.PressEnter();
  // The text is kCannotOpenFile with the path put in, plus a final period, and Run returns empty.
  EXPECT_EQ(dlg_.Run(root_ + "/Chybi.mdb", "", 0, nullptr), "");
  EXPECT_THAT(MessageTexts(), ElementsAre("Nelze otevřít soubor " + root_ + "/Chybi.mdb."));
}

TEST_F(ControllerTest, JetInventoryIsReportedWithTheImportCommand) {
  const std::string jet = root_ + "/Stara.mdb";
  // A small file whose start matches a Jet database, padded with zero bytes. It must be reported
  // with the import command, not opened.
  testing::WriteBytes(jet, std::string("\x00\x01\x00\x00Standard Jet DB\x00", 20) +
                               std::string(2000, '\0'));
  fdesk_.PressEnter();
  EXPECT_EQ(dlg_.Run(jet, "", 0, nullptr), "");
  EXPECT_THAT(MessageTexts(), ElementsAre(HasSubstr("evidor import \"" + jet + "\"")));
}

TEST_P(ControllerOnEngineTest, SummaryOfTheObjectsAndOfASubTable) {
  BuildPlain();
  Release();
  Click("suma;");
  // Item 0 is POCET. Checking it adds it to the count, which is already checked.
  fdesk_.ClickItemCheck("FieldListBox", 0, "FieldsDialog");  // POCET
  fdesk_.ClickButton("OKBtn", "FieldsDialog");
  Submit(Form({}, "Návrat"), [](const std::string& page) {
    EXPECT_THAT(page, HasSubstr("SUMARIZACE MAJETEK"));
    EXPECT_THAT(page, HasSubstr("<td>POCET</td><td>Celkový počet</td>"));
    // POCET adds to 5+2+7=14 over 3 objects.
    EXPECT_THAT(page, HasSubstr("<td>14</td><td>3</td>"));
  });
  // An empty sub-table search, then the sub-table's sums.
  Click("find;Znacky");
  Submit(Form({}, "Vyhledat"));
  Click("suma;Znacky");
  fdesk_.ClickButton("OKBtn", "FieldsDialog");
  // After an empty sub-table search only the count is checked. The header row therefore ends right
  // after "Celkový počet".
  Submit(Form({}, "Návrat"), [](const std::string& page) {
    EXPECT_THAT(page, HasSubstr("<td>Celkový počet</td></tr><tr>"));
  });
  // Cancelling the column choice returns to the list.
  Click("suma;");
  fdesk_.ClickButton("CancelBtn", "FieldsDialog");
  OnPage([](desk::Form& f, const std::string& page) {
    EXPECT_THAT(page, HasSubstr("SEZNAM"));
    f.CloseBox();
  });
  RunPlain();
  EXPECT_TRUE(errors_.empty());
  // The column dialog lists the summable user columns and the count, checked.
  const auto& fields = fdesk_.shown()[1].at_show;
  ASSERT_EQ(fields.name, "FieldsDialog");
  const auto* list = fields.Find("FieldListBox");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->items.size(), 3U);
  EXPECT_EQ(list->items[0].text, "POCET");
  EXPECT_EQ(list->items[1].text, "DRUH");
  EXPECT_EQ(list->items[2].text, "Celkový počet");
  EXPECT_TRUE(list->items[2].checked);
  EXPECT_FALSE(list->items[0].checked);
}

TEST_F(ControllerTest, PhotoAndPicturePages) {
  BuildObce();
  Release();
  // The photo link clicked on the list opens the photos of record 1, taken from the documents
  // folder.
  Click("foto;1", [](const std::string& page) { EXPECT_THAT(page, HasSubstr("SEZNAM")); });
  Click("record;1", [this](const std::string& page) {
    EXPECT_THAT(page, HasSubstr("FOTOGRAFIE"));
    EXPECT_THAT(page, HasSubstr(docDir_ + "a.jpg"));
    EXPECT_THAT(page, HasSubstr(docDir_ + "b.jpg"));
  });
  // The caption keeps its comma, and the picture page shows it whole.
  Click("foto;b.jpg;0;Popis, s čárkou", [](const std::string& page) {
    EXPECT_THAT(page, HasSubstr("SEZNAM"));
  });
  OnPage([this](desk::Form& f, const std::string& page) {
    EXPECT_THAT(page, HasSubstr("OBRÁZEK"));
    EXPECT_THAT(page, HasSubstr(docDir_ + "b.jpg"));
    EXPECT_THAT(page, HasSubstr("Popis, s čárkou"));
    f.CloseBox();
  });
  dlg_.Run(dbPath_, "", 0, nullptr);
  // A picture path that climbs out of the folder makes Run throw Error.
  Click("foto;../../x.jpg;0;");
  EXPECT_THROW(dlg_.Run(dbPath_, "", 0, nullptr), Error);
}

}  // namespace
}  // namespace evidor
