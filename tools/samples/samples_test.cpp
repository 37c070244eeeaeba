/*
 * Checks the sample installation that WriteInstallation writes: its directory layout, the registry
 * aliases, the catalogue and rows of the three inventory files, the attachments, the column types
 * and the rules for rewriting and caching. SetUpTestSuite writes one installation into a fresh
 * temporary directory, and every test reads it through Inst(). Tests that write work on copies or
 * on new subdirectories under root_, so the shared installation stays as it was written. Db reads
 * the files directly through SQLite and sees the stored text, while a few tests open the same
 * files through data::Connection and data::Dataset to check what that layer reports.
 */
#include "tools/samples/samples.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/data/data.h"
#include "platform/data/jet_types.h"
#include "platform/error.h"
#include "platform/registry/registry.h"
#include "tools/samples/pictures.h"

namespace evidor::samples {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using Rows = std::vector<std::vector<std::string>>;

// Plain SQL on an inventory file, every value as text ("NULL" for null).
class Db {
 public:
  // SQLITE_OPEN_CREATE is not passed, so a path with no file fails here instead of yielding a new
  // empty database.
  explicit Db(const fs::path& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot open " + file.string());
  }
  ~Db() { sqlite3_close(db_); }
  // Steps the one prepared statement through all its rows and turns every column into text. A
  // number comes back in SQLite's text form, such as 12 as "12". A SQL null gives a null pointer
  // from sqlite3_column_text and is stored as "NULL", so it differs from an empty string.
  Rows Query(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
      throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
    Rows rows;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        const unsigned char* t = sqlite3_column_text(stmt, i);
        row.push_back(t ? reinterpret_cast<const char*>(t) : "NULL");
      }
      rows.push_back(row);
    }
    sqlite3_finalize(stmt);
    return rows;
  }
  // Gives "" when the query returns no row. Tests therefore compare against "" for a missing value
  // and against "NULL" for a null one.
  std::string One(const std::string& sql) {
    Rows r = Query(sql);
    return r.empty() || r[0].empty() ? "" : r[0][0];
  }
  // The brackets quote the table name, so names with diacritics or reserved words work unchanged.
  int Count(const std::string& table) { return std::stoi(One("select count(*) from [" + table + "]")); }
  // Keeps only the first column of each row, whatever the query selects.
  std::vector<std::string> Column(const std::string& sql) {
    std::vector<std::string> out;
    for (auto& r : Query(sql)) out.push_back(r[0]);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

// The catalogue columns in a fixed order, so a whole catalogue compares as a vector of rows.
// [Table] is bracketed because TABLE is an SQL keyword.
constexpr const char* kCatalogue =
    "select Title, Name, [Table], ShowItems, SortItems, FileItems, Ciselniky, Parametry, "
    "Odkazy from _Tables";

// One installation for the whole suite: writing it is the slow part.
class Samples : public ::testing::Test {
 protected:
  // mkdtemp replaces the XXXXXX in place, which is why the string's own buffer is passed; pattern
  // then holds the created directory. If the ASSERT fails, it only returns from this function, and
  // root_ stays null.
  static void SetUpTestSuite() {
    std::string pattern = (fs::temp_directory_path() / "evidor-samples-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // Both objects live on the heap because they must outlive every test in the suite.
    // TearDownTestSuite deletes them.
    root_ = new fs::path(pattern);
    installation_ = new Installation(WriteInstallation(*root_ / "instalace"));
  }
  static void TearDownTestSuite() {
    // Removes the whole tree, including the copies, caches and rewritten installations that later
    // tests create under root_.
    fs::remove_all(*root_);
    delete installation_;
    delete root_;
  }
  static const Installation& Inst() { return *installation_; }
  static fs::path Evidor(const std::string& name) { return Inst().evidor_dir / name; }

  static fs::path* root_;
  static Installation* installation_;
};
fs::path* Samples::root_ = nullptr;
Installation* Samples::installation_ = nullptr;

// Names, files and icons that the installation must contain, and no ".tmp" left from writing.
TEST_F(Samples, DirectoryLayout) {
  EXPECT_EQ(Inst().evidor_dir.filename(), "Evidor");
  EXPECT_EQ(Inst().work_dir.filename(), "Pracovní");
  EXPECT_EQ(Inst().icon_dir.filename(), "Ikony");
  EXPECT_TRUE(fs::is_directory(Inst().work_dir));
  for (const char* name : {"vlozit.gif", "upravit.gif", "smazat.gif", "mapa.gif", "fileopen.gif",
                           "filedel.gif", "Obce.mdb", "EvdDopZn.mdb", "Synteticka1000.mdb"})
    EXPECT_TRUE(fs::is_regular_file(Evidor(name))) << name;
  // Each sign that Signs() lists needs a picture named by its code in the icon directory.
  for (const SignInfo& s : Signs())
    EXPECT_TRUE(fs::is_regular_file(Inst().icon_dir / (s.code + ".gif"))) << s.code;
  // The preview the new-panel form shows before a sign is chosen.
  EXPECT_TRUE(fs::is_regular_file(Inst().icon_dir / "e11.gif"));
  // No temporary files are left behind.
  for (const auto& e : fs::directory_iterator(Inst().evidor_dir))
    EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
}

// Points the registry at the installation root through EVIDOR_REGISTRY_DIR, then reads the alias
// key back.
TEST_F(Samples, RegistryHoldsTheAliases) {
  // The old value is copied into a string before setenv runs, because setenv may invalidate the
  // pointer getenv returned.
  const char* old = std::getenv("EVIDOR_REGISTRY_DIR");
  std::string saved = old ? old : "";
  setenv("EVIDOR_REGISTRY_DIR", Inst().root.c_str(), 1);
  auto key = registry::Key::OpenReadOnly(registry::Root::CurrentUser, kAliasKey);
  ASSERT_TRUE(key.has_value());
  // ElementsAre checks the order of the value names as well as the names themselves.
  EXPECT_THAT(key->ValueNames(), ElementsAre("Evidor", "Pracovní", "Ikony"));
  EXPECT_EQ(key->ReadString("Evidor"), Inst().evidor_dir.string());
  EXPECT_EQ(key->ReadString("Pracovní"), Inst().work_dir.string());
  EXPECT_EQ(key->ReadString("Ikony"), Inst().icon_dir.string());
  // Restores the variable, or removes it if it was unset, so later tests see the environment as it
  // was.
  if (old) setenv("EVIDOR_REGISTRY_DIR", saved.c_str(), 1);
  else unsetenv("EVIDOR_REGISTRY_DIR");
  EXPECT_TRUE(fs::is_regular_file(Inst().root / "user.reg"));
}

TEST_F(Samples, ObceCatalogueAndRows) {
  Db db(Evidor("Obce.mdb"));
  // Six catalogue rows in stored order. Code-list and parameter tables have an empty Title. In the
  // list fields, semicolons separate entries and commas separate the parts of an entry.
  const Rows catalogue = {
      {"Obce", "Obce a města", "Objekty", "2,14,16,5..7", "2,5..7", "11,12",
       "KOD_DRUH,CisDruh,KOD,Druh;KOD_OKRES,CisOkres,KOD,Okres,Kraj",
       "Název,EvdDopZn,Dopravní značení v obci,Název,Obec", "foto,Fotografie,foto,11,Snímek,2,16"},
      {"Budovy", "Budovy obce", "Budovy", "3..6", "3..5", "7", "", "", ""},
      {"Komunikace", "Místní komunikace", "Komunikace", "2..6", "2..4", "", "", "", ""},
      {"", "Parametry komunikace", "ParKomunikace", "1..4", "", "", "", "Číslo", "Komunikace"},
      {"", "Druhy obcí", "CisDruh", "0,1", "", "", "", "", ""},
      {"", "Okresy", "CisOkres", "0..2", "", "", "", "", ""},
  };
  // Exact equality, so row order and every field count, and empty strings must really be empty.
  EXPECT_EQ(db.Query(kCatalogue), catalogue);

  struct Count {
    const char* table;
    int rows;
  };
  // The row count of each table. The joined count below must equal the 12 objects.
  for (Count c : {Count{"Objekty", 12}, Count{"CisDruh", 4}, Count{"CisOkres", 9},
                  Count{"Budovy", 9}, Count{"Komunikace", 7}, Count{"ParKomunikace", 6}})
    EXPECT_EQ(db.Count(c.table), c.rows) << c.table;

  // The joined list: every object once; one without a kind; every district code known.
  EXPECT_EQ(db.One("select count(*) from ([Objekty] A left outer join [CisDruh] B on "
                   "B.[KOD]=A.[KOD_DRUH]) left outer join [CisOkres] C on C.[KOD]=A.[KOD_OKRES]"),
            "12");
  // The one object without a kind. The left outer join above still counts it once.
  EXPECT_EQ(db.One("select count(*) from Objekty where KOD_DRUH is null"), "1");
  EXPECT_EQ(db.One("select count(*) from Objekty A where not exists "
                   "(select * from CisOkres C where C.KOD=A.KOD_OKRES)"),
            "0");
  // Positions the catalogue names: 11 is the photo column, 14 and 16 code-list texts.
  EXPECT_EQ(db.One("select name from pragma_table_info('Objekty') where cid=11"), "Foto");
  // The FileItems field "11,12" in the catalogue names both this column and the photo column at
  // position 11.
  EXPECT_EQ(db.One("select name from pragma_table_info('Objekty') where cid=12"), "Dokumenty");
  // Values the searches and the apostrophe handling are tried on.
  EXPECT_EQ(db.One("select Starosta from Objekty where ID=5"), "Jan O'Brien");
  // Dates are stored as ISO text and compared as text.
  EXPECT_EQ(db.One("select Založeno from Objekty where ID=1"), "1276-01-01");
  // Object 11 has no area, and Db reports that as "NULL".
  EXPECT_EQ(db.One("select Rozloha from Objekty where ID=11"), "NULL");
  // Every object carries an ECO value.
  EXPECT_EQ(db.One("select count(*) from Objekty where ECO is null"), "0");
  // Parameter rows hang on road numbers that sub-table rows have.
  EXPECT_EQ(db.One("select count(*) from ParKomunikace P where not exists "
                   "(select * from Komunikace K where K.[Číslo]=P.[Číslo])"),
            "0");
}

// Each Foto or Dokumenty value is a comma-separated list of file names relative to the Obce
// directory.
TEST_F(Samples, ObceAttachmentsExist) {
  Db db(Evidor("Obce.mdb"));
  const fs::path docs = Evidor("Obce");
  std::vector<std::string> lists = db.Column(
      "select Foto from Objekty where Foto is not null union all "
      "select Dokumenty from Objekty where Dokumenty is not null union all "
      "select Foto from Budovy where Foto is not null");
  // At least ten lists, so the loop below cannot pass by having nothing to check.
  ASSERT_GE(lists.size(), 10u);
  for (const std::string& list : lists) {
    std::stringstream names(list);
    // Splits on commas without trimming, so a space after a comma would make the check look for a
    // different file name.
    for (std::string name; std::getline(names, name, ',');)
      EXPECT_TRUE(fs::is_regular_file(docs / name)) << name;
  }
  // If the file is missing, the read fails and head keeps its eight zero bytes, so the comparison
  // fails too.
  std::ifstream pdf(docs / "zprava_2023.pdf", std::ios::binary);
  std::string head(8, '\0');
  pdf.read(head.data(), 8);
  EXPECT_EQ(head, "%PDF-1.4");
}

// The traffic-sign inventory: catalogue, counts, the tie to the map, panel order, pictures and the
// link back to the municipalities.
TEST_F(Samples, SignInventory) {
  Db db(Evidor("EvdDopZn.mdb"));
  const Rows catalogue = {
      {"Dopravní značení", "Sloupky dopravního značení", "Objekty", "1..5", "1,2,5", "7", "",
       "Obec,Obce,Obec v evidenci obcí,Obec,Název", "foto,Fotografie,foto,7,Sloupek,1,2"},
      {"Dopravní značky", "Tabule", "Tabule", "", "", "", "KOD_ZN,CisZnacky,KOD,Název,Značka", "",
       ""},
      {"", "Číselník dopravních značek", "CisZnacky", "0..2", "", "", "", "", ""},
      {"", "Úseky", "Useky", "", "", "", "", "", ""},
  };
  EXPECT_EQ(db.Query(kCatalogue), catalogue);
  EXPECT_EQ(db.Count("Objekty"), 10);
  EXPECT_EQ(db.Count("Useky"), 13);
  EXPECT_EQ(db.Count("Tabule"), 13);
  // One code-list row per entry in Signs().
  EXPECT_EQ(db.Count("CisZnacky"), static_cast<int>(Signs().size()));
  // Objects are tied to the map through "Useky" only.
  EXPECT_EQ(db.One("select count(*) from pragma_table_info('Objekty') where name='ECO'"), "0");
  // Object 1 has two road sections. Object 999 is referenced below only through its section 5999.
  EXPECT_EQ(db.Column("select ECO from Useky where OBJ_ID=1 order by ECO"),
            (std::vector<std::string>{"5001", "5002"}));
  EXPECT_EQ(db.One("select OBJ_ID from Useky where ECO=5999"), "999");  // its object is gone
  // Panels are stored bottom first: only "Pořadí" puts them in place.
  EXPECT_EQ(db.Column("select KOD_ZN from Tabule where OBJ_ID=6 order by ID"),
            (std::vector<std::string>{"P4", "C2a", "B2"}));
  // Ordered by ID, the panels of object 6 are P4, C2a, B2. Ordered by Pořadí, the order is
  // reversed.
  EXPECT_EQ(db.Column("select KOD_ZN from Tabule where OBJ_ID=6 order by [Pořadí]"),
            (std::vector<std::string>{"B2", "C2a", "P4"}));
  // Every sign has its picture in the icon directory.
  for (const std::string& code : db.Column("select [Značka] from CisZnacky"))
    EXPECT_TRUE(fs::is_regular_file(Inst().icon_dir / (code + ".gif"))) << code;
  // Here each Foto is a single name, relative to the EvdDopZn directory, and is not split on
  // commas.
  for (const std::string& photo : db.Column("select Foto from Objekty where Foto is not null"))
    EXPECT_TRUE(fs::is_regular_file(Evidor("EvdDopZn") / photo)) << photo;
  // The link from the municipalities' list finds posts by the town's name.
  Db obce(Evidor("Obce.mdb"));
  // The town name is pasted into the SQL as a quoted literal. The check therefore holds only for
  // names without an apostrophe.
  for (const std::string& town : db.Column("select distinct Obec from Objekty"))
    EXPECT_EQ(obce.One("select count(*) from Objekty where [Název]='" + town + "'"), "1") << town;
}

TEST_F(Samples, SyntheticInventory) {
  Db db(Evidor("Synteticka1000.mdb"));
  // Only the first catalogue row is compared.
  EXPECT_EQ(db.Query(kCatalogue)[0],
            (std::vector<std::string>{"Syntetická evidence", "Syntetické objekty", "Objekty",
                                      "2,10,12,5,6", "2,5,6", "",
                                      "KOD_DRUH,CisDruh,KOD,Druh;KOD_STAV,CisStav,KOD,Stav,Popis",
                                      "", ""}));
  EXPECT_EQ(db.Count("Objekty"), 1000);
  EXPECT_EQ(db.Count("CisDruh"), 20);
  EXPECT_EQ(db.Count("CisStav"), 5);
  // Twenty objects are stored without a kind.
  EXPECT_EQ(db.One("select count(*) from Objekty where KOD_DRUH is null"), "20");
  EXPECT_EQ(db.One("select min(ID) || '-' || max(ID) from Objekty"), "1-1000");
  // The list statement runs as plain SQL once "order by A.ID" is there: 14 columns.
  Rows list = db.Query(SyntheticListStatement());
  // One row per object, so none of the joins duplicates a row.
  ASSERT_EQ(list.size(), 1000u);
  EXPECT_EQ(list[0].size(), 14u);
  // IDs run from 1 to 1000 and the list is ordered by A.ID, so index 49 is object 50.
  EXPECT_EQ(list[49][9], "NULL");  // object 50 has no kind, so no joined code
}

// The declared SQLite type of each column must equal what DeclaredTypeForJet gives for its Jet
// type, and the dataset layer must report the matching field kind.
TEST_F(Samples, ColumnsHaveTheDeclaredTypesOfTheJetTable) {
  Db db(Evidor("Obce.mdb"));
  struct Case {
    const char* column;
    const char* jet;
  };
  for (Case c : {Case{"ECO", "LONG"}, Case{"Název", "TEXT(50)"}, Case{"KOD_OKRES", "TEXT(6)"},
                 Case{"Rozloha", "DOUBLE"}, Case{"Založeno", "DATETIME"}, Case{"Pověřená", "BIT"},
                 Case{"Poznámka", "MEMO"}}) {
    // The expected value comes from the mapping itself, so the test follows DeclaredTypeForJet
    // rather than fixed type strings.
    EXPECT_EQ(db.One(std::string("select type from pragma_table_info('Objekty') where name='") +
                     c.column + "'"),
              data::DeclaredTypeForJet(c.jet))
        << c.column;
  }
  // The kinds the dataset layer reports for them.
  data::Connection connection;
  connection.OpenFile(Evidor("Obce.mdb").string());
  data::Dataset objects(&connection);
  objects.SetCommandText("select * from Objekty");
  objects.Open();
  struct Kind {
    const char* column;
    data::FieldType type;
  };
  // ID has no Jet case above but is reported as autoincrement.
  for (Kind k : {Kind{"ID", data::ftAutoInc}, Kind{"ECO", data::ftInteger},
                 Kind{"Název", data::ftString}, Kind{"Rozloha", data::ftFloat},
                 Kind{"Založeno", data::ftDateTime}, Kind{"Pověřená", data::ftBoolean},
                 Kind{"Poznámka", data::ftMemo}}) {
    EXPECT_EQ(objects.FieldByName(k.column).DataType(), k.type) << k.column;
  }
  // The dataset is closed before its connection.
  objects.Close();
  connection.Close();
}

// Works on a copy of each file so the shared installation is not changed. overwrite_existing
// replaces any earlier copy with the same name.
TEST_F(Samples, NumericCodeListKeysNumberNewCodes) {
  for (const fs::path& file : {Evidor("Obce.mdb"), Evidor("Synteticka1000.mdb")}) {
    SCOPED_TRACE(file.filename().string());
    const fs::path copy = *root_ / ("kopie-" + file.filename().string());
    fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
    data::Connection connection;
    connection.OpenFile(copy.string());
    data::Dataset codes(&connection);
    codes.SetCommandText("select * from [CisDruh]");
    codes.Open();
    EXPECT_EQ(codes.FieldByName("KOD").DataType(), data::ftAutoInc);
    // A new code as the edit form adds it: only its text is given.
    codes.Append();
    codes.FieldByName("Druh").SetAsString("Nový druh");
    codes.Post();
    // The key is read after Post, so it is the value generated on insert.
    const std::string key = codes.FieldByName("KOD").AsString();
    // Both are closed before Db opens the copy as a separate connection, which then sees the
    // committed row.
    codes.Close();
    connection.Close();
    Db db(copy);
    // The new code is the largest key and holds the given text. Being above 1 shows it was
    // numbered after the existing codes.
    EXPECT_EQ(db.One("select max(KOD) from CisDruh"), key);
    EXPECT_EQ(db.One("select Druh from CisDruh where KOD=" + key), "Nový druh");
    EXPECT_GT(std::stoi(key), 1);
  }
}

// Writing into an existing installation without overwrite throws Error. A fresh directory takes a
// first write, and with overwrite set it takes a second write that gives byte-identical icons and
// identical rows.
TEST_F(Samples, RefusesAFilledDirectoryAndRewritesTheSameContent) {
  EXPECT_THROW(WriteInstallation(Inst().root), Error);
  const fs::path copy = *root_ / "znovu";
  InstallationOptions options;
  // With no synthetic sizes, no Synteticka file is written, as the check below confirms.
  options.synthetic_sizes = {};
  WriteInstallation(copy, options);
  options.overwrite = true;
  WriteInstallation(copy, options);  // a second run replaces the files
  for (const char* name : {"vlozit.gif", "mapa.gif"}) {
    // Each file is read whole through rdbuf and compared byte for byte.
    std::ifstream a(Evidor(name), std::ios::binary), b(copy / "Evidor" / name, std::ios::binary);
    std::stringstream sa, sb;
    sa << a.rdbuf();
    sb << b.rdbuf();
    EXPECT_EQ(sa.str(), sb.str()) << name;
  }
  EXPECT_FALSE(fs::exists(copy / "Evidor" / "Synteticka1000.mdb"));
  Db again(copy / "Evidor" / "Obce.mdb");
  Db first(Evidor("Obce.mdb"));
  EXPECT_EQ(again.Query("select * from Objekty"), first.Query("select * from Objekty"));
  EXPECT_EQ(again.Query("select * from _Tables"), first.Query("select * from _Tables"));
}

// The file name carries the size. A second call with the same size returns the same path and
// leaves the file untouched, as its unchanged write time shows.
TEST_F(Samples, EnsureSyntheticInventoryKeepsACachedFile) {
  const fs::path cache = *root_ / "cache";
  fs::path file = EnsureSyntheticInventory(cache, 120);
  EXPECT_EQ(file.filename(), "Synteticka120.mdb");
  auto written = fs::last_write_time(file);
  EXPECT_EQ(EnsureSyntheticInventory(cache, 120), file);
  EXPECT_EQ(fs::last_write_time(file), written);
  EXPECT_EQ(Db(file).Count("Objekty"), 120);
}

}  // namespace
}  // namespace evidor::samples
