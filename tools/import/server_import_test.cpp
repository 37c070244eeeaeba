// The import onto the test program's own PostgreSQL server: from an inventory file and
// from a Jet file, existing inventories never replaced unasked, nothing left behind by
// a failed import.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "platform/data/data.h"
#include "platform/data/jet_types.h"
#include "platform/data/test_support.h"
#include "platform/text/regional.h"
#include "tools/import/server_import.h"

namespace evidor::import {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using data::testing::FreshSchemaName;
using data::testing::PgTestServer;

class ServerImportTest : public ::testing::Test {
 protected:
  // The Czech regional format fixes how values read back below, for example "12,5" and "3.3.2004".
  void SetUp() override {
    text::SetCurrentFormat(text::RegionalFormat::Czech());
    EVIDOR_NEED_PG_SERVER(server);
    server_ = server;
    source_ = dir_.File("Obce.mdb");
    data::Connection::CreateDatabase(source_);
    data::Connection con;
    con.OpenFile(source_);
    // The table covers a counter, a required text, a text default, a memo and OLE binary.
    data::CreateTable(con, "Objekty",
                      {{"ID", "COUNTER"}, {"Nazev", "TEXT(40) NOT NULL"}, {"DELKA", "DOUBLE"},
                       {"DATUM", "DATETIME"}, {"Aktivni", "BIT"}, {"Pozn", "MEMO"},
                       {"Stav", "TEXT(5) DEFAULT 'nový'"}, {"Obrazek", "OLE"}});
    data::CreateTable(con, "CisDruh", {{"KOD", "LONG PRIMARY KEY"}, {"Nazev", "TEXT(30)"}});
    con.Execute("create unique index IX_Nazev on CisDruh (Nazev)");
    // The rows include an apostrophe, a newline, a tab, a backslash, nulls and an empty memo;
    // deleting ID 2 leaves the gap 1, 3.
    con.Execute(
        "insert into Objekty (Nazev,DELKA,DATUM,Aktivni,Pozn,Obrazek) values "
        "('Lípa',12.5,'2004-03-03',1,'řádek 1\n\tdruhý \\ konec',x'00ff10'),"
        "('O''Brien',null,'2004-03-04 10:30:00',0,null,null),"
        "('Žlutá',0.1,null,null,'',null);"
        "delete from Objekty where ID=2;"
        "insert into CisDruh values (1,'Dub'),(2,'Buk')");
  }

  // An empty schema lets ImportToServer derive the name from the source.
  ServerImportOptions Options(const std::string& schema) {
    ServerImportOptions o;
    o.file.source = source_;
    o.conninfo = server_->ConnInfo();
    o.schema = schema;
    return o;
  }

  // Collects one field of every row as text.
  std::vector<std::string> Values(data::Connection& con, const std::string& sql,
                                  const std::string& field) {
    data::Dataset ds(&con);
    ds.SetCommandText(sql);
    ds.Open();
    std::vector<std::string> out;
    for (; !ds.Eof(); ds.Next()) out.push_back(ds.FieldByName(field).AsString());
    return out;
  }

  PgTestServer* server_ = nullptr;
  data::testing::TempDir dir_;
  std::string source_;
};

TEST_F(ServerImportTest, AnInventoryFileBecomesASchemaWithItsTablesKeysAndValues) {
  std::string schema = FreshSchemaName("Obce");
  ImportResult r = ImportToServer(Options(schema), nullptr);
  ASSERT_EQ(r.tables.size(), 2u);
  EXPECT_EQ(r.tables[0].name, "Objekty");
  EXPECT_EQ(r.tables[0].rows, 2);
  EXPECT_EQ(r.tables[1].rows, 2);
  // CisDruh's primary key counts as one index and IX_Nazev as the second.
  EXPECT_EQ(r.tables[1].indexes, 2);  // the key and the unique index
  std::ostringstream summary;
  PrintSummary(r, summary);
  EXPECT_THAT(summary.str(), HasSubstr("evidence tohoto programu"));
  EXPECT_THAT(summary.str(), HasSubstr(schema));

  data::Connection con;
  con.OpenServer(server_->ConnInfo(), schema);
  // Imported IDs keep their values, gap included.
  EXPECT_THAT(Values(con, "select * from [Objekty] order by ID", "ID"), ElementsAre("1", "3"));
  data::Dataset ds(&con);
  ds.SetCommandText("select * from [Objekty] where ID=1");
  ds.Open();
  EXPECT_EQ(ds.FieldByName("Nazev").AsString(), "Lípa");
  EXPECT_EQ(ds.FieldByName("DELKA").AsString(), "12,5");
  EXPECT_EQ(ds.FieldByName("DATUM").AsString(), "3.3.2004");
  EXPECT_TRUE(ds.FieldByName("Aktivni").AsBoolean());
  EXPECT_EQ(ds.FieldByName("Pozn").AsString(), "řádek 1\n\tdruhý \\ konec");
  // The three bytes, a zero among them, survive the bytea hex form.
  EXPECT_EQ(ds.FieldByName("Obrazek").AsString(), std::string("\x00\xff\x10", 3));
  EXPECT_EQ(ds.FieldByName("ID").DataType(), data::ftAutoInc);
  EXPECT_EQ(ds.FieldByName("Nazev").Size(), 40);
  EXPECT_THAT(Values(con, "select * from [Objekty] where ID=3", "Pozn"), ElementsAre(""));
  EXPECT_THAT(Values(con, "select * from [Objekty] where ID=3", "DATUM"), ElementsAre(""));

  // New records number on after the highest imported one; defaults and required
  // columns came along.
  ds.SetCommandText("select * from [Objekty] where ID=-1");
  ds.Open();
  ds.Append();
  ds.FieldByName("Nazev").SetAsString("Nový");
  ds.Post();
  EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 4);
  EXPECT_EQ(ds.FieldByName("Stav").AsString(), "nový");
  ds.Append();
  EXPECT_THROW(ds.Post(), data::DataError);  // Nazev is required
  ds.Cancel();

  // The code list keeps its key and its unique index.
  EXPECT_THROW(con.Execute("insert into CisDruh values (1,'Jiný')"), data::DataError);
  EXPECT_THROW(con.Execute("insert into CisDruh values (3,'Dub')"), data::DataError);
}

TEST_F(ServerImportTest, AnExistingInventoryIsReplacedOnlyWithForce) {
  std::string schema = FreshSchemaName("Obce");
  ImportToServer(Options(schema), nullptr);
  {
    data::Connection con;
    con.OpenServer(server_->ConnInfo(), schema);
    // The changed name shows whether a later import replaced the inventory.
    con.Execute("update Objekty set Nazev='změněno' where ID=1");
  }
  try {
    ImportToServer(Options(schema), nullptr);
    FAIL() << "an existing inventory was replaced";
  } catch (const ImportError& e) {
    EXPECT_THAT(e.what(), HasSubstr("již existuje"));
    EXPECT_THAT(e.what(), HasSubstr("--force"));
  }
  data::Connection con;
  con.OpenServer(server_->ConnInfo(), schema);
  EXPECT_THAT(Values(con, "select * from Objekty where ID=1", "Nazev"), ElementsAre("změněno"));
  con.Close();

  ServerImportOptions forced = Options(schema);
  forced.file.force = true;
  ImportToServer(forced, nullptr);
  con.OpenServer(server_->ConnInfo(), schema);
  EXPECT_THAT(Values(con, "select * from Objekty where ID=1", "Nazev"), ElementsAre("Lípa"));
}

TEST_F(ServerImportTest, AFailedImportLeavesNothingOnTheServer) {
  std::string schema = FreshSchemaName("Obce");
  ServerImportOptions o = Options(schema);
  int polls = 0;
  // cancelled answers true at the first poll, which comes after 1000 rows of a table.
  o.file.cancelled = [&] { return ++polls > 0; };
  // Enough rows that the copy polls for cancelling.
  {
    data::Connection con;
    con.OpenFile(source_);
    // The 3000 rows added here give CisDruh 3002 rows, so its copy reaches a poll.
    con.Execute(
        "with recursive n(i) as (select 1 union all select i+1 from n where i<3000) "
        "insert into CisDruh select i+10, 'kód ' || i from n");
  }
  EXPECT_THROW(ImportToServer(o, nullptr), ImportError);
  EXPECT_FALSE(data::Connection::ServerInventoryExists(server_->ConnInfo(), schema));
  // No staging schema stays behind either.
  EXPECT_TRUE(server_->Psql(
      "do $$ begin if exists (select 1 from pg_namespace where nspname like 'evidor_import_%') "
      "then raise exception 'left behind'; end if; end $$"));
}

TEST_F(ServerImportTest, TheSchemaIsNamedLikeTheSourceAndAWrongTargetIsRefused) {
  std::string conninfo;
  EXPECT_TRUE(IsServerTarget("PostgreSQL;host=gis dbname=evidor", &conninfo));
  EXPECT_EQ(conninfo, "host=gis dbname=evidor");
  EXPECT_TRUE(IsServerTarget(" postgresql ;", &conninfo));
  EXPECT_EQ(conninfo, "");
  EXPECT_FALSE(IsServerTarget("/data/Obce.mdb", &conninfo));
  EXPECT_FALSE(IsServerTarget("Access;/data/Obce.mdb", &conninfo));

  ServerImportOptions o = Options("");
  // A server that does not answer fails at the existence check, with the "nothing was created"
  // suffix.
  o.conninfo = PgTestServer::DeadConnInfo();
  try {
    ImportToServer(o, nullptr);
    FAIL() << "no error for a server that does not answer";
  } catch (const ImportError& e) {
    EXPECT_THAT(e.what(), HasSubstr("K databázovému serveru se nelze připojit"));
    EXPECT_THAT(e.what(), HasSubstr("Na serveru nic nevzniklo"));
  }
  // An empty schema makes the name "Obce" from "Obce.mdb".
  o = Options("");
  o.file.force = true;  // the schema "Obce" of other runs may exist
  ImportToServer(o, nullptr);
  EXPECT_TRUE(data::Connection::ServerInventoryExists(server_->ConnInfo(), "Obce"));
}

TEST_F(ServerImportTest, AJetFileIsConvertedOnTheWay) {
  const std::string jet = EVIDOR_SOURCE_DIR "/../shared/data/jet/czech-synthetic-jet3.mdb";
  if (!std::filesystem::exists(jet))
    GTEST_SKIP() << "Reálné soubory Jet chybí (" << jet << "); test se přeskakuje.";
  std::string schema = FreshSchemaName("Jet");
  ServerImportOptions o = Options(schema);
  o.file.source = jet;
  ImportResult r = ImportToServer(o, nullptr);
  // jet_version comes from the file conversion that ImportToServer keeps in its result.
  EXPECT_EQ(r.jet_version, 3);
  ASSERT_FALSE(r.tables.empty());
  data::Connection con;
  con.OpenServer(server_->ConnInfo(), schema);
  EXPECT_EQ(con.TableNames().size(), r.tables.size());
  for (const TableResult& t : r.tables) {
    data::Dataset ds(&con);
    ds.SetCommandText("select count(*) from [" + t.name + "]");
    ds.Open();
    // Each count on the server must match the count planned from the converted file.
    EXPECT_EQ(ds.Fields(0).AsLargeInt(), t.source_rows) << t.name;
  }
}

}  // namespace
}  // namespace evidor::import
