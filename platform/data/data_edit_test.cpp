// Record changes on both engines: inserts with their new ID, updates, deletes,
// conversions, failures that leave nothing behind, optimistic locking between programs;
// on files also busy databases and files without the write-ahead log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "platform/data/data.h"
#include "platform/data/jet_types.h"
#include "platform/data/test_support.h"
#include "platform/text/regional.h"

namespace evidor::data {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::Engine;
using testing::JetConnectionString;
using testing::TempDir;

// Fixture shared by the tests on both engines and the file-only tests: Create builds a fresh
// inventory with three tables and seed rows, and Values reads back what is stored through a
// dataset of its own.
class EditTestBase {
 protected:
  void Create(Engine engine) {
    // Set before any conversion: the expected texts such as "12,5" and "3.3.2004" are in the Czech
    // regional format.
    text::SetCurrentFormat(text::RegionalFormat::Czech());
    path_ = dir_.File("Obec.mdb");
    EVIDOR_OPEN_FRESH_INVENTORY(engine, con_, path_, conninfo_);
    // Nazev TEXT(10) NOT NULL drives the too-long and required-field cases, POCET SHORT the
    // out-of-range case, and Stav's default is checked after an insert.
    CreateTable(con_, "Objekty",
                {{"ID", "COUNTER"}, {"ECO", "LONG"}, {"Nazev", "TEXT(10) NOT NULL"},
                 {"POCET", "SHORT"}, {"DELKA", "DOUBLE"}, {"DATUM", "DATETIME"},
                 {"Aktivni", "BIT"}, {"Stav", "TEXT(5) DEFAULT 'nový'"}});
    CreateTable(con_, "Znacky", {{"ID", "COUNTER"}, {"OBJ_ID", "LONG"}, {"TYP", "TEXT(10)"}});
    // _Tables has no ID column, so its rows can be found only by their values when they are
    // edited.
    CreateTable(con_, "_Tables",
                {{"Title", "TEXT(255)"}, {"Table", "TEXT(255)"}, {"ShowItems", "TEXT(255)"}});
    // The counters give Objekty 1 Hora, 2 Dub, 3 Lípa and Znacky 1 A, 2 B, 3 C, 4 D, with OBJ_ID
    // 1, 1, 2, 1; the tests rely on these numbers.
    con_.Execute(
        "insert into Objekty (ECO,Nazev,POCET) values (101,'Hora',1),(102,'Dub',2),"
        "(103,'Lípa',3);"
        "insert into Znacky (OBJ_ID,TYP) values (1,'A'),(1,'B'),(2,'C'),(1,'D');"
        "insert into _Tables values ('Obec','Objekty','0..3'),('Značky','Znacky','1');");
  }

  // Reads one field of every row as the user sees it, through a separate dataset, so results show
  // what is stored rather than what the dataset under test holds.
  std::vector<std::string> Values(const std::string& sql, const std::string& field) {
    Dataset ds(&con_);
    ds.SetCommandText(sql);
    ds.Open();
    std::vector<std::string> out;
    for (; !ds.Eof(); ds.Next()) out.push_back(ds.FieldByName(field).AsString());
    return out;
  }

  TempDir dir_;
  std::string path_;
  std::string conninfo_;
  Connection con_;
};

// Each TEST_P of this suite runs once per engine.
class EditTest : public EditTestBase, public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override { Create(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Engines, EditTest, ::testing::Values(Engine::File, Engine::Server),
                         testing::EngineName);

// What only a file shows: the engine's own handle, locks of other programs.
class FileEditTest : public EditTestBase, public ::testing::Test {
 protected:
  void SetUp() override { Create(Engine::File); }
};

// Inserts into an empty result, then checks the new ID, the default, the regional round trip and
// the stored form of the values.
TEST_P(EditTest, AppendAndPostGiveTheNewIdAndTheStoredValues) {
  Dataset ds(&con_);
  // ID=-1 matches nothing, so the appended record is the only one.
  ds.SetCommandText("select * from [Objekty] where ID=-1");
  ds.Open();
  ASSERT_TRUE(ds.Eof());
  ds.Append();
  EXPECT_EQ(ds.State(), dsInsert);
  // In insert state the appended record is current, so Eof is false.
  EXPECT_FALSE(ds.Eof());
  ds.FieldByName("Nazev").SetAsString("Chata");
  ds.FieldByName("ECO").SetAsInteger(104);
  ds.FieldByName("DELKA").SetAsString("12,5");
  ds.FieldByName("DATUM").SetAsString("3.3.2004");
  ds.FieldByName("Aktivni").SetAsBoolean(true);
  ds.Post();
  EXPECT_EQ(ds.State(), dsBrowse);
  // The three seeded rows took 1 to 3, so the counter gives 4.
  EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 4);
  // Stav was never assigned: the value comes from the database after Post.
  EXPECT_EQ(ds.FieldByName("Stav").AsString(), "nový");  // the column default, as stored
  EXPECT_EQ(ds.FieldByName("DELKA").AsString(), "12,5");

  EXPECT_THAT(Values("select * from Objekty where ID=4", "DATUM"), ElementsAre("3.3.2004"));
  // The Jet date literal #…# and True must be translated for the engine to find the row.
  EXPECT_THAT(Values("select * from Objekty where DATUM=#3/3/2004# and Aktivni=True", "ID"),
              ElementsAre("4"));
  // Only a file gives a raw engine handle to inspect the stored form.
  if (GetParam() == Engine::File) {
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(con_.Handle(), "select DATUM, Aktivni from Objekty where ID=4",
                               -1, &st, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  // Dates are stored as ISO text and booleans as 1, whatever the regional format.
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "2004-03-03");
  EXPECT_EQ(sqlite3_column_int(st, 1), 1);
  sqlite3_finalize(st);
  }

  // Deleted keys are not given out again.
  con_.Execute("delete from Objekty where ID=4");
  // With row 4 deleted, the next insert gets 5, not 4 again.
  ds.Append();
  ds.FieldByName("Nazev").SetAsString("Nová");
  ds.Post();
  EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 5);
}

TEST_P(EditTest, EditPostsOnlyTheRecordAndEmptyTextStoresNull) {
  Dataset ds(&con_);
  ds.SetCommandText("select * from [Objekty] where ID=2");
  ds.Open();
  ds.Edit();
  // Empty text stores null, not an empty or zero number.
  ds.FieldByName("POCET").SetAsString("");
  ds.FieldByName("Nazev").SetAsString("Buk");
  EXPECT_TRUE(ds.Modified());
  ds.Post();
  EXPECT_EQ(ds.FieldByName("Nazev").AsString(), "Buk");
  EXPECT_TRUE(ds.FieldByName("POCET").IsNull());
  EXPECT_THAT(Values("select * from Objekty order by ID", "Nazev"),
              ElementsAre("Hora", "Buk", "Lípa"));
  EXPECT_THAT(Values("select * from Objekty where POCET is null", "ID"), ElementsAre("2"));
}

// Cancel restores the edited values, and Cancel after Append returns to the record that was
// current before.
TEST_P(EditTest, CancelRestoresTheRecord) {
  Dataset ds(&con_);
  ds.SetCommandText("select * from [Objekty] order by ID");
  ds.Open();
  ds.Edit();
  ds.FieldByName("Nazev").SetAsString("Jiný");
  EXPECT_EQ(ds.FieldByName("Nazev").AsString(), "Jiný");
  ds.Cancel();
  EXPECT_EQ(ds.FieldByName("Nazev").AsString(), "Hora");
  ds.Append();
  ds.Cancel();
  // The appended-then-cancelled record is gone and record 1 is current again, so Next continues
  // with 2.
  EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 1);
  ds.Next();
  EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 2);
  EXPECT_THAT(Values("select * from Objekty order by ID", "Nazev"),
              ElementsAre("Hora", "Dub", "Lípa"));
}

// One rejected input: the field, the text assigned and a part of the Czech message expected.
struct BadValue {
  const char* field;
  const char* value;
  const char* message;
};

// Each bad value must raise ConversionError whose message names both the reason and the field;
// afterwards nothing counts as modified and ECO still holds 101.
TEST_P(EditTest, ValuesAFieldCannotTakeRaiseAConversionError) {
  const BadValue cases[] = {
      {"ECO", "abc", "není platné celé číslo"},
      {"ECO", "12,5", "není platné celé číslo"},
      {"POCET", "40000", "mimo rozsah"},
      {"DELKA", "dvanáct", "není platné číslo"},
      {"DATUM", "31.2.2004", "není platné datum"},
      {"Aktivni", "možná", "logická hodnota"},
      {"Nazev", "příliš dlouhý", "příliš dlouhý"},
  };
  Dataset ds(&con_);
  ds.SetCommandText("select * from [Objekty] where ID=1");
  ds.Open();
  ds.Edit();
  for (const BadValue& c : cases) {
    try {
      ds.FieldByName(c.field).SetAsString(c.value);
      ADD_FAILURE() << c.field << " took " << c.value;
    } catch (const ConversionError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.field;
      EXPECT_THAT(e.what(), HasSubstr(c.field)) << c.field;
    }
  }
  EXPECT_FALSE(ds.Modified());
  EXPECT_EQ(ds.FieldByName("ECO").AsInteger(), 101);
}

// Accepted forms: surrounding spaces around a number, a decimal point besides the comma, a date
// with time, and "ano" as true; read back in the regional format.
TEST_P(EditTest, GoodTextIsConvertedByType) {
  Dataset ds(&con_);
  ds.SetCommandText("select * from [Objekty] where ID=1");
  ds.Open();
  ds.Edit();
  ds.FieldByName("ECO").SetAsString(" 42 ");
  ds.FieldByName("DELKA").SetAsString("0.5");
  ds.FieldByName("DATUM").SetAsString("4.3.2004 10:30");
  ds.FieldByName("Aktivni").SetAsString("ano");
  ds.Post();
  EXPECT_EQ(ds.FieldByName("ECO").AsInteger(), 42);
  EXPECT_EQ(ds.FieldByName("DELKA").AsString(), "0,5");
  // The time is read back with seconds added.
  EXPECT_EQ(ds.FieldByName("DATUM").AsString(), "4.3.2004 10:30:00");
  EXPECT_EQ(ds.FieldByName("Aktivni").AsString(), "True");
}

// A NOT NULL violation must raise a Czech DataError, store nothing and leave the record in insert
// state so it can be corrected and posted.
TEST_P(EditTest, AFailingPostLeavesNoTraceAndKeepsTheRecordForCorrection) {
  Dataset ds(&con_);
  ds.SetCommandText("select * from [Objekty] where ID=-1");
  ds.Open();
  ds.Append();
  ds.FieldByName("ECO").SetAsInteger(200);  // Nazev is required and left empty
  try {
    ds.Post();
    FAIL() << "a record without Nazev was stored";
  } catch (const DataError& e) {
    EXPECT_THAT(e.what(), HasSubstr("Záznam nelze uložit"));
    EXPECT_THAT(e.what(), HasSubstr("povinné pole"));
  }
  EXPECT_EQ(ds.State(), dsInsert);
  // Still three rows: the failed insert stored nothing.
  EXPECT_THAT(Values("select count(*) as Pocet from Objekty", "Pocet"), ElementsAre("3"));
  ds.FieldByName("Nazev").SetAsString("Opraveno");
  ds.Post();
  // The failed insert may have used up a number (a server's sequence does), never more.
  int id = ds.FieldByName("ID").AsInteger();
  EXPECT_TRUE(id == 4 || id == 5) << id;
  EXPECT_THAT(Values("select * from Objekty where ID=" + std::to_string(id), "Nazev"),
              ElementsAre("Opraveno"));
  EXPECT_THAT(Values("select count(*) as Pocet from Objekty", "Pocet"), ElementsAre("4"));
}

// A join is not a single-table statement, so every change is refused.
TEST_P(EditTest, StatementsOverSeveralTablesCannotBeChanged) {
  Dataset ds(&con_);
  ds.SetCommandText(
      "select * from [Objekty] A left outer join [Znacky] B on B.[OBJ_ID]=A.[ID]");
  ds.Open();
  EXPECT_THROW(ds.Edit(), DataError);
  EXPECT_THROW(ds.Append(), DataError);
  EXPECT_THROW(ds.Delete(), DataError);
  EXPECT_THROW(ds.FieldByName("ECO").SetAsInteger(1), DataError);  // not in edit state
}

// Edits a row of a table without a key; only the filtered row must change, while the other keeps
// "1".
TEST_P(EditTest, CatalogueRowsWithoutKeyAreEditable) {
  Dataset tables(&con_);
  tables.SetCommandText("select * from _Tables");
  tables.SetFilter("Table='Objekty'");
  tables.SetFiltered(true);
  tables.Open();
  tables.Edit();
  tables.FieldByName("ShowItems").SetAsString("0,2..4");
  tables.Post();
  // A statement without an order keeps none: the changed row may come last.
  EXPECT_THAT(Values("select * from _Tables", "ShowItems"),
              ::testing::UnorderedElementsAre("0,2..4", "1"));
}

// Deleting B (ID 2) leaves D current, because C has OBJ_ID 2; after First, the loop deletes A and
// D until Eof, and a Delete at Eof raises DataError.
TEST_P(EditTest, DeleteMovesToTheNextRecordAndALoopDeletesAll) {
  Dataset ds(&con_);
  ds.SetCommandText("select * from [Znacky] where OBJ_ID=1 order by ID");
  ds.Open();
  ds.Next();
  EXPECT_EQ(ds.FieldByName("TYP").AsString(), "B");
  ds.Delete();
  EXPECT_EQ(ds.FieldByName("TYP").AsString(), "D");
  ds.First();
  while (!ds.Eof()) ds.Delete();
  EXPECT_THAT(Values("select * from Znacky", "TYP"), ElementsAre("C"));
  EXPECT_THROW(ds.Delete(), DataError);
}

// A statement that shows only some columns still changes exactly its own records.
TEST_P(EditTest, PartialColumnsFindTheirOwnRecord) {
  // Both new rows have OBJ_ID 7, so the shown column alone cannot tell them apart; only the 'keep'
  // row may be deleted.
  con_.Execute("insert into Znacky (OBJ_ID,TYP) values (7,'stale'),(7,'keep')");
  Dataset links(&con_);
  links.SetCommandText("select OBJ_ID from Znacky where TYP='keep'");
  links.Open();
  while (!links.Eof()) links.Delete();
  EXPECT_THAT(Values("select * from Znacky where OBJ_ID=7", "TYP"), ElementsAre("stale"));

  // Setting the statement closes the dataset; in descending order the first record is D (ID 4),
  // which becomes Z.
  links.SetCommandText("select [TYP] from [Znacky] where OBJ_ID=1 order by ID desc");
  links.Open();
  links.Edit();
  links.FieldByName("TYP").SetAsString("Z");
  links.Post();
  EXPECT_THAT(Values("select * from Znacky where OBJ_ID=1 order by ID", "TYP"),
              ElementsAre("A", "B", "Z"));
}

// An open list keeps its place while a second dataset of the same connection edits and inserts
// rows.
TEST_P(EditTest, ListStaysPositionedWhileAnotherDatasetWrites) {
  Dataset list(&con_);
  list.SetCommandText("select * from [Znacky] order by ID");
  list.Open();
  list.Next();
  EXPECT_EQ(list.FieldByName("TYP").AsString(), "B");

  Dataset work(&con_);
  work.SetCommandText("select * from [Znacky] where ID=1");
  work.Open();
  work.Edit();
  work.FieldByName("TYP").SetAsString("X");
  work.Post();
  work.SetCommandText("select * from [Znacky] where ID=-1");
  work.Open();
  work.Append();
  work.FieldByName("OBJ_ID").SetAsInteger(list.FieldByName("OBJ_ID").AsInteger());
  work.Post();
  // Four seeded rows, so the insert gets 5.
  EXPECT_EQ(work.FieldByName("ID").AsInteger(), 5);

  EXPECT_EQ(list.FieldByName("TYP").AsString(), "B");
  std::vector<std::string> rest;
  for (list.Next(); !list.Eof(); list.Next()) rest.push_back(list.FieldByName("TYP").AsString());
  // The row appended after the list opened (ID 5, OBJ_ID 1) does not appear in the running list.
  EXPECT_THAT(rest, ElementsAre("C", "D"));
  list.First();
  // First runs the statement again and sees the edit of record 1.
  EXPECT_EQ(list.FieldByName("TYP").AsString(), "X");
}

// Another program holding the file while it is opened keeps it in the rollback
// journal; an open list must still not lock out the posts of the same connection.
TEST_F(FileEditTest, PostsGoThroughWithoutTheWriteAheadLog) {
  // With con_ closed, the other handle is the only one on the file when it leaves write-ahead-log
  // mode.
  con_.Close();
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(other);
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  // A read transaction is held while con_ opens, and the check below expects the journal mode to
  // stay "delete".
  ASSERT_EQ(sqlite3_exec(other, "BEGIN; select count(*) from Objekty;", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  con_.Open(JetConnectionString(path_));
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_THAT(Values("PRAGMA journal_mode", "journal_mode"), ElementsAre("delete"));

  Dataset list(&con_);
  list.SetCommandText("select * from [Znacky] order by ID");
  list.Open();
  list.Next();
  Dataset work(&con_);
  work.SetCommandText("select * from [Znacky] where ID=3");
  work.Open();
  // The deleted row is C (ID 3), the one after the list's current record B.
  work.Delete();
  EXPECT_EQ(list.FieldByName("TYP").AsString(), "B");
  list.Next();
  // The list still shows B and then skips the deleted C to D.
  EXPECT_EQ(list.FieldByName("TYP").AsString(), "D");
}

// A second connection stands for another program; the conflict is detected from the original
// values held by mine.
TEST_P(EditTest, ChangesOfAnotherProgramAreNotOverwritten) {
  Connection other(con_.ConnectionString());
  Dataset mine(&con_);
  Dataset theirs(&other);
  mine.SetCommandText("select * from [Objekty] where ID=2");
  theirs.SetCommandText("select * from [Objekty] where ID=2");
  mine.Open();
  theirs.Open();

  theirs.Edit();
  theirs.FieldByName("POCET").SetAsInteger(20);
  theirs.Post();

  mine.Edit();
  mine.FieldByName("Nazev").SetAsString("Buk");
  try {
    mine.Post();
    FAIL() << "a changed record was overwritten";
  } catch (const ConflictError& e) {
    EXPECT_THAT(e.what(), HasSubstr("jiný uživatel"));
  }
  // The refused post keeps the record in edit state, and the database keeps the other program's
  // values.
  EXPECT_EQ(mine.State(), dsEdit);
  EXPECT_THAT(Values("select * from Objekty where ID=2", "Nazev"), ElementsAre("Dub"));
  EXPECT_THAT(Values("select * from Objekty where ID=2", "POCET"), ElementsAre("20"));
  mine.Cancel();

  // Deleting the record the other program changed is refused too.
  EXPECT_THROW(mine.Delete(), ConflictError);
  EXPECT_THAT(Values("select * from Objekty where ID=2", "POCET"), ElementsAre("20"));

  // A record deleted meanwhile cannot be changed.
  mine.Reopen();
  other.Execute("delete from Objekty where ID=2");
  mine.Edit();
  mine.FieldByName("Nazev").SetAsString("Buk");
  EXPECT_THROW(mine.Post(), ConflictError);
  EXPECT_TRUE(Values("select * from Objekty where ID=2", "ID").empty());
}

TEST_F(FileEditTest, ABusyDatabaseIsWaitedForThenReported) {
  sqlite3* locker = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &locker), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock at once; reading still works, so Open and Edit succeed.
  ASSERT_EQ(sqlite3_exec(locker, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  Dataset ds(&con_);
  ds.SetCommandText("select * from [Objekty] where ID=1");
  ds.Open();
  ds.Edit();
  ds.FieldByName("POCET").SetAsInteger(7);
  // Released while the post waits: the post goes through.
  std::thread release([locker] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sqlite3_exec(locker, "COMMIT", nullptr, nullptr, nullptr);
  });
  ds.Post();
  release.join();
  EXPECT_THAT(Values("select * from Objekty where ID=1", "POCET"), ElementsAre("7"));

  // Held for longer than the wait: reported, nothing stored.
  ASSERT_EQ(sqlite3_exec(locker, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  // The successful post left the dataset in browse state, so Edit is needed again.
  ds.Edit();
  ds.FieldByName("POCET").SetAsInteger(8);
  try {
    ds.Post();
    FAIL() << "no error while the database was locked";
  } catch (const BusyError& e) {
    EXPECT_THAT(e.what(), HasSubstr("jiným programem"));
  }
  sqlite3_exec(locker, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(locker);
  // Still 7: the post that failed while the database was locked stored nothing.
  EXPECT_THAT(Values("select * from Objekty where ID=1", "POCET"), ElementsAre("7"));
  ds.Post();  // the record is still in edit state and can be saved now
  EXPECT_THAT(Values("select * from Objekty where ID=1", "POCET"), ElementsAre("8"));
}

}  // namespace
}  // namespace evidor::data
