// The link grammar and the browser window: links from addresses, form submissions
// written into datasets, search operators, and the links handled in the window.
#include "viewer/html_form.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "pages/page_frame.h"
#include "platform/error.h"
#include "viewer/link.h"
#include "viewer/viewer_test_support.h"

namespace evidor {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Positions are fixed: an empty field between two ";" still counts, so "find;;1" has "" as field 2
// and "1" as field 3, and fields are trimmed ("record " gives "record"). In "delete;Znacky;ID=5,x"
// field 3 stops at the comma.
TEST(LinkTest, FieldsNumbersAndTheFotoRest) {
  EXPECT_EQ(LinkField("record ;12", 1), "record");
  EXPECT_EQ(LinkField("record ;12", 2), "12");
  EXPECT_EQ(LinkField("find;;1", 2), "");
  EXPECT_EQ(LinkField("find;;1", 3), "1");
  EXPECT_EQ(LinkField("edit;", 3), "");
  EXPECT_EQ(LinkField("delete;Znacky;ID=5,x", 3), "ID=5");
  // LinkNumber takes an optional "-" sign but refuses trailing letters, a decimal point and any
  // value beyond 32 bits ("99999999999"); every refusal is 0, the same as "0" itself.
  struct Case {
    const char* text;
    int want;
  } cases[] = {{"12", 12}, {"0", 0}, {"abc", 0}, {"", 0}, {"-3", -3}, {"12a", 0},
               {"99999999999", 0}, {"1.5", 0}};
  for (const Case& c : cases) EXPECT_EQ(LinkNumber(c.text), c.want) << c.text;
  // FotoRest keeps everything after the third ";" raw, including later ";" and commas. A comma
  // does not count as a separator here, so "foto;a.jpg,x;0" has only two semicolons and gives "".
  EXPECT_EQ(FotoRest("foto;obr.gif;1;Dopravní značka; A12"), "Dopravní značka; A12");
  EXPECT_EQ(FotoRest("foto;a.jpg;0;"), "");
  EXPECT_EQ(FotoRest("foto;a.jpg,x;0"), "");
  EXPECT_EQ(FotoRest("foto;a;0;x, y;z"), "x, y;z");
}

// The cut is the last "/" or "\" before the first ";", so slashes and "%" inside the arguments
// survive and "sub\p.jpg" becomes "sub/p.jpg". Without ";" the cut also takes ":", so "C:x" gives
// "x".
TEST(LinkTest, LinksFromAddresses) {
  struct Case {
    const char* address;
    const char* link;
  } cases[] = {
      {"/data/Pracovni/record;12", "record;12"},
      {"/data/Pracovni/foto;sub\\p.jpg;0;", "foto;sub/p.jpg;0;"},
      {"/data/Pracovni/x", "x"},
      {"/data/Pracovni/sort;Název", "sort;Název"},
      {"/data/Pracovni/evd;Obce;[NAZEV] like '50%'", "evd;Obce;[NAZEV] like '50%'"},
      {"/data/Pracovni/doc;a#b.pdf", "doc;a#b.pdf"},
      {"C:x", "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(LinkFromAddress(c.address), c.link) << c.address;
}

class HtmlFormTest : public testing::ViewerTest {
 protected:
  // Release closes the connection the inventory was built with, and it is then opened again for
  // record_, which holds object ID=1 in edit state as ShowPage expects of its dataset. DocumentDir
  // points the file links at docDir_.
  void SetUp() override {
    ViewerTest::SetUp();
    BuildPlain();
    Release();
    con_.OpenFile(dbPath_);
    record_.SetConnection(&con_);
    record_.SetCommandText("select * from [Objekty] where ID=1");
    record_.Open();
    record_.Edit();
    testing::WriteBytes(pageFile_, "<html><body>stránka</body></html>");
    owner_.DocumentDir = docDir_;
  }
  void TearDown() override {
    record_.Close();
    con_.Close();
    ViewerTest::TearDown();
  }
  // Each call makes a new window, so no Link or dataset pointer carries over; the desk actions
  // queued earlier by Click or Submit run once this window is shown.
  std::string Show(data::Dataset* ds, std::vector<std::string>* ops = nullptr) {
    THtmlForm form;
    return form.ShowPage(&owner_, pageFile_, ds, ops);
  }
  TEvidorDlg owner_;
  data::Dataset record_;
};

// The first window closes with the clicked link. The second is closed by the desk without a link
// and yields "". The first shown record carries the window's caption, client size and name.
TEST_F(HtmlFormTest, WindowLooksAsDesignedAndReturnsTheClickedLink) {
  Click("record;12");
  EXPECT_EQ(Show(nullptr), "record;12");
  ClosePage();
  EXPECT_EQ(Show(nullptr), "");
  const auto& shown = fdesk_.shown().front().at_show;
  EXPECT_EQ(shown.caption, "Tervan Evidor Viewer");
  EXPECT_EQ(shown.client.width, 735);
  EXPECT_EQ(shown.client.height, 346);
  EXPECT_EQ(shown.name, "HtmlForm");
}

// The callback runs with the window already visible and its stream open but not done, located at
// the page file before any byte is written. Afterwards the browser's page equals the file on disk
// and the window is hidden again.
TEST_F(HtmlFormTest, AWrittenPageIsShownWhileItIsWrittenAndWaitsForTheUserOnceWhole) {
  Click("record;3");
  THtmlForm form;
  std::string page;
  for (int i = 0; i < 5000; ++i) page += "<tr><td>Žďár " + std::to_string(i) + "</td></tr>\r\n";
  const std::string link = form.ShowWrittenPage(&owner_, pageFile_, [&] {
    // The window is up and its page is the one being written, before the first byte.
    EXPECT_TRUE(form.visible);
    ASSERT_NE(form.WebBrowser1.stream(), nullptr);
    EXPECT_FALSE(form.WebBrowser1.stream()->done());
    EXPECT_EQ(form.WebBrowser1.location(), pageFile_);
    BuildPage(pageFile_, [&](PageWriter& out) {
      out << page;
      return std::string();
    });
  });
  EXPECT_EQ(link, "record;3");
  EXPECT_EQ(PagesShown(), 1);
  ASSERT_NE(form.WebBrowser1.page(), nullptr);
  EXPECT_EQ(*form.WebBrowser1.page(), testing::ReadBytes(pageFile_));
  EXPECT_FALSE(form.visible);

  // A page that fails half-way (or before its file is made) closes the window unshown
  // and its error goes on to the flow.
  for (bool begun : {true, false}) {
    THtmlForm failing;
    EXPECT_THROW(failing.ShowWrittenPage(&owner_, pageFile_,
                                         [&] {
                                           if (!begun) throw Error("nelze");
                                           BuildPage(pageFile_, [](PageWriter& out) -> std::string {
                                             out << "<html>";
                                             throw Error("selhalo");
                                           });
                                         }),
                 Error);
    EXPECT_FALSE(failing.visible);
    ASSERT_NE(failing.WebBrowser1.stream(), nullptr);
    EXPECT_TRUE(failing.WebBrowser1.stream()->done());
    EXPECT_EQ(failing.WebBrowser1.page(), nullptr);
  }
  EXPECT_EQ(PagesShown(), 1);
}

// Element "idN" goes to field N of Objekty (ID 0, NAZEV 1, POCET 2, DRUH 3, PRILOHY 4, POZN 5,
// AKTIVNI 6). "42" and the select's "2" become integers, the textarea keeps its line break, and
// "id0" with 999 leaves ID at 1.
TEST_F(HtmlFormTest, SubmissionWritesTypedValues) {
  desk::PageElement memo = Input("id5", "dlouhý\ntext", "textarea");
  Submit(Form({Input("id1", "Nový \"název\""), Input("id2", "42"), memo,
               Input("id6", "ano"), Input("id3", "2", "select-one"), Input("id0", "999")}));
  EXPECT_EQ(Show(&record_), "OK");
  EXPECT_EQ(record_.FieldByName("NAZEV").AsString(), "Nový \"název\"");
  EXPECT_EQ(record_.FieldByName("POCET").AsInteger(), 42);
  EXPECT_EQ(record_.FieldByName("DRUH").AsInteger(), 2);
  EXPECT_EQ(record_.FieldByName("POZN").AsString(), "dlouhý\ntext");
  EXPECT_TRUE(record_.FieldByName("AKTIVNI").AsBoolean());
  EXPECT_EQ(record_.FieldByName("ID").AsInteger(), 1);  // never written from a form
  // Only "ano" and "True" set the bit; "Ne", "x" and an empty value all clear it. Each submission
  // closes its window with "OK", and the record stays in edit state between windows.
  struct Case {
    const char* value;
    bool want;
  } cases[] = {{"ano", true}, {"Ne", false}, {"True", true}, {"x", false}, {"", false}};
  for (const Case& c : cases) {
    Submit(Form({Input("id6", c.value)}));
    EXPECT_EQ(Show(&record_), "OK");
    EXPECT_EQ(record_.FieldByName("AKTIVNI").AsBoolean(), c.want) << c.value;
  }
}

// The second argument of Form is the submit button's value; with "0" the window closes with "*"
// and nothing is written, so NAZEV keeps its stored "Lipová".
TEST_F(HtmlFormTest, StornoWritesNothing) {
  Submit(Form({Input("id1", "Jiný")}, "0"));
  EXPECT_EQ(Show(&record_), "*");
  EXPECT_EQ(record_.FieldByName("NAZEV").AsString(), "Lipová");
}

// In append state a search form yields one operator for each of the seven fields, "=" unless an
// "irN" element gives one (here ">=" for field 2), then "or" when the radio rb2 is checked. The
// empty "id6" leaves AKTIVNI null, not false.
TEST_F(HtmlFormTest, SearchFormFillsOperatorsAndClearsEmptyBooleans) {
  record_.Cancel();
  record_.Append();
  std::vector<std::string> ops;
  desk::PageElement rb2 = Input("rb", "on", "radio");
  rb2.id = "rb2";
  rb2.checked = true;
  Submit(Form({Input("id2", "3"), Input("ir2", ">=", "select-one"), Input("id6", ""), rb2},
              "Vyhledat"));
  EXPECT_EQ(Show(&record_, &ops), "OK");
  EXPECT_THAT(ops, ElementsAre("=", "=", ">=", "=", "=", "=", "=", "or"));
  EXPECT_TRUE(record_.FieldByName("AKTIVNI").IsNull());
  // No operator elements at all, "and" chosen.
  Submit(Form({}, "Vyhledat"));
  EXPECT_EQ(Show(&record_, &ops), "OK");
  EXPECT_THAT(ops, ElementsAre("=", "=", "=", "=", "=", "=", "=", "and"));
}

// "mnoho" is not a number for POCET. The error reaches the application's exception handler
// (errors_) and the window stays open, so the next queued submission with "0" closes it with "*".
// NAZEV, field 1, was written before field 2 failed.
TEST_F(HtmlFormTest, BadValueKeepsTheWindowOpenAndReportsIt) {
  Submit(Form({Input("id1", "Nový"), Input("id2", "mnoho")}));
  Submit(Form({}, "0"));
  EXPECT_EQ(Show(&record_), "*");
  ASSERT_EQ(errors_.size(), 1U);
  // Values written before the failure stay in the unsaved record.
  EXPECT_EQ(record_.FieldByName("NAZEV").AsString(), "Nový");
}

// Without a host application ShowInMap only shows "Zobrazení objektů-EČO:" followed by the link.
// PressEnter dismisses that message, and the window stays open for the next click.
TEST_F(HtmlFormTest, MapLinkKeepsTheWindowOpen) {
  Click("mapa;5");
  fdesk_.PressEnter();  // without a host the link is only shown
  Click("record;1");
  EXPECT_EQ(Show(nullptr), "record;1");
  EXPECT_THAT(MessageTexts(), ElementsAre("Zobrazení objektů-EČO:mapa;5."));
}

// Each attach sets the file the dialog returns and clicks "file;4"; the file is copied into
// docDir_ and its name appended to "id4" with ";". A name already stored asks before overwriting,
// even in other letters ("PLAN.JPG"), and is not appended twice, giving "plan.jpg;foto1.jpg".
TEST_F(HtmlFormTest, AttachingAndRemovingFiles) {
  const std::string source = root_ + "/src/";
  std::filesystem::create_directories(source);
  for (const char* name : {"plan.jpg", "foto1.jpg", "PLAN.JPG"}) {
    testing::WriteBytes(source + name, name);
  }
  // foto1.jpg is made read-only at its source so the check below can show that its copy stays
  // writable.
  std::filesystem::permissions(source + "foto1.jpg", std::filesystem::perms::owner_read);
  desk::PageDocument doc = Form({Input("id4", "")});
  std::vector<std::string> values;
  auto attach = [&](const std::string& file) {
    fdesk_.Do([this, file](desk::Form&) { fdesk_.chosen_file = file; }, "HtmlForm");
    Click("file;4");
  };
  fdesk_.Do([doc](desk::Form& f) { Browser(f).set_document(doc); }, "HtmlForm");
  attach(source + "plan.jpg");
  attach(source + "foto1.jpg");
  attach(source + "plan.jpg");
  fdesk_.Answer(desk::mrYes);  // overwrite plan.jpg?
  // The same name to the field, in other letters: the same file is overwritten.
  attach(source + "PLAN.JPG");
  fdesk_.Answer(desk::mrYes);
  OnPage([&values](desk::Form& f, const std::string&) {
    const desk::PageElement* e = Browser(f).document().Item("id4");
    ASSERT_NE(e, nullptr);
    values.push_back(e->value);
    Browser(f).ClickLink("record;1");
  });
  EXPECT_EQ(Show(nullptr), "record;1");
  ASSERT_EQ(values.size(), 1U);
  EXPECT_EQ(values[0], "plan.jpg;foto1.jpg");
  std::vector<std::string> stored;
  for (const auto& entry : std::filesystem::directory_iterator(docDir_))
    stored.push_back(entry.path().filename().string());
  EXPECT_THAT(stored, ::testing::Contains("plan.jpg"));
  EXPECT_THAT(stored, ::testing::Not(::testing::Contains("PLAN.JPG")));
  EXPECT_EQ(testing::ReadBytes(docDir_ + "plan.jpg"), "PLAN.JPG");
  // The copy of a read-only file is writable.
  auto perms = std::filesystem::status(docDir_ + "foto1.jpg").permissions();
  EXPECT_NE(perms & std::filesystem::perms::owner_write, std::filesystem::perms::none);
  EXPECT_EQ(fdesk_.dialogs.size(), 4U);
  EXPECT_EQ(fdesk_.dialogs[0], kOpenDlgFilter);

  // Removing: a file that is there goes, a list of names is not one file, a name that
  // leaves the folder is refused.
  fdesk_.Do([](desk::Form& f) { Browser(f).set_document(Form({Input("id4", "foto1.jpg")})); },
            "HtmlForm");
  // A single name whose file exists is deleted and the element's value cleared.
  Click("file;4;del");
  OnPage([](desk::Form& f, const std::string&) {
    const desk::PageElement* e = Browser(f).document().Item("id4");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value, "");
    Browser(f).set_document(Form({Input("id4", "a.jpg;b.jpg")}));
    Browser(f).ClickLink("file;4;del");
  });
  // "a.jpg;b.jpg" is looked up as one file name, so a "not found" message appears and PressEnter
  // dismisses it.
  fdesk_.PressEnter();
  OnPage([](desk::Form& f, const std::string&) {
    // "../Plain.mdb" leads out of docDir_: the removal is reported as an error containing "mimo"
    // and the inventory file stays.
    Browser(f).set_document(Form({Input("id4", "../Plain.mdb")}));
    Browser(f).ClickLink("file;4;del");
  });
  fdesk_.Do([this](desk::Form&) { fdesk_.chosen_file.clear(); }, "HtmlForm");
  // "DEL" does not match "del", since literals compare exactly, so this click asks for a file; the
  // empty chosen_file cancels the dialog, which makes it the fifth.
  Click("file;4;DEL");  // an attach request: the dialog is cancelled
  ClosePage();
  EXPECT_EQ(Show(nullptr), "");
  EXPECT_FALSE(std::filesystem::exists(docDir_ + "foto1.jpg"));
  EXPECT_TRUE(std::filesystem::exists(dbPath_));
  EXPECT_THAT(MessageTexts(),
              ElementsAre(docDir_ + "plan.jpg\r\nSoubor již existuje. Přepsat?",
                          docDir_ + "plan.jpg\r\nSoubor již existuje. Přepsat?",
                          docDir_ + "a.jpg;b.jpg\r\nSoubor nebyl nalezen."));
  EXPECT_EQ(fdesk_.dialogs.size(), 5U);
  ASSERT_EQ(errors_.size(), 1U);
  EXPECT_THAT(errors_[0], HasSubstr("mimo"));
}

// A symbolic link to a folder outside docDir_ and a symbolic link to a file outside it are both
// refused for removal: the outside file keeps its content and the link itself remains. Systems
// that cannot make links skip the test.
TEST_F(HtmlFormTest, RemovingThroughALinkOutOfTheFolderIsRefused) {
  namespace fs = std::filesystem;
  const std::string outside = root_ + "/mimo/";
  fs::create_directories(outside);
  fs::create_directories(docDir_);
  testing::WriteBytes(outside + "cizi.txt", "cizí");
  std::error_code ec;
  fs::create_directory_symlink(outside, docDir_ + "odkaz", ec);
  if (ec == std::errc::function_not_supported) GTEST_SKIP() << "this system makes no symbolic links";
  ASSERT_FALSE(ec) << ec.message();
  fs::create_symlink(outside + "cizi.txt", docDir_ + "cizi.jpg");
  for (const char* value : {"odkaz/cizi.txt", "cizi.jpg"}) {
    fdesk_.Do([value](desk::Form& f) { Browser(f).set_document(Form({Input("id4", value)})); },
              "HtmlForm");
    Click("file;4;del");
  }
  ClosePage();
  EXPECT_EQ(Show(nullptr), "");
  EXPECT_EQ(testing::ReadBytes(outside + "cizi.txt"), "cizí");
  EXPECT_TRUE(fs::is_symlink(docDir_ + "cizi.jpg"));
  ASSERT_EQ(errors_.size(), 2U);
  for (const std::string& e : errors_) EXPECT_THAT(e, HasSubstr("mimo složku"));
}

}  // namespace
}  // namespace evidor
