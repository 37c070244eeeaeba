/*
 * Tests the dialog's file access against a temporary workspace. The Places fixture builds a place
 * "ws" beside a folder no place names ("outside") and a folder sharing its prefix ("ws-sibling").
 * Sources adds builders for an inventory, dBase tables and a copied workbook. Most tests are
 * tables of cases, each checked with its input in the failure message. Aliases are written into
 * the current user's registry key, so HostPlaces and TableReferenceText read them. Returned texts
 * are split back with the module's SplitTableReference and GetDatabaseKind.
 */
#include "refhost/file_browser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <shapefil.h>

#include <filesystem>

#include "db/aliases.h"
#include "platform/data/data.h"
#include "platform/error.h"
#include "platform/registry/registry.h"
#include "refhost/host_model.h"
#include "refhost/test_support.h"

namespace fs = std::filesystem;
using ::testing::ElementsAre;

namespace evidor::refhost {
namespace {

// A place "ws" with a sub-folder, and beside it a folder no place names.
class Places : public ::testing::Test {
 protected:
  // Empty .mdb files are enough here, because confinement and listing only need the files to
  // exist.
  void SetUp() override {
    root_ = ws_.dir().string();
    fs::create_directories(root_ + "/ws/Data/Sub");
    fs::create_directories(root_ + "/outside");
    fs::create_directories(root_ + "/ws-sibling");
    ws_.Write("ws/Data/Obce.mdb", "");
    ws_.Write("outside/secret.mdb", "");
    ws_.Write("ws-sibling/other.mdb", "");
    // Only ws is a place; outside and ws-sibling exist but must stay unreachable.
    places_ = {{"Pracovní složka", root_ + "/ws"}};
  }

  // Writes under CurrentUser, which ReadAliases opens before the local machine key.
  void WriteAlias(const std::string& name, const std::string& value) {
    registry::Key::Create(registry::Root::CurrentUser, kAliasesKey).WriteString(name, value);
  }

  testing::TempWorkspace ws_;
  std::string root_;
  std::vector<Place> places_;
};

TEST_F(Places, OnlyPathsWhoseRealPathLiesInsideAPlaceAreConfined) {
  // Three links: a folder leading out, a file leading out, and a link from outside back into Data.
  fs::create_symlink(root_ + "/outside", root_ + "/ws/link-out");
  fs::create_symlink(root_ + "/outside/secret.mdb", root_ + "/ws/Data/secret.mdb");
  fs::create_symlink(root_ + "/ws/Data", root_ + "/outside/link-in");
  // want is the normalized path, or nullopt when the path must be refused. "/" is refused because
  // its real path lies outside ws.
  struct Case {
    std::string path;
    std::optional<std::string> want;
  } cases[] = {
      {root_ + "/ws", root_ + "/ws"},
      {root_ + "/ws/", root_ + "/ws"},
      {root_ + "/ws/Data/Obce.mdb", root_ + "/ws/Data/Obce.mdb"},
      {root_ + "/ws/Data/./Sub/..", root_ + "/ws/Data"},
      {root_ + "/ws/../outside/secret.mdb", std::nullopt},
      {root_ + "/ws/Data/../../outside", std::nullopt},
      {root_ + "/ws-sibling/other.mdb", std::nullopt},  // same prefix, other folder
      {root_ + "/ws/link-out", std::nullopt},          // a folder link leading out
      {root_ + "/ws/link-out/secret.mdb", std::nullopt},
      {root_ + "/ws/Data/secret.mdb", std::nullopt},   // a file link leading out
      {root_ + "/outside/link-in/Obce.mdb", root_ + "/outside/link-in/Obce.mdb"},  // real path inside
      {root_ + "/ws/Data/missing.mdb", std::nullopt},
      {"ws/Data", std::nullopt},                       // relative
      {"", std::nullopt},
      {"/", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConfinedPath(c.path, places_), c.want) << c.path;
  }
  // With no places nothing is confined, even an existing file.
  EXPECT_EQ(ConfinedPath(root_ + "/outside/secret.mdb", {}), std::nullopt) << "no places";
}

TEST_F(Places, AFolderListsItsFoldersThenMatchingFilesAndNothingThatLeadsOut) {
  std::string data = root_ + "/ws/Data";
  ws_.Write("ws/Data/b.MDB", "");
  ws_.Write("ws/Data/Lampy.xls", "");
  ws_.Write("ws/Data/notes.txt", "");
  ws_.Write("ws/Data/.hidden.mdb", "");
  fs::create_directories(data + "/a-folder");
  fs::create_symlink(root_ + "/outside", data + "/link-out");
  fs::create_symlink(root_ + "/outside/secret.mdb", data + "/secret.mdb");
  // alias.mdb resolves to Obce.mdb inside the place, so it must still be listed.
  fs::create_symlink(data + "/Obce.mdb", data + "/alias.mdb");  // a link that stays inside

  std::vector<std::string> names;
  std::vector<EntryKind> kinds;
  for (const Entry& e : ListFolder(data, {"*.mdb"}, places_)) {
    names.push_back(e.name);
    kinds.push_back(e.kind);
    EXPECT_EQ(e.path, data + "/" + e.name);
  }
  // Folders come first, then files, each sorted ignoring case, so "b.MDB" sorts before "Obce.mdb".
  // The hidden file, link-out and the secret link are absent, and the .xls and .txt files do not
  // match "*.mdb".
  EXPECT_THAT(names, ElementsAre("a-folder", "Sub", "alias.mdb", "b.MDB", "Obce.mdb"));
  EXPECT_EQ(kinds[0], EntryKind::Folder);
  // Index 4 is Obce.mdb, whose extension makes it an inventory.
  EXPECT_EQ(kinds[4], EntryKind::Inventory);

  names.clear();
  // With two patterns a file matching either one shows, and the folders appear whatever the
  // patterns are.
  for (const Entry& e : ListFolder(data, {"*.xls", "*.txt"}, places_)) names.push_back(e.name);
  EXPECT_THAT(names, ElementsAre("a-folder", "Sub", "Lampy.xls", "notes.txt"));

  // A missing folder must raise Error rather than list nothing.
  EXPECT_THROW(ListFolder(data + "/none", {"*.*"}, places_), Error);
}

// Covers letter case, trailing text after the extension, "?" as exactly one character, a trimmed
// pattern and a name that is only the extension.
TEST(FilePattern, MatchesAsTheDialogFilterMeansIt) {
  struct Case {
    const char* name;
    const char* pattern;
    bool want;
  } cases[] = {
      {"Obce.mdb", "*.mdb", true},   {"OBCE.MDB", "*.mdb", true}, {"Obce.mdb.bak", "*.mdb", false},
      {"Obce.mdb", "*.*", true},     {"README", "*", true},       {"a.xls", "?.xls", true},
      {"ab.xls", "?.xls", false},    {"Obce.mdb", "Obce.mdb", true}, {"x.dbf", " *.dbf ", true},
      {"mdb", "*.mdb", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.want) << c.name << " " << c.pattern;
}

// Evidor has a trailing slash, Dbf carries a dBase reference to a subfolder, Gone points at a
// missing folder, and Same repeats the workspace.
TEST_F(Places, TheHostOffersTheWorkspaceTheAliasesAndHome) {
  fs::create_directories(root_ + "/Dbf/Obce");
  WriteAlias("Evidor", root_ + "/ws/Data/");
  WriteAlias("Dbf", root_ + "/Dbf;dBase;" + root_ + "/Dbf/Obce");
  WriteAlias("Gone", root_ + "/missing");
  WriteAlias("Same", root_ + "/ws");  // the workspace again
  std::string home = root_ + "/home";
  fs::create_directories(home);
  // HOME is pointed at a temporary folder only around the call and then restored, or unset if it
  // was unset, so the rest of the process keeps its own value.
  const char* old_home = std::getenv("HOME");
  std::string saved = old_home ? old_home : "";
  setenv("HOME", home.c_str(), 1);
  std::vector<Place> places = HostPlaces(root_ + "/ws");
  if (old_home) setenv("HOME", saved.c_str(), 1); else unsetenv("HOME");

  std::vector<std::string> got;
  for (const Place& p : places) got.push_back(p.label + "=" + p.path);
  // Gone is missing and Same resolves to the kept workspace, so neither appears. Evidor's trailing
  // slash is removed. Order is checked only for the first entry.
  EXPECT_THAT(got, ::testing::UnorderedElementsAre(
                       "Pracovní složka=" + root_ + "/ws", "Alias Evidor=" + root_ + "/ws/Data",
                       "Alias Dbf=" + root_ + "/Dbf", "Alias Dbf (dBase)=" + root_ + "/Dbf/Obce",
                       "Domovská složka=" + home));
  EXPECT_EQ(got.front(), "Pracovní složka=" + root_ + "/ws");

  // A host started in "/" offers its aliases, not the whole file system.
  for (const Place& p : HostPlaces("/")) EXPECT_NE(p.path, "/") << p.label;
}

// Fixtures of the three kinds of table sources.
class Sources : public Places {
 protected:
  // CisDruh gets the two rows the preview counts. Useky stays empty and is only listed.
  std::string MakeInventory(const std::string& path) {
    data::Connection::CreateDatabase(path);
    data::Connection c;
    c.OpenFile(path);
    c.Execute("create table CisDruh (KOD INT NOT NULL PRIMARY KEY, Druh TEXT(50))");
    c.Execute("insert into CisDruh values (1, 'Město')");
    c.Execute("insert into CisDruh values (2, 'Obec')");
    c.Execute("create table Useky (ID COUNTER PRIMARY KEY, Nazev TEXT(20))");
    return path;
  }
  // One record, KOD 1 and DRUH "Mesto". Field names are upper-case as the dBase file stores them.
  std::string MakeDbf(const std::string& folder, const std::string& table) {
    fs::create_directories(folder);
    std::string path = folder + "/" + table + ".dbf";
    DBFHandle h = DBFCreate(path.c_str());
    DBFAddField(h, "KOD", FTInteger, 4, 0);
    DBFAddField(h, "DRUH", FTString, 20, 0);
    DBFWriteIntegerAttribute(h, 0, 0, 1);
    DBFWriteStringAttribute(h, 0, 1, "Mesto");
    DBFClose(h);
    return path;
  }
  // The expectations below assume this workbook has one sheet, Lampy, with four columns and three
  // records.
  std::string CopyWorkbook(const std::string& path) {
    fs::copy_file(fs::path(EVIDOR_SOURCE_DIR) / "settings/testdata/Lampy.xls", path);
    return path;
  }
};

// readme.txt sits among the .dbf files to check that the dBase listing keeps only .dbf tables,
// without their extension.
TEST_F(Sources, EachKindListsItsTablesAndPreviewsThemAsALinkReadsThem) {
  std::string mdb = MakeInventory(root_ + "/ws/Data/Archiv.mdb");
  MakeDbf(root_ + "/ws/Dbf", "CisDruh");
  MakeDbf(root_ + "/ws/Dbf", "Okresy");
  ws_.Write("ws/Dbf/readme.txt", "");
  std::string xls = CopyWorkbook(root_ + "/ws/Data/Lampy.xls");

  EXPECT_THAT(ListTables({EntryKind::Inventory, mdb}), ElementsAre("CisDruh", "Useky"));
  EXPECT_THAT(ListTables({EntryKind::DBaseTable, root_ + "/ws/Dbf"}), ElementsAre("CisDruh", "Okresy"));
  EXPECT_THAT(ListTables({EntryKind::Workbook, xls}), ElementsAre("Lampy"));

  TablePreview p = PreviewTable({EntryKind::Inventory, mdb}, "CisDruh");
  EXPECT_THAT(p.columns, ElementsAre("KOD", "Druh"));
  EXPECT_EQ(p.records, 2);
  p = PreviewTable({EntryKind::DBaseTable, root_ + "/ws/Dbf"}, "CisDruh");
  EXPECT_THAT(p.columns, ElementsAre("KOD", "DRUH"));
  EXPECT_EQ(p.records, 1);
  p = PreviewTable({EntryKind::Workbook, xls}, "Lampy");
  EXPECT_THAT(p.columns, ElementsAre("ID", "Ulice", "Vyska", "Poznamka"));
  EXPECT_EQ(p.records, 3);

  // What is not a source of that kind says so in Czech.
  ws_.Write("ws/Data/fake.xls", "not a workbook");
  ws_.Write("ws/Data/fake.mdb", "not an inventory");
  // Files with the right extension but the wrong content must raise Error, not list nothing.
  EXPECT_THROW(ListTables({EntryKind::Workbook, root_ + "/ws/Data/fake.xls"}), Error);
  EXPECT_THROW(ListTables({EntryKind::Inventory, root_ + "/ws/Data/fake.mdb"}), Error);
  EXPECT_THROW(PreviewTable({EntryKind::Inventory, mdb}, "Missing"), Error);
}

TEST_F(Sources, TheReturnedTextIsOneOfTheTwoFormsTheModuleSplits) {
  fs::create_directories(root_ + "/Dbf/Obce");
  fs::create_directories(root_ + "/Plain");
  WriteAlias("Dbf", root_ + "/Dbf;dBase;" + root_ + "/Dbf/Obce");
  // Plain has no database reference, so a dBase source in its folder falls back to the plain form.
  // The Dbf alias carries the Obce folder and so names it.
  WriteAlias("Plain", root_ + "/Plain");
  std::string mdb = root_ + "/ws/Data/Obce.mdb";
  std::string xls = root_ + "/ws/Data/Lampy.xls";
  struct Case {
    TableSource source;
    std::string table;
    std::string text;      // what the dialog returns ("" when it cannot)
    std::string database;  // the reference the module reads out of it
  } cases[] = {
      {{EntryKind::Inventory, mdb}, "Useky", "Useky;Access;" + mdb, "Access;" + mdb},
      {{EntryKind::Workbook, xls}, "Lampy", "Lampy;Excel;" + xls, "Excel;" + xls},
      {{EntryKind::DBaseTable, root_ + "/Plain"}, "CisDruh", "CisDruh;dBase;" + root_ + "/Plain",
       "dBase;" + root_ + "/Plain"},
      // An alias carries this folder as its dBase database: its own name says it.
      {{EntryKind::DBaseTable, root_ + "/Dbf/Obce"}, "CisDruh", "Dbf:/Obce/CisDruh",
       "dBase;" + root_ + "/Dbf/Obce"},
      {{EntryKind::Inventory, root_ + "/ws/a;b,c.mdb"}, "T", "T;Access;" + root_ + "/ws/a;b,c.mdb",
       "Access;" + root_ + "/ws/a;b,c.mdb"},
      {{EntryKind::Inventory, mdb}, "Česká tabulka", "Česká tabulka;Access;" + mdb, "Access;" + mdb},
      // Names the module's token would cut or trim cannot travel.
      {{EntryKind::Inventory, mdb}, "a;b", "", ""},
      {{EntryKind::Inventory, mdb}, "a,b", "", ""},
      {{EntryKind::Inventory, mdb}, " lead", "", ""},
      {{EntryKind::Inventory, mdb}, "tab\tx", "", ""},
      {{EntryKind::Inventory, mdb}, "", "", ""},
  };
  for (const Case& c : cases) {
    std::string text = TableReferenceText(c.source, c.table);
    EXPECT_EQ(text, c.text) << c.table;
    if (text.empty()) continue;
    // Each non-empty text is split with the module's own SplitTableReference to confirm that table
    // and reference survive the trip, including a location holding ";" and ",".
    TTableReference back = SplitTableReference(text);
    EXPECT_EQ(back.TableName, c.table) << text;
    EXPECT_EQ(back.DatabaseRef, c.database) << text;
  }
  // The kinds the module gives them.
  EXPECT_EQ(GetDatabaseKind(DatabaseReference({EntryKind::Inventory, mdb})), dkAccess);
  EXPECT_EQ(GetDatabaseKind(DatabaseReference({EntryKind::Workbook, xls})), dkExcel);
  EXPECT_EQ(GetDatabaseKind(DatabaseReference({EntryKind::DBaseTable, root_})), dkDBase);
}

}  // namespace
}  // namespace evidor::refhost
