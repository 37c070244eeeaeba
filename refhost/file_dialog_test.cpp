/*
 * Tests FileChooser and the host's OpenFileDialog against a temporary workspace. The fixture
 * builds a database with two tables, a dBase folder, a workbook and a folder outside every place.
 * The tests drive the chooser only through page links (Act), the typed form (Submit) and Choose,
 * then check Location, entries, tables, message and result. The last test runs the whole dialog on
 * a scripted desk, whose steps click page links and the OpenBtn button of the HostOpenDialog form.
 */
#include "refhost/file_dialog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/data/data.h"
#include "platform/desk/scripted_desk.h"
#include "refhost/host_model.h"
#include "refhost/test_support.h"

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace evidor::refhost {
namespace {

constexpr const char* kFilter = "Microsoft Access (*.mdb)|*.mdb";

// A workspace with an inventory, a dBase folder and a folder the dialog must not reach.
class Chooser : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = ws_.dir().string();
    fs::create_directories(root_ + "/ws/Data");
    fs::create_directories(root_ + "/ws/Dbf");
    fs::create_directories(root_ + "/outside");
    mdb_ = root_ + "/ws/Data/Archiv.mdb";
    // The file is created first; a connection then adds the two tables the tests expect to see
    // listed as CisDruh, Useky.
    data::Connection::CreateDatabase(mdb_);
    data::Connection c;
    c.OpenFile(mdb_);
    c.Execute("create table CisDruh (KOD INT NOT NULL PRIMARY KEY, Druh TEXT(50))");
    c.Execute("create table Useky (ID COUNTER PRIMARY KEY, Nazev TEXT(20))");
    // Empty files are enough here: the tests only list and name them, and the dBase table's name
    // comes from the file's base name.
    ws_.Write("ws/Dbf/Okresy.dbf", "");
    ws_.Write("ws/Data/Lampy.xls", "");
    ws_.Write("outside/secret.mdb", "");
    places_ = {{"Pracovní složka", root_ + "/ws"}, {"Domovská složka", root_ + "/home"}};
    fs::create_directories(root_ + "/home");
  }

  // Index of a folder entry by name.
  static std::string At(const FileChooser& c, const std::string& name) {
    // Returns the index as text so it can be appended to "open;". On a miss it records a failure
    // and returns "999", an index no listing here reaches, so the following Act changes nothing.
    for (std::size_t i = 0; i < c.entries().size(); ++i)
      if (c.entries()[i].name == name) return std::to_string(i);
    ADD_FAILURE() << name << " is not listed";
    return "999";
  }

  // The two form fields Submit reads; filter "0" keeps the first filter.
  static desk::PageDocument Typed(const std::string& path, const std::string& filter = "0") {
    desk::PageDocument d;
    d.elements.push_back({"path", "", "text", path, false});
    d.elements.push_back({"filter", "", "select-one", filter, false});
    return d;
  }

  testing::TempWorkspace ws_;
  std::string root_, mdb_;
  std::vector<Place> places_;
};

TEST_F(Chooser, BrowsesIntoAnInventoryAndReturnsTheChosenTable) {
  FileChooser c(places_, kFilter);
  EXPECT_EQ(c.Location(), "") << "more places: the dialog starts by offering them";
  // The filter names only one source, so the host appends the workbook and dBase filters, making
  // three.
  ASSERT_EQ(c.filters().size(), 3u);
  EXPECT_EQ(c.filters()[0].first, "Microsoft Access (*.mdb)");
  EXPECT_EQ(c.filters()[1].second, std::vector<std::string>{"*.xls"});
  EXPECT_EQ(c.filters()[2].second, std::vector<std::string>{"*.dbf"});

  // Nothing has been opened yet, so Choose refuses and says a database and a table are needed.
  EXPECT_FALSE(c.Choose());
  EXPECT_EQ(c.message(), "Vyberte databázi a v ní tabulku.");

  c.Act("place;0");
  EXPECT_EQ(c.Location(), root_ + "/ws");
  c.Act("open;" + At(c, "Data"));
  ASSERT_EQ(c.Location(), root_ + "/ws/Data");
  std::vector<std::string> names;
  for (const Entry& e : c.entries()) names.push_back(e.name);
  // Lampy.xls does not match *.mdb and Data has no subfolders, so the database is the only entry.
  EXPECT_THAT(names, ElementsAre("Archiv.mdb")) << "the filter hides the workbook";

  // Index 0 is Archiv.mdb, the only entry listed.
  c.Act("open;0");
  EXPECT_EQ(c.Location(), mdb_);
  EXPECT_THAT(c.tables(), ElementsAre("CisDruh", "Useky"));
  EXPECT_FALSE(c.Choose());
  EXPECT_EQ(c.message(), "Vyberte tabulku.");
  c.Act("table;1");
  // Selecting a table puts a preview of its columns and record count on the page.
  EXPECT_THAT(c.Page("t"), HasSubstr("Sloupce: ID, Nazev; 0 záznamů"));
  ASSERT_TRUE(c.Choose());
  // The result has the form table;kind;database path, which the module splits apart.
  EXPECT_EQ(c.result(), "Useky;Access;" + mdb_);

  // Up from a table list returns to the folder the list was opened from.
  c.Act("up");
  EXPECT_EQ(c.Location(), root_ + "/ws/Data");
  // Data goes up to ws, which is a place's root, so the next up leads to the places list.
  c.Act("up");
  c.Act("up");
  EXPECT_EQ(c.Location(), "") << "above a place come the places, never its parent";
}

TEST_F(Chooser, ADBaseFileChoosesItsTableInItsFolder) {
  FileChooser c(places_, kFilter);
  c.Act("place;0");
  // Filter 2 is the dBase filter, without which Okresy.dbf would not be listed.
  c.Act("filter;2");
  c.Act("open;" + At(c, "Dbf"));
  c.Act("open;" + At(c, "Okresy.dbf"));
  // For dBase the location and the result name the folder, not the .dbf file.
  EXPECT_EQ(c.Location(), root_ + "/ws/Dbf");
  EXPECT_THAT(c.tables(), ElementsAre("Okresy"));
  ASSERT_TRUE(c.Choose()) << "the clicked table is chosen";
  EXPECT_EQ(c.result(), "Okresy;dBase;" + root_ + "/ws/Dbf");
}

// The symlink leads outside the places, so it must be neither listed nor followed.
TEST_F(Chooser, LinksAndTypedPathsNeverLeaveThePlaces) {
  fs::create_symlink(root_ + "/outside", root_ + "/ws/link-out");
  FileChooser c(places_, "Vše|*.*");
  c.Act("place;0");
  const std::string before = c.Location();
  std::vector<std::string> names;
  for (const Entry& e : c.entries()) names.push_back(e.name);
  EXPECT_THAT(names, Not(::testing::Contains("link-out")));

  // Links carry indices only; anything else changes nothing.
  for (const char* link : {"open;99", "open;-1", "open;", "place;7", "table;0", "filter;x",
                           "../outside/secret.mdb", root_.c_str()}) {
    // The list mixes malformed links, out-of-range indices and raw paths; none of them may move
    // the chooser.
    c.Act(link);
    EXPECT_EQ(c.Location(), before) << link;
  }

  // Each typed path is refused with its message while the location stays put: outside the places,
  // escaping through "..", through the symlink, as a relative name resolved in the folder shown,
  // and one that does not exist.
  struct Case {
    std::string typed;
    std::string message;
  } cases[] = {
      {root_ + "/outside", "Cesta " + root_ + "/outside neleží v žádném z míst, která dialog nabízí"},
      {root_ + "/outside/secret.mdb",
       "Cesta " + root_ + "/outside/secret.mdb neleží v žádném z míst, která dialog nabízí"},
      {root_ + "/ws/../outside", "Cesta " + root_ + "/ws/../outside neleží v žádném z míst, která dialog nabízí"},
      {root_ + "/ws/link-out/secret.mdb",
       "Cesta " + root_ + "/ws/link-out/secret.mdb neleží v žádném z míst, která dialog nabízí"},
      {"link-out", "Cesta " + root_ + "/ws/link-out neleží v žádném z míst, která dialog nabízí"},
      {root_ + "/ws/none", "Cesta " + root_ + "/ws/none neexistuje"},
  };
  for (const Case& k : cases) {
    c.Submit(Typed(k.typed));
    EXPECT_EQ(c.message(), k.message) << k.typed;
    EXPECT_EQ(c.Location(), before) << k.typed;
  }

  // A typed inventory inside opens into its tables; a name is taken in the folder shown.
  c.Submit(Typed("Data/Archiv.mdb"));
  // A successful submit clears the earlier error message.
  EXPECT_EQ(c.message(), "");
  EXPECT_EQ(c.Location(), mdb_);
  EXPECT_THAT(c.tables(), ElementsAre("CisDruh", "Useky"));
}

TEST_F(Chooser, ThePageShowsNamesAsTextAndLinksOnlyByNumber) {
  // A file name full of markup characters, to check that the page escapes it.
  ws_.Write("ws/<b>&\"x\".mdb", "");
  FileChooser c({places_[0]}, kFilter);
  EXPECT_EQ(c.Location(), root_ + "/ws") << "one place: the dialog starts in it";
  std::string page = c.Page("Nalistování souboru");
  EXPECT_THAT(page, HasSubstr("&lt;b&gt;&amp;&quot;x&quot;.mdb"));
  EXPECT_THAT(page, Not(HasSubstr("<b>&")));
  // Links name entries by index, never by path.
  EXPECT_THAT(page, HasSubstr("href=\"open;0\""));
  EXPECT_THAT(page, HasSubstr("<title>Nalistování souboru</title>"));
  EXPECT_THAT(page, HasSubstr("select[name=\"filter\"]")) << "the embedded script";

  // Of two nested places, the inner one is marked as where the dialog stands.
  FileChooser nested({places_[0], {"Alias Data", root_ + "/ws/Data"}}, kFilter);
  // Place 1 is the inner place; its folder also lies inside place 0.
  nested.Act("place;1");
  page = nested.Page("t");
  // The inner place is the one marked; its title carries its path.
  EXPECT_THAT(page, HasSubstr("title=\"" + root_ + "/ws/Data\" class=\"on\""));
  // The first and last occurrence coincide, so exactly one place is marked.
  EXPECT_EQ(page.find("class=\"on\""), page.rfind("class=\"on\"")) << "one place marked";
}

// The host object the module calls, on the scripted desk: the user browses and chooses;
// the module gets the table text, never a copy of a file.
TEST_F(Chooser, TheHostDialogReturnsTheTableTheUserChose) {
  // Until the scope ends, the scripted desk stands in for the platform desk, so forms run the
  // script instead of waiting for a user.
  desk::ScriptedDesk desk;
  desk::ScopedDesk current(desk);
  std::string page_dir;
  // Builds a step that finds the browser control, records the folder of the page it shows, then
  // clicks the link. page_dir is captured by reference so the test can check it after the dialog
  // closes.
  auto click = [&](const std::string& href) {
    return [&page_dir, href](desk::Form& f) {
      auto* b = f.FindAs<desk::WebBrowser>("FileBrowser");
      page_dir = fs::path(b->location()).parent_path().string();
      b->ClickLink(href);
    };
  };
  // The steps run in order against the HostOpenDialog form: into Data, into Archiv.mdb, select
  // CisDruh, then OK.
  desk.Do(click("open;0"), "HostOpenDialog")   // Data
      .Do(click("open;0"), "HostOpenDialog")   // Archiv.mdb
      .Do(click("table;0"), "HostOpenDialog")  // CisDruh
      .ClickButton("OpenBtn", "HostOpenDialog");
  OpenFileDialog dialog(root_ + "/ws");
  dialog.SetTitle("Nalistování souboru");
  dialog.SetFilter(kFilter);
  // Home is the workspace too: one place, and the dialog starts in it.
  const char* old_home = std::getenv("HOME");
  std::string saved = old_home ? old_home : "";
  setenv("HOME", (root_ + "/ws").c_str(), 1);
  // The destructor puts HOME back on every exit, including a failed ASSERT that returns early.
  struct Restore {
    const char* old;
    std::string saved;
    ~Restore() { old ? setenv("HOME", saved.c_str(), 1) : unsetenv("HOME"); }
  } restore{old_home, saved};
  ASSERT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.FileName(), "CisDruh;Access;" + mdb_);
  EXPECT_TRUE(desk.ScriptDone());
  ASSERT_EQ(desk.shown().size(), 1u);
  EXPECT_EQ(desk.shown()[0].at_show.caption, "Nalistování souboru");
  EXPECT_FALSE(page_dir.empty());
  // Execute destroys its window before returning, and the window's private page folder goes with
  // it.
  EXPECT_FALSE(fs::exists(page_dir)) << "the dialog's private page folder is removed";

  // The second run is cancelled; Execute clears the previous file name first, so FileName is
  // empty.
  desk.PressEscape("HostOpenDialog");
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(dialog.FileName(), "");
}

}  // namespace
}  // namespace evidor::refhost
