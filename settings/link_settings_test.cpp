/*
 * Tests FormatIndexSet, which writes the marked positions of a sort choice as comma-separated
 * singles and ranges, and LinkTable, which asks through the host's open-file dialog for a source
 * table and links it into an inventory database. FakeApp hands out FakeDialog objects that log
 * every setter call into a shared DialogLog and answer Execute and FileName from it. Each test
 * picks the source by setting file_name before Link, spelled as table, driver and path separated
 * by semicolons. Results are checked by reopening the inventory on a fresh connection.
 */
#include <gtest/gtest.h>
#include <shapefil.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db/aliases.h"
#include "db/link_table.h"
#include "platform/data/catalog.h"
#include "platform/data/data.h"
#include "platform/desk/scripted_desk.h"
#include "settings/evidor_set_dlg.h"
#include "util/desk_test_support.h"

namespace evidor {
namespace {

namespace fs = std::filesystem;

TEST(FormatIndexSetTest, WritesRunsAndSingles) {
  struct Case {
    std::vector<int> marked;  // positions 0..9 listed, these marked
    std::string expected;
  };
  // Three or more consecutive positions become a range and two stay singles: {0,1,2,5} gives
  // "0..2,5", {0,1} gives "0,1", and no marks give an empty string.
  const Case cases[] = {
      {{0, 1, 2, 3}, "0..3"},   {{0, 1}, "0,1"},           {{0, 1, 2, 5}, "0..2,5"},
      {{1, 2, 3, 5, 6, 7}, "1..3,5..7"}, {{4}, "4"},        {{}, ""},
      {{7, 8, 9}, "7..9"},      {{0, 2, 4}, "0,2,4"},
  };
  for (const Case& c : cases) {
    std::vector<TIndexItem> items;
    // All ten positions are listed, so only the marks decide the output.
    for (int p = 0; p < 10; ++p) {
      bool on = std::find(c.marked.begin(), c.marked.end(), p) != c.marked.end();
      items.push_back({on, p});
    }
    EXPECT_EQ(FormatIndexSet(items), c.expected);
  }
}

TEST(FormatIndexSetTest, NoRangeAcrossAMissingPosition) {
  // A memo column at position 2 is not listed in the sort choice.
  std::vector<TIndexItem> items = {{true, 0}, {true, 1}, {true, 3}, {true, 4}};
  // Runs follow position numbers, not neighbours in the list, so items 1 and 3 never join; 0..4
  // would be wrong here.
  EXPECT_EQ(FormatIndexSet(items), "0,1,3,4");
}

// ---- a host that only offers the file dialog ------------------------------------------

struct DialogLog {
  std::vector<std::string> calls;
  std::string file_name;
  // Setting this false makes Execute report that nothing was chosen.
  bool chosen = true;
};

class FakeDialog : public HostObject<IOpenFileDialog> {
 public:
  explicit FakeDialog(DialogLog* log) : log_(log) {}
  bool Execute() override {
    log_->calls.push_back("Execute");
    return log_->chosen;
  }
  std::string FileName() override { return log_->file_name; }
  void SetTitle(const std::string& t) override { log_->calls.push_back("SetTitle:" + t); }
  void SetFilter(const std::string& f) override { log_->calls.push_back("SetFilter:" + f); }
  void SetOptions(std::int32_t o) override {
    log_->calls.push_back("SetOptions:" + std::to_string(o));
  }
  void SetOwner(HostWindowHandle h) override {
    log_->calls.push_back("SetOwner:" + std::to_string(h));
  }

 private:
  DialogLog* log_;
};

// Only CreateOpenFileDialog does anything; every other member returns an empty reference or does
// nothing.
class FakeApp : public HostObject<IApp, IHostClasses> {
 public:
  explicit FakeApp(DialogLog* log) : log_(log) {}
  Ref<IAliases> Aliases() override { return {}; }
  Ref<ISettings> Settings() override { return {}; }
  Ref<IMapViews> MapViews() override { return {}; }
  void Refresh() override {}
  Ref<IObjectsCollection> CreateObjectsCollection() override { return {}; }
  Ref<IOpenFileDialog> CreateOpenFileDialog() override {
    // Each call makes a new dialog over the same log, so calls from several Link calls in one test
    // pile up in order.
    return MakeHostObject<FakeDialog>(log_);
  }

 private:
  DialogLog* log_;
};

class LinkTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid and the test name keep runs and tests apart; remove_all first clears anything a
    // crashed run left behind.
    dir_ = fs::temp_directory_path() /
           ("evidor_link_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    inventory_ = (dir_ / "Obec.mdb").string();
    other_ = (dir_ / "Jine.mdb").string();
    MakeInventory(inventory_, "create table Obce (ID COUNTER, Nazev TEXT(50));"
                              "insert into Obce (Nazev) values ('Vlastní')");
    // The other inventory's Obce has different rows and an extra Pocet column, so a linked table
    // is easy to tell from the inventory's own.
    MakeInventory(other_, "create table Obce (ID COUNTER, Nazev TEXT(50), Pocet LONG);"
                          "insert into Obce (Nazev, Pocet) values ('Lhota', 120);"
                          "insert into Obce (Nazev, Pocet) values ('Kraví Hora', 85)");
    app_ = MakeHostObject<FakeApp>(&log_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static void MakeInventory(const std::string& path, const std::string& sql) {
    data::Connection::CreateDatabase(path);
    data::Connection c;
    c.OpenFile(path);
    c.Execute(sql);
  }

  std::vector<std::string> Tables() {
    data::Catalog cat;
    cat.SetActiveConnection(GetConnectionString("Access;" + inventory_));
    std::vector<std::string> list;
    ListCatalogTables(cat, list);
    return list;
  }

  // Every value of a column of a table of the inventory, opened afresh.
  std::vector<std::string> Column(const std::string& table, const std::string& column) {
    // A new connection each time, so the values come from the stored file rather than from any
    // connection LinkTable kept open.
    data::Connection c;
    c.OpenFile(inventory_);
    data::Dataset d(&c);
    d.SetCommandText("select * from [" + table + "]");
    d.Open();
    std::vector<std::string> out;
    for (; !d.Eof(); d.Next()) out.push_back(d.FieldByName(column).AsString());
    return out;
  }

  void Link(const std::string& chosen) {
    log_.file_name = chosen;
    // 42 is passed as the owner handle and comes back in the log as SetOwner:42.
    LinkTable(inventory_, app_.get(), 42);
  }

  // Searches only the captions recorded when the form was shown.
  static bool ShowedText(const desk::ShownForm& f, const std::string& text) {
    for (const auto& c : f.at_show.controls)
      if (c.caption.find(text) != std::string::npos) return true;
    return false;
  }

  fs::path dir_;
  std::string inventory_, other_;
  DialogLog log_;
  Ref<FakeApp> app_;
  testing::CheckedDesk desk_;
  desk::ScopedDesk scoped_{desk_};
};

TEST_F(LinkTableTest, InventoryTableLinkedReadAfterReopeningAndEditedAtSource) {
  // Rebuilds the inventory without Obce, so linking asks no overwrite question.
  fs::remove(inventory_);
  MakeInventory(inventory_, "create table Useky (ID COUNTER)");
  Link("Obce;Access;" + other_);
  // The dialog is configured fully, owner first, before Execute is called.
  EXPECT_EQ(log_.calls, (std::vector<std::string>{
                            "SetOwner:42", "SetTitle:Nalistování souboru",
                            "SetFilter:Microsoft Access (*.mdb)|*.mdb", "SetOptions:2097668",
                            "Execute"}));
  // The linked table is listed after the table the inventory already had.
  EXPECT_EQ(Tables(), (std::vector<std::string>{"Useky", "Obce"}));
  EXPECT_EQ(Column("Obce", "Nazev"), (std::vector<std::string>{"Lhota", "Kraví Hora"}));
  // A search reads through the link too.
  {
    data::Connection c;
    c.OpenFile(inventory_);
    data::Dataset d(&c);
    d.SetCommandText("select * from [Obce] where [Nazev] like '%hora%'");
    d.Open();
    ASSERT_FALSE(d.Eof());
    EXPECT_EQ(d.FieldByName("Pocet").AsInteger(), 85);
    d.Edit();
    d.FieldByName("Pocet").SetAsInteger(90);
    d.Post();
  }
  // Reads the source file directly to show that the edit made through the link reached it.
  data::Connection src;
  src.OpenFile(other_);
  data::Dataset s(&src);
  s.SetCommandText("select * from [Obce] where [Nazev]='Kraví Hora'");
  s.Open();
  ASSERT_FALSE(s.Eof());
  s.Close();
  // Reopening re-reads the row, so the check sees the stored value.
  s.Open();
  EXPECT_EQ(s.FieldByName("Pocet").AsInteger(), 90);
}

TEST_F(LinkTableTest, SameInventoryIsRefused) {
  // Answers the one message box that the refusal shows.
  desk_.Answer(desk::mrOk);
  Link("Obce;Access;" + inventory_);
  ASSERT_EQ(desk_.shown().size(), 1u);
  EXPECT_TRUE(ShowedText(desk_.shown()[0], "Tatáž tabulka"));
  EXPECT_EQ(Column("Obce", "Nazev"), (std::vector<std::string>{"Vlastní"}));
}

TEST_F(LinkTableTest, SameInventorySpelledAnotherWayIsRefused) {
  // A symlinked file, a path containing "./" and a path through a symlinked folder all reach the
  // same file, so the refusal cannot rest on comparing the text of the paths.
  fs::create_symlink(inventory_, dir_ / "Odkaz.mdb");
  fs::create_directory_symlink(dir_, dir_ / "slozka");
  for (const std::string& spelled : {(dir_ / "Odkaz.mdb").string(), (dir_ / "./Obec.mdb").string(),
                                     (dir_ / "slozka/Obec.mdb").string()}) {
    desk_.Answer(desk::mrOk);
    Link("Obce;Access;" + spelled);
    ASSERT_FALSE(desk_.shown().empty()) << spelled;
    EXPECT_TRUE(ShowedText(desk_.shown().back(), "Tatáž tabulka")) << spelled;
  }
  EXPECT_EQ(Column("Obce", "Nazev"), (std::vector<std::string>{"Vlastní"}));
}

TEST_F(LinkTableTest, ExistingNameAnsweredNoCancelAndYes) {
  // No and Cancel both keep the inventory's own Obce.
  for (int answer : {desk::mrNo, desk::mrCancel}) {
    desk_.Answer(answer);
    Link("Obce;Access;" + other_);
    EXPECT_TRUE(ShowedText(desk_.shown().back(), "Tabulka 'Obce' již existuje. Přepsat?"));
    EXPECT_EQ(Column("Obce", "Nazev"), (std::vector<std::string>{"Vlastní"}));
  }
  // Yes replaces the table with the link.
  desk_.Answer(desk::mrYes);
  Link("Obce;Access;" + other_);
  EXPECT_EQ(Column("Obce", "Nazev"), (std::vector<std::string>{"Lhota", "Kraví Hora"}));
}

TEST_F(LinkTableTest, NothingChosenOrMissingInventoryChangesNothing) {
  log_.chosen = false;
  Link("Obce;Access;" + other_);
  EXPECT_EQ(Column("Obce", "Nazev"), (std::vector<std::string>{"Vlastní"}));
  desk_.Answer(desk::mrOk);
  // An inventory that does not exist gets a message and is not created.
  LinkTable((dir_ / "Neni.mdb").string(), app_.get(), 1);
  EXPECT_TRUE(ShowedText(desk_.shown().back(), "Nelze otevřít soubor"));
  EXPECT_FALSE(fs::exists(dir_ / "Neni.mdb"));
}

TEST_F(LinkTableTest, ParadoxRefusedAndExistingTableKept) {
  // No answer is scripted: a question would raise the desk's own error, not Paradox's.
  try {
    Link("Obce;Paradox 7.X;" + dir_.string());
    FAIL() << "Paradox link accepted";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("Paradox"), std::string::npos);
  }
  // The error is thrown before any message box is shown.
  EXPECT_TRUE(desk_.shown().empty());
  EXPECT_EQ(Column("Obce", "Nazev"), (std::vector<std::string>{"Vlastní"}));
}

TEST_F(LinkTableTest, DBaseTableLinkedAndEditReachesTheFile) {
  const std::string dbf = (dir_ / "Vrstvy.dbf").string();
  // The table is created with shapelib, and the link path names the folder with the table name as
  // the file's base name.
  DBFHandle h = DBFCreate(dbf.c_str());
  ASSERT_NE(h, nullptr);
  DBFAddField(h, "NAZEV", FTString, 20, 0);
  DBFAddField(h, "DELKA", FTDouble, 10, 2);
  DBFWriteStringAttribute(h, 0, 0, "Silnice");  // plain ASCII, code page does not matter
  DBFWriteDoubleAttribute(h, 0, 1, 12.5);
  DBFWriteStringAttribute(h, 1, 0, "Cesta");
  DBFWriteDoubleAttribute(h, 1, 1, 3.0);
  DBFClose(h);

  Link("Vrstvy;dBase;" + dir_.string());
  EXPECT_EQ(Column("Vrstvy", "NAZEV"), (std::vector<std::string>{"Silnice", "Cesta"}));
  {
    data::Connection c;
    c.OpenFile(inventory_);
    data::Dataset d(&c);
    d.SetCommandText("select * from [Vrstvy] where [NAZEV]='Cesta'");
    d.Open();
    ASSERT_FALSE(d.Eof());
    d.Edit();
    d.FieldByName("NAZEV").SetAsString("Polní cesta");
    d.FieldByName("DELKA").SetAsFloat(4.25);
    d.Post();
  }
  h = DBFOpen(dbf.c_str(), "rb");
  ASSERT_NE(h, nullptr);
  EXPECT_DOUBLE_EQ(DBFReadDoubleAttribute(h, 1, 1), 4.25);
  std::string stored = DBFReadStringAttribute(h, 1, 0);
  DBFClose(h);
  EXPECT_EQ(stored.substr(0, 5), "Poln\xed");  // windows-1250 in the file
}

TEST_F(LinkTableTest, ExcelSheetLinkedReadAndSearchedButNotEdited) {
  // A small workbook made once with a spreadsheet library: sheet "Lampy" with a header
  // row (ID, Ulice, Vyska, Poznamka) and three rows with Czech street names.
  const fs::path xls = dir_ / "Lampy.xls";
  // Copied so the test works on its own file inside dir_.
  fs::copy_file(fs::path(EVIDOR_SOURCE_DIR) / "settings/testdata/Lampy.xls", xls);

  Link("Lampy;Excel 8.0;" + xls.string());
  // Read like any table after reopening, Czech text intact.
  EXPECT_EQ(Column("Lampy", "Ulice"),
            (std::vector<std::string>{"Náměstí Míru", "Žižkova", "Čechova"}));
  // Column reads AsString, so the numbers are compared as the strings the link returns.
  EXPECT_EQ(Column("Lampy", "Vyska"), (std::vector<std::string>{"6,5", "8", "4,25"}));

  data::Connection c;
  c.OpenFile(inventory_);
  data::Dataset d(&c);
  // The lowercase pattern matches only the one capitalised name, and the loop below checks that no
  // second row follows.
  d.SetCommandText("select * from [Lampy] where [Ulice] like 'ž%'");
  d.Open();
  ASSERT_FALSE(d.Eof());
  EXPECT_EQ(d.FieldByName("Ulice").AsString(), "Žižkova");
  d.Next();
  EXPECT_TRUE(d.Eof());

  // A workbook is a read-only source: an edit is refused with a message and the
  // sheet keeps its values.
  d.First();
  d.Edit();
  d.FieldByName("Ulice").SetAsString("Husova");
  try {
    d.Post();
    FAIL() << "an edit of a workbook row was accepted";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("jen pro čtení"), std::string::npos) << e.what();
  }
  // Drops the pending edit after the refused Post, and the reread below shows the sheet unchanged.
  d.Cancel();
  EXPECT_EQ(Column("Lampy", "Ulice"),
            (std::vector<std::string>{"Náměstí Míru", "Žižkova", "Čechova"}));
}

}  // namespace
}  // namespace evidor
