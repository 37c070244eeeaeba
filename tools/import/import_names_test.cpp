// Names carried in a Jet file are data, never statements: a crafted table, column or
// index name is refused with a note and runs nothing, and names printed on the
// terminal carry no control characters. The names come from a made-up source, as the
// reader would hand them over from any file.
#include <sqlite3.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "platform/data/data.h"
#include "tools/import/importer.h"
#include "tools/import/jet_reader.h"
#include "tools/import/made_up_jet.h"

namespace evidor::import {
namespace {

namespace fs = std::filesystem;
using testing::Int;
using testing::MadeUpJet;
using testing::Text;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;




// Every test column gets size 50, so a text column is created as TEXT(50). Other fields keep their
// defaults.
JetColumnDef Column(const std::string& name, JetType type) {
  JetColumnDef c;
  c.name = name;
  c.type = type;
  c.size = 50;
  return c;
}

// Makes a fresh directory under the temporary path and removes it with its contents on
// destruction. The error_code overload keeps the destructor from throwing.
class Folder {
 public:
  Folder() {
    std::string tmpl = (fs::temp_directory_path() / "evidor-names-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// Opens its own read-only handle, so the checks see only what reached the file. It returns the
// first column of each row as text, with NULL shown as "<null>".
std::vector<std::string> Query(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  std::vector<std::string> out;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
  while (sqlite3_step(st) == SQLITE_ROW) {
    const unsigned char* p = sqlite3_column_text(st, 0);
    out.emplace_back(p ? reinterpret_cast<const char*>(p) : "<null>");
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

TEST(ImportNames, CraftedNamesAreRefusedAndRunNothing) {
  Folder dir;
  // Another inventory in the same folder, which a crafted name tries to reach.
  const std::string other = dir.File("Jine.mdb");
  {
    // The other inventory gets one table, which must still exist after the import.
    data::Connection::CreateDatabase(other);
    data::Connection c;
    c.OpenFile(other);
    c.Execute("create table Znacky (ID LONG)");
  }
  // If a name were pasted into SQL, this tail would attach the other inventory and drop its table.
  const std::string attack = "; attach '" + other + "' as o; drop table o.[Znacky]; --";

  MadeUpJet jet;
  {
    JetTableDef obce;
    obce.name = "Obce";
    obce.columns = {Column("ID", JetType::Long), Column("Nazev", JetType::Text)};
    JetIndexDef by_name;
    // The name tries to close the bracket and finish the index statement on its own.
    by_name.name = "x] on [Obce] ([Nazev])" + attack;
    by_name.keys = {{1, false}};
    JetIndexDef plain;
    plain.name = "Nazev";
    plain.keys = {{1, false}};
    obce.indexes = {by_name, plain};
    jet.Add(obce, {{Int(1), Text("Chrudim")}, {Int(2), Text("Pardubice")}});

    JetTableDef ulice;
    ulice.name = "Ulice";
    ulice.columns = {Column("ID", JetType::Long),
                     Column("a]) values (1)" + attack, JetType::Text)};
    JetIndexDef on_bad;
    on_bad.name = "Spatny";
    on_bad.keys = {{1, false}};
    ulice.indexes = {on_bad};
    jet.Add(ulice, {{Int(7), Text("x")}});

    JetTableDef evil;
    // The table name tries to end its own create statement and drop Obce.
    evil.name = "T] (a); drop table [Obce]" + attack;
    evil.columns = {Column("ID", JetType::Long)};
    jet.Add(evil, {{Int(1)}});
  }

  const std::string target = dir.File("Nova.mdb");
  data::Connection::CreateDatabase(target);
  ImportResult result;
  {
    data::Connection c;
    c.OpenFile(target);
    // Refused names become notes, so the conversion itself must not throw.
    EXPECT_NO_THROW(result = ConvertJetFile(jet, c, nullptr));
  }

  EXPECT_EQ(Query(other, "select name from sqlite_master where type='table'"),
            std::vector<std::string>{"Znacky"});
  // Ordered by rowid, so the list also shows creation order; the crafted table is absent.
  EXPECT_EQ(Query(target, "select name from sqlite_master where type='table' order by rowid"),
            (std::vector<std::string>{"Obce", "Ulice"}));
  EXPECT_EQ(Query(target, "select Nazev from Obce order by ID"),
            (std::vector<std::string>{"Chrudim", "Pardubice"}));
  EXPECT_EQ(Query(target, "select name from pragma_table_info('Ulice')"),
            std::vector<std::string>{"ID"});
  EXPECT_EQ(Query(target, "select ID from Ulice"), std::vector<std::string>{"7"});
  // The plain index is made; the crafted one is not, under no name.
  EXPECT_EQ(Query(target, "select name from sqlite_master where type='index'"),
            std::vector<std::string>{"Obce_Nazev"});

  // The reason comes from the name check; the advice that follows it is appended by Acceptable.
  const std::string refused = "nesmí obsahovat znak \"]\". Název změňte";
  EXPECT_THAT(result.notes, Contains(AllOf(HasSubstr("Index „Obce.x]"), HasSubstr("“ nebyl vytvořen: "),
                                           HasSubstr(refused))));
  EXPECT_THAT(result.notes, Contains(AllOf(HasSubstr("Sloupec „Ulice.a]"),
                                           HasSubstr("“ nebyl převeden: "), HasSubstr(refused))));
  EXPECT_THAT(result.notes, Contains(AllOf(HasSubstr("Tabulka „T]"),
                                           HasSubstr("“ nebyla převedena: "), HasSubstr(refused))));
  // The completeness check comes before the name check, so this index, whose name is ordinary,
  // gets the note about a column that was not carried over.
  EXPECT_THAT(result.notes, Contains(HasSubstr("Index „Ulice.Spatny“: obsahuje nepřevedený")));
  // Only Obce and Ulice are converted; the crafted table adds no result.
  ASSERT_EQ(result.tables.size(), 2u);
}

// C0 control characters, DEL and a C1 character written as UTF-8 are removed. A lone byte that is
// not valid UTF-8 is replaced rather than dropped. Letters with diacritics pass unchanged.
TEST(ImportNames, TerminalTextDropsControlCharacters) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"Účtenky", "Účtenky"},
      {"\x1b[2J\x1b]0;titulek\x07Obce", "[2J]0;titulekObce"},  // ESC, BEL
      {"a\rb\nc\td", "abcd"},                                  // no faked lines
      {"x\xc2\x9b" "31my", "x31my"},                           // C1 CSI as UTF-8
      {"x\x9b" "31m", "x\xef\xbf\xbd" "31m"},                  // a stray 8-bit CSI byte
      {"del\x7f", "del"},
  };
  for (const Case& c : cases) EXPECT_EQ(TerminalText(c.in), c.out) << c.in;
}

// The summary filters names the same way. Because the carriage return is dropped, the fake summary
// line inside the table name stays on the table's own indented line.
TEST(ImportNames, SummaryPrintsNamesWithoutControlCharacters) {
  ImportResult r;
  r.source = "zdroj.mdb";
  r.target = "cil.mdb";
  r.jet_version = 4;
  r.tables.push_back({"Obce\x1b[1A\rPřevedeno tabulek: 99", 3, 3, 0});
  r.notes.push_back("Index „x\x1b]0;y\x07“ nebyl vytvořen.");
  std::ostringstream out;
  PrintSummary(r, out);
  EXPECT_THAT(out.str(), Not(HasSubstr("\x1b")));
  EXPECT_THAT(out.str(), Not(HasSubstr("\x07")));
  EXPECT_THAT(out.str(), Not(HasSubstr("\r")));
  EXPECT_THAT(out.str(), HasSubstr("  Obce[1APřevedeno tabulek: 99"));
  EXPECT_THAT(out.str(), HasSubstr("Index „x]0;y“ nebyl vytvořen."));
}

}  // namespace
}  // namespace evidor::import
