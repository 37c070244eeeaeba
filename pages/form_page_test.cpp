/*
 * Tests the form page against stored expected pages and against substrings of the written page, on
 * a connection that PageTest sets up before BuildSigns runs. Each fixture test opens record_ on
 * one existing row or on a blank appended row, and passes the unopened codeList_ to WriteFormPage.
 * It then inspects the page and the states the two datasets are left in. Table-driven cases cover
 * the binding strings of WriteCodeListSelect, read-only column names and the escapes of
 * JsStringText. One test expects a missing code-list table to throw DataError and leave the cursor
 * at Default.
 */
#include "pages/form_page.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "db/sql_build.h"
#include "pages/page_test_support.h"
#include "platform/error.h"

namespace evidor {
namespace {

using testing::PageTest;
using testing::SamePage;
using testing::Slashed;

class FormPageTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    BuildSigns();
    record_ = std::make_unique<data::Dataset>(&con_);
    codeList_ = std::make_unique<data::Dataset>(&con_);
  }

  // The default binding ties KOD_DRUH to CisDruh with "Značka" as fifth entry, which makes it a
  // sign binding with a preview. Column 3 gets attachment links, and editMode and searchMode are
  // always set as opposites.
  FormPageOptions Options(bool edit, bool signSort = false) const {
    FormPageOptions o;
    o.headingWord = edit ? "Editace" : "Vyhledání";
    o.name = "Značky na sloupech";
    o.ciselniky = "KOD_DRUH,CisDruh,KOD,Popis,Značka";
    o.fileItems = "3";
    o.editMode = edit;
    o.searchMode = !edit;
    o.signSort = signSort;
    return o;
  }

  void OpenRecord(const std::string& table, const std::string& condition) {
    record_->SetCommandText(RecordSelect(table, condition));
    record_->Open();
  }
  // Append leaves the dataset in insert state with every field null, which the search form and the
  // new-row cases need.
  void OpenBlank(const std::string& table) {
    record_->SetCommandText(TableSelect(table));
    record_->Open();
    record_->Append();
  }

  std::unique_ptr<data::Dataset> record_, codeList_;
};

TEST_F(FormPageTest, EditFormOfTheExampleRecord) {
  OpenRecord("Znacky", "ID=1");
  WriteFormPage(*record_, *codeList_, pageFile_, Options(true), env_);
  EXPECT_TRUE(SamePage(Expected("form_edit.htm"), Page()));
  // The code list stays open on its selection; the record is untouched.
  EXPECT_TRUE(codeList_->Active());
  EXPECT_EQ(data::dsBrowse, record_->State());
}

TEST_F(FormPageTest, SearchFormOfTheExampleTable) {
  OpenBlank("Znacky");
  WriteFormPage(*record_, *codeList_, pageFile_, Options(false, true), env_);
  EXPECT_TRUE(SamePage(Expected("form_search.htm"), Page()));
  // The appended blank row is left in insert state by the search form too.
  EXPECT_EQ(data::dsInsert, record_->State());
}

TEST_F(FormPageTest, ListedInputsGiveTheSamePage) {
  OpenRecord("Znacky", "ID=1");
  WriteFormPage(*record_, *codeList_, pageFile_, "Editace", "Značky na sloupech",
                "KOD_DRUH,CisDruh,KOD,Popis,Značka", "3", true, false, false, env_);
  EXPECT_TRUE(SamePage(Expected("form_edit.htm"), Page()));
}

TEST_F(FormPageTest, NullCodeHasNoSelectionAndNoEditLink) {
  // With a null code, no option matches, so nothing is SELECTED and the edit link is omitted. The
  // insert link is still written with '-1' quoted for the text key, and the preview falls back to
  // e11.
  con_.Execute("update [Znacky] set [KOD_DRUH]=NULL where [ID]=1");
  OpenRecord("Znacky", "ID=1");
  WriteFormPage(*record_, *codeList_, pageFile_, Options(true), env_);
  const std::string page = PageText();
  EXPECT_EQ(page.find("SELECTED"), std::string::npos);
  EXPECT_EQ(page.find("upravit záznam v číselníku"), std::string::npos);
  EXPECT_NE(page.find("</SELECT>&nbsp;<a href=\"edit;CisDruh;[KOD]='-1'\" title=\"vložit "
                      "záznam do číselníku\">"),
            std::string::npos);
  EXPECT_NE(page.find("<img id=znacka src=\"" + iconDir_ + "e11.gif\" border=\"0\">"),
            std::string::npos);
}

// A binding is "column,table,key,display" with an optional fifth entry, and bindings are separated
// by ";". The column matches regardless of case ("kod_typ"). In search mode an empty option leads
// and no code is selected.
TEST_F(FormPageTest, CodeListSelections) {
  Table("Obj", {{"ID", "COUNTER"}, {"KOD_TYP", "LONG"}, {"KOD_DRUH", "TEXT(10)"}});
  const struct {
    std::string ciselniky;
    std::string column;
    std::string value;
    bool edit;
    bool signSort;
    bool found;
    std::string key, display, sign;
    data::FieldType keyType;
    std::string box;
  } cases[] = {
      {"KOD_TYP,CisTyp,KOD,TYP", "kod_typ", "2", true, false, true, "KOD", "TYP", "",
       data::ftInteger,
       "<SELECT name=\"id1\" style=\"width:60%\"><OPTION VALUE=\"1\">svislé</OPTION>"
       "<OPTION VALUE=\"2\" SELECTED>vodorovné</OPTION></SELECT>"},
      {"KOD_TYP,CisTyp,KOD,TYP", "KOD_TYP", "2", false, false, true, "KOD", "TYP", "",
       data::ftInteger,
       "<SELECT name=\"id1\" style=\"width:60%\"><OPTION VALUE=\"\" SELECTED></OPTION>"
       "<OPTION VALUE=\"1\">svislé</OPTION><OPTION VALUE=\"2\">vodorovné</OPTION></SELECT>"},
      // Further columns follow the text; the selected key ignores letter case.
      {"KOD_DRUH,CisDruh,KOD,Značka,Popis", "KOD_DRUH", "a1A", true, false, true, "KOD",
       "Značka", "", data::ftString,
       "<SELECT name=\"id1\" style=\"width:60%\"><OPTION VALUE=\"A1a\" SELECTED>A1a; "
       "Zatáčka vpravo</OPTION><OPTION VALUE=\"B1\">B1; Dej přednost</OPTION></SELECT>"},
      {"X,Y,Z,W;KOD_TYP,CisTyp,KOD,TYP", "KOD_TYP", "", true, false, true, "KOD", "TYP", "",
       data::ftInteger,
       "<SELECT name=\"id1\" style=\"width:60%\"><OPTION VALUE=\"1\">svislé</OPTION>"
       "<OPTION VALUE=\"2\">vodorovné</OPTION></SELECT>"},
      // An empty entry ends the bindings; an empty key or text is no binding.
      {";KOD_TYP,CisTyp,KOD,TYP", "KOD_TYP", "", true, false, false, "", "", "",
       data::ftUnknown, ""},
      {"KOD_TYP,CisTyp,,TYP", "KOD_TYP", "", true, false, false, "", "", "", data::ftUnknown,
       ""},
      {"KOD_TYP,CisTyp,KOD,TYP", "NAZEV", "", true, false, false, "", "", "", data::ftUnknown,
       ""},
  };
  for (const auto& c : cases) {
    FormPageOptions o = Options(c.edit, c.signSort);
    o.ciselniky = c.ciselniky;
    // n is 1 in every case, so each box is named "id1".
    CodeListSelection s = WriteCodeListSelect(*codeList_, o, 1, c.column, c.value);
    EXPECT_EQ(c.found, s.found) << c.ciselniky;
    EXPECT_EQ(c.key, s.keyColumn) << c.ciselniky;
    EXPECT_EQ(c.display, s.displayColumn) << c.ciselniky;
    EXPECT_EQ(c.sign, s.signWord) << c.ciselniky;
    // keyType is compared only when a binding was found.
    if (c.found) {
      EXPECT_EQ(c.keyType, s.keyType) << c.ciselniky;
    }
    EXPECT_EQ(c.box, s.box) << c.ciselniky;
  }
}

TEST_F(FormPageTest, NumericKeyGivesUnquotedNewCodeLink) {
  Table("Obj", {{"ID", "COUNTER"}, {"KOD_TYP", "LONG"}});
  // An integer key leaves both link values unquoted (2 and -1), unlike '-1' for the text key of
  // CisDruh.
  con_.Execute("insert into [Obj] ([KOD_TYP]) values (2)");
  OpenRecord("Obj", "ID=1");
  FormPageOptions o = Options(true);
  o.ciselniky = "KOD_TYP,CisTyp,KOD,TYP";
  o.fileItems = "";
  WriteFormPage(*record_, *codeList_, pageFile_, o, env_);
  const std::string page = PageText();
  EXPECT_NE(page.find("<a href=\"edit;CisTyp;[KOD]=2\" title=\"upravit záznam v číselníku\">"),
            std::string::npos);
  EXPECT_NE(page.find("<a href=\"edit;CisTyp;[KOD]=-1\" title=\"vložit záznam do číselníku\">"),
            std::string::npos);
  // Without a sign binding there is no preview and no script.
  EXPECT_EQ(page.find("znacka"), std::string::npos);
  // The lambda returned an empty string here, so the body ends right after the form's last table.
  EXPECT_NE(page.find("</table></BODY>\r\n</HTML>"), std::string::npos);
}

TEST_F(FormPageTest, ValuesAreEscaped) {
  con_.Execute("update [Znacky] set [NAZEV]='a \"b\" <c> & d', [POZN]='</TEXTAREA><b>' "
               "where [ID]=1");
  OpenRecord("Znacky", "ID=1");
  WriteFormPage(*record_, *codeList_, pageFile_, Options(true), env_);
  const std::string page = PageText();
  // Values are HTML-escaped in attributes and in text areas alike, so a stored "</TEXTAREA>" stays
  // text inside the area.
  EXPECT_NE(page.find("name=\"id3\" value=\"a &quot;b&quot; &lt;c&gt; &amp; d\""),
            std::string::npos);
  EXPECT_NE(page.find("rows=3>&lt;/TEXTAREA&gt;&lt;b&gt;</TEXTAREA>"), std::string::npos);
}

TEST(FormPieces, OperatorSelectAndReadOnly) {
  EXPECT_EQ("", OperatorSelect(4, false));
  EXPECT_EQ("<SELECT name=\"ir12\" style=\"width:10%\"><OPTION VALUE=\"=\" SELECTED>=</OPTION>"
            "<OPTION VALUE=\"<\"><</OPTION><OPTION VALUE=\">\">></OPTION>"
            "<OPTION VALUE=\"<=\"><=</OPTION><OPTION VALUE=\">=\">>=</OPTION></SELECT>",
            OperatorSelect(12, true));
  const struct {
    std::string column;
    std::string attr;
  } cases[] = {{"ID", "READONLY DISABLED"},     {"OBJ_ID", "READONLY DISABLED"},
               {"KOD", "READONLY DISABLED"},    {"ECO", "READONLY DISABLED"},
               {"ID_ZNACKY", "READONLY DISABLED"}, {"KOD_DRUH", ""},
               {"NAZEV", ""},                   {"Id", ""}};
  for (const auto& c : cases) EXPECT_EQ(c.attr, ReadOnlyAttr(c.column)) << c.column;
}

TEST_F(FormPageTest, KeyOfANewRowIsTypeableUnlessNumberedOrGiven) {
  Table("CisBarva", {{"KOD", "LONG NOT NULL"}, {"BARVA", "TEXT(20)"}});
  Table("CisAuto", {{"KOD", "COUNTER"}, {"NAZEV", "TEXT(20)"}});
  con_.Execute("insert into [CisBarva] ([KOD],[BARVA]) values (1,'modrá')");
  FormPageOptions o = Options(true);
  o.ciselniky = "";
  o.fileItems = "";
  // A typeable key box has an empty value and nothing after the style's trailing space.
  const std::string typeable = "name=\"id0\" value=\"\" style=\"width:30%\" >";
  struct Case {
    const char* table;
    bool insert;
    const char* given;  // a value the flow filled in, or none
    bool readOnly;
  } cases[] = {
      {"CisBarva", true, nullptr, false},  // the user has to type the new code
      {"CisBarva", false, nullptr, true},  // an existing row keeps its key
      {"CisBarva", true, "7", true},       // filled in by the flow
      {"CisAuto", true, nullptr, true},    // numbered by the database
  };
  for (const Case& c : cases) {
    // Each case closes and reopens the record and cancels at the end, so an appended or edited row
    // never carries into the next case.
    record_->Close();
    if (c.insert) {
      OpenBlank(c.table);
      // A filled-in value makes the field non-null, so ReadOnlyAttr falls back to the name check
      // and KOD is locked.
      if (c.given) record_->Fields(0).SetAsString(c.given);
    } else {
      OpenRecord(c.table, "[KOD]=1");
      record_->Edit();
    }
    WriteFormPage(*record_, *codeList_, pageFile_, o, env_);
    const std::string page = PageText();
    EXPECT_EQ(c.readOnly, page.find("style=\"width:30%\" READONLY DISABLED>") != std::string::npos)
        << c.table << " " << c.insert;
    if (!c.readOnly) {
      EXPECT_NE(page.find(typeable), std::string::npos) << c.table;
    }
    record_->Cancel();
  }
}

TEST(FormPieces, ScriptTextsAreJavaScriptEscapes) {
  const struct {
    std::string value, script;
  } cases[] = {
      {"/data/Ikony/", "/data/Ikony/"},
      // Letters the page's code page holds stay readable.
      {"/data/Značky/", "/data/Značky/"},
      // Others are escapes: a character reference would stay undecoded in a script.
      {"/data/Ωmega/", "/data/\\u03A9mega/"},
      {"/data/😀/", "/data/\\uD83D\\uDE00/"},
      {"a\"b\\c", "a\\\"b\\\\c"},
      {"</script>", "\\u003C/script\\u003E"},
      {"a\nb", "a\\u000Ab"},
      {"\xFF", "\\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.script, JsStringText(c.value)) << c.value;
}

TEST_F(FormPageTest, SignPreviewScriptNamesAnIconFolderOutsideTheCodePage) {
  const std::string dir = root_ + "/Ikony Ω/";
  std::filesystem::create_directories(dir);
  env_.iconDir = dir;
  OpenRecord("Znacky", "ID=1");
  WriteFormPage(*record_, *codeList_, pageFile_, Options(true), env_);
  const std::string page = PageText();
  const std::size_t script = page.find("function znackasrc");
  ASSERT_NE(script, std::string::npos);
  const std::string tail = page.substr(script);
  // The expected folder is built the same way WriteFormPage builds it: the root with forward
  // slashes, passed through AddressPathOf.
  EXPECT_NE(tail.find("{znacka.src=\"" + desk::paths::AddressPathOf(Slashed(root_)) +
                      "/Ikony \\u03A9/\"+source.value"),
            std::string::npos)
      << tail;
  EXPECT_EQ(tail.find("&#937;"), std::string::npos);
}

TEST_F(FormPageTest, MissingCodeListTableStopsThePage) {
  OpenRecord("Znacky", "ID=1");
  FormPageOptions o = Options(true);
  o.ciselniky = "KOD_DRUH,NeniTabulka,KOD,Popis";
  // Opening the missing table throws DataError out of WriteFormPage. The test expects the desk
  // cursor to be back at Default after the throw.
  EXPECT_THROW(WriteFormPage(*record_, *codeList_, pageFile_, o, env_), data::DataError);
  EXPECT_EQ(desk::Cursor::Default, desk_.GetCursor());
}

}  // namespace
}  // namespace evidor
