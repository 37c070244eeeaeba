// Linked tables between inventory files and inventories on a PostgreSQL server, in every
// direction, and tables of the server reached through its ODBC driver. The behaviour a
// link shows is the same whichever side holds the source and whichever the link.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "platform/data/catalog.h"
#include "platform/data/data.h"
#include "platform/data/jet_types.h"
#include "platform/data/link_remote.h"
#include "platform/data/test_support.h"
#include "platform/text/regional.h"

namespace evidor::data {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::Engine;
using testing::FreshSchemaName;
using testing::PgTestServer;

std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

// One inventory of either engine, made afresh: where it is and how it is linked to.
struct Inventory {
  Engine engine = Engine::File;
  std::string path;    // file
  std::string schema;  // server
  std::string conninfo;

  std::string ConnectionString() const {
    return engine == Engine::File ? testing::JetConnectionString(path)
                                  : Connection::ServerConnectionString(conninfo, schema);
  }
  // The link properties of its table `table`.
  CatalogTable LinkTo(const std::string& table, const std::string& name) const {
    CatalogTable t;
    t.Name = name;
    t.SetProperty(kPropCreateLink, true);
    if (engine == Engine::File) {
      t.SetProperty(kPropRemoteTableName, table);
      t.SetProperty(kPropLinkDatasource, path);
      t.SetProperty(kPropLinkProviderString, std::string("MS Access;UID=Admin;PWD=heslo"));
    } else {
      t.SetProperty(kPropRemoteTableName, schema + "." + table);
      t.SetProperty(kPropLinkDatasource, conninfo);
      t.SetProperty(kPropLinkProviderString, std::string("PostgreSQL"));
    }
    return t;
  }
};

struct Direction {
  Engine source;
  Engine target;
};

std::string DirectionName(const ::testing::TestParamInfo<Direction>& info) {
  auto name = [](Engine e) { return e == Engine::File ? std::string("File") : "Server"; };
  return name(info.param.source) + "To" + name(info.param.target);
}

class LinkDirectionTest : public ::testing::TestWithParam<Direction> {
 protected:
  void SetUp() override {
    text::SetCurrentFormat(text::RegionalFormat::Czech());
    if (GetParam().source == Engine::Server || GetParam().target == Engine::Server) {
      server_ = PgTestServer::Get();
      if (!server_) {
        if (PgTestServer::BinariesMissing()) GTEST_SKIP() << PgTestServer::Problem();
        FAIL() << PgTestServer::Problem();
      }
    }
    source_ = Make(GetParam().source, "Zdroj");
    {
      Connection c(source_.ConnectionString());
      CreateTable(c, "Druhy", {{"ID", "COUNTER"}, {"Nazev", "TEXT(50)"}, {"Pocet", "LONG"}});
      c.Execute("insert into [Druhy] ([Nazev],[Pocet]) values ('Lhota',120)");
      c.Execute("insert into [Druhy] ([Nazev],[Pocet]) values ('Kraví Hora',85)");
    }
    target_ = Make(GetParam().target, "Cil");
    Connection c(target_.ConnectionString());
    CreateTable(c, "Useky", {{"ID", "COUNTER"}});
  }

  Inventory Make(Engine engine, const std::string& name) {
    Inventory inv;
    inv.engine = engine;
    if (engine == Engine::File) {
      inv.path = dir_.File(name + ".mdb");
      Connection::CreateDatabase(inv.path);
    } else {
      inv.conninfo = server_->ConnInfo();
      inv.schema = FreshSchemaName(name);
      Connection::CreateServerInventory(inv.conninfo, inv.schema);
    }
    return inv;
  }

  void Link(const std::string& table = "Druhy") {
    Catalog cat;
    cat.SetActiveConnection(target_.ConnectionString());
    cat.Append(source_.LinkTo(table, "Druhy"));
  }

  // Values of a column of a table, read afresh from an inventory.
  static std::vector<std::string> Column(const Inventory& inv, const std::string& sql,
                                         const std::string& column) {
    Connection c(inv.ConnectionString());
    Dataset d(&c);
    d.SetCommandText(sql);
    d.Open();
    std::vector<std::string> out;
    for (; !d.Eof(); d.Next()) out.push_back(d.FieldByName(column).AsString());
    return out;
  }

  testing::TempDir dir_;
  PgTestServer* server_ = nullptr;
  Inventory source_, target_;
};

TEST_P(LinkDirectionTest, ReadsAndSearchesThroughTheLinkAfterReopening) {
  Link();
  Catalog cat;
  cat.SetActiveConnection(target_.ConnectionString());
  std::vector<std::string> names;
  for (int i = 0; i < cat.TableCount(); ++i) names.push_back(cat.TableName(i));
  EXPECT_THAT(names, ElementsAre("Useky", "Druhy"));
  EXPECT_THAT(Column(target_, "select * from [Druhy] order by [Nazev]", "Nazev"),
              ElementsAre("Kraví Hora", "Lhota"));
  // Czech letters ignore their case in a search, as in the inventory's own tables.
  EXPECT_THAT(Column(target_, "select * from [Druhy] where [Nazev] like '%HORA%'", "Pocet"),
              ElementsAre("85"));
  // A change at the source shows at the next read.
  Connection src(source_.ConnectionString());
  src.Execute("update [Druhy] set [Pocet]=86 where [Nazev]='Kraví Hora'");
  EXPECT_THAT(Column(target_, "select * from [Druhy] where [Nazev] like 'kraví%'", "Pocet"),
              ElementsAre("86"));
}

TEST_P(LinkDirectionTest, EditsInsertsAndDeletesReachTheSource) {
  Link();
  Connection c(target_.ConnectionString());
  Dataset d(&c);
  d.SetCommandText("select * from [Druhy] where [Nazev]='Kraví Hora'");
  d.Open();
  ASSERT_FALSE(d.Eof());
  d.Edit();
  d.FieldByName("Pocet").SetAsInteger(90);
  d.Post();
  EXPECT_EQ(d.FieldByName("Pocet").AsInteger(), 90);

  Dataset a(&c);
  a.SetCommandText("select * from [Druhy]");
  a.Open();
  a.Append();
  a.FieldByName("Nazev").SetAsString("Žďár");
  a.FieldByName("Pocet").SetAsInteger(7);
  a.Post();
  EXPECT_EQ(a.FieldByName("ID").AsInteger(), 3) << "the source numbers the new record";

  Dataset del(&c);
  del.SetCommandText("select * from [Druhy] where [Nazev]='Lhota'");
  del.Open();
  ASSERT_FALSE(del.Eof());
  del.Delete();

  EXPECT_THAT(Column(source_, "select * from [Druhy] order by [ID]", "Nazev"),
              ElementsAre("Kraví Hora", "Žďár"));
  EXPECT_THAT(Column(source_, "select * from [Druhy] order by [ID]", "Pocet"),
              ElementsAre("90", "7"));
}

TEST_P(LinkDirectionTest, RecordChangedAtTheSourceMeanwhileIsRefused) {
  Link();
  Connection c(target_.ConnectionString());
  Dataset d(&c);
  d.SetCommandText("select * from [Druhy] where [Nazev]='Lhota'");
  d.Open();
  ASSERT_FALSE(d.Eof());
  {
    Connection src(source_.ConnectionString());
    src.Execute("update [Druhy] set [Pocet]=121 where [Nazev]='Lhota'");
  }
  d.Edit();
  d.FieldByName("Pocet").SetAsInteger(1);
  EXPECT_THROW(d.Post(), DataError);
  d.Cancel();
  EXPECT_THROW(d.Delete(), DataError);
  EXPECT_THAT(Column(source_, "select * from [Druhy] where [Nazev]='Lhota'", "Pocet"),
              ElementsAre("121"));
}

TEST_P(LinkDirectionTest, MissingTableOrSourceIsRefusedAndChangesNothing) {
  Catalog cat;
  cat.SetActiveConnection(target_.ConnectionString());
  EXPECT_THAT(ErrorOf([&] { cat.Append(source_.LinkTo("Neni", "Neni")); }),
              AllOf(HasSubstr("Tabulka Neni"), HasSubstr("neexistuje")));
  Inventory gone = source_;
  if (gone.engine == Engine::File) gone.path = dir_.File("Nikde.mdb");
  else gone.schema = "Nikde";
  EXPECT_THAT(ErrorOf([&] { cat.Append(gone.LinkTo("Druhy", "Druhy")); }),
              AllOf(HasSubstr("Propojenou databázi"), HasSubstr("nelze otevřít")));
  std::vector<std::string> names;
  for (int i = 0; i < cat.TableCount(); ++i) names.push_back(cat.TableName(i));
  EXPECT_THAT(names, ElementsAre("Useky"));
}

TEST_P(LinkDirectionTest, SourceRemovedAfterLinkingIsReportedWhenRead) {
  Link();
  if (source_.engine == Engine::File) {
    std::filesystem::remove(source_.path);
  } else {
    Connection::DropServerInventory(source_.conninfo, source_.schema);
  }
  EXPECT_THAT(ErrorOf([&] { Column(target_, "select * from [Druhy]", "Nazev"); }),
              AllOf(HasSubstr("Propojenou databázi"), HasSubstr("nelze otevřít")));
}

TEST_P(LinkDirectionTest, ReplacedLinkDropsOnlyTheLink) {
  Link();
  Catalog cat;
  cat.SetActiveConnection(target_.ConnectionString());
  cat.DeleteTable("druhy");
  EXPECT_EQ(cat.TableCount(), 1);
  EXPECT_THAT(Column(source_, "select * from [Druhy] order by [ID]", "Nazev"),
              ElementsAre("Lhota", "Kraví Hora"));
}

INSTANTIATE_TEST_SUITE_P(Links, LinkDirectionTest,
                         ::testing::Values(Direction{Engine::File, Engine::File},
                                           Direction{Engine::Server, Engine::File},
                                           Direction{Engine::File, Engine::Server},
                                           Direction{Engine::Server, Engine::Server}),
                         DirectionName);

// ---- a long server table linked into a file ----------------------------------------------

TEST(ServerLinkStreamTest, LongTableReadInBatchesByDatasetsOpenAtOnceWhileOneEdits) {
  EVIDOR_NEED_PG_SERVER(server);
  text::SetCurrentFormat(text::RegionalFormat::Czech());
  testing::TempDir dir;
  std::string schema = FreshSchemaName("Dlouha");
  Connection::CreateServerInventory(server->ConnInfo(), schema);
  {
    Connection c(Connection::ServerConnectionString(server->ConnInfo(), schema));
    CreateTable(c, "Body", {{"ID", "COUNTER"}, {"Cislo", "LONG"}});
    // More records than one batch of the reader, two batches and a part.
    c.ExecuteNative("insert into \"Body\" (\"Cislo\") select g from generate_series(1, 2500) g");
  }
  std::string path = dir.File("Obec.mdb");
  Connection::CreateDatabase(path);
  Catalog cat;
  cat.SetActiveConnection(testing::JetConnectionString(path));
  CatalogTable t;
  t.Name = "Body";
  t.SetProperty(kPropCreateLink, true);
  t.SetProperty(kPropRemoteTableName, schema + ".Body");
  t.SetProperty(kPropLinkDatasource, server->ConnInfo());
  t.SetProperty(kPropLinkProviderString, std::string("PostgreSQL"));
  cat.Append(t);

  Connection c(testing::JetConnectionString(path));
  Dataset a(&c), b(&c);
  a.SetCommandText("select * from [Body]");
  b.SetCommandText("select * from [Body] where [Cislo] > 1200");
  a.Open();
  b.Open();
  std::int64_t sum_a = 0, sum_b = 0;
  int count_a = 0, count_b = 0;
  // Both read at once, each through its own cursor.
  while (!a.Eof() || !b.Eof()) {
    if (!a.Eof()) {
      sum_a += a.FieldByName("Cislo").AsInteger();
      ++count_a;
      a.Next();
    }
    if (!b.Eof()) {
      sum_b += b.FieldByName("Cislo").AsInteger();
      ++count_b;
      b.Next();
    }
    if (count_a == 700) {
      // An edit while both read lands at once, not when the readers end.
      Dataset e(&c);
      e.SetCommandText("select * from [Body] where [Cislo]=2500");
      e.Open();
      ASSERT_FALSE(e.Eof());
      e.Edit();
      e.FieldByName("Cislo").SetAsInteger(2501);
      e.Post();
      Connection direct(Connection::ServerConnectionString(server->ConnInfo(), schema));
      Dataset check(&direct);
      check.SetCommandText("select * from [Body] where [Cislo]=2501");
      check.Open();
      EXPECT_FALSE(check.Eof());
    }
  }
  EXPECT_EQ(count_a, 2500);
  EXPECT_EQ(count_b, 1300);
  // Each cursor saw the table as it was when it began.
  EXPECT_EQ(sum_a, 2500LL * 2501 / 2);
  EXPECT_EQ(sum_b, 2500LL * 2501 / 2 - 1200LL * 1201 / 2);
  // A search that stops at its first record leaves nothing open behind.
  Dataset f(&c);
  f.SetCommandText("select * from [Body] where [Cislo]=2501");
  f.Open();
  ASSERT_FALSE(f.Eof());
  f.Close();
  a.Close();
  a.Open();
  EXPECT_EQ(a.RecordCount(), 2500);
}

// ---- passwords ---------------------------------------------------------------------------

TEST(LinkPasswordTest, ConnectionStringsLoseTheirPassword) {
  std::string kept = ConnInfoWithoutPassword("host=gis password=tajne dbname=evidor");
  EXPECT_THAT(kept, AllOf(HasSubstr("host='gis'"), HasSubstr("dbname='evidor'"),
                          Not(HasSubstr("tajne"))));
  EXPECT_THAT(ConnInfoWithoutPassword("postgresql://ja:tajne@gis/evidor"), Not(HasSubstr("tajne")));
  EXPECT_EQ(OdbcWithoutPassword("DRIVER={PostgreSQL Unicode};UID=ja;PWD={ta;jne};SERVER=gis"),
            "DRIVER={PostgreSQL Unicode};UID=ja;SERVER=gis");
  EXPECT_EQ(OdbcWithoutPassword("DSN=evidence;Password=tajne"), "DSN=evidence");
}

TEST(LinkPasswordTest, StoredServerLinkKeepsNoPassword) {
  EVIDOR_NEED_PG_SERVER(server);
  testing::TempDir dir;
  std::string schema = FreshSchemaName("Heslo");
  Connection::CreateServerInventory(server->ConnInfo(), schema);
  {
    Connection c(Connection::ServerConnectionString(server->ConnInfo(), schema));
    CreateTable(c, "Druhy", {{"ID", "COUNTER"}, {"Nazev", "TEXT(20)"}});
  }
  std::string path = dir.File("Obec.mdb");
  Connection::CreateDatabase(path);
  Catalog cat;
  cat.SetActiveConnection(testing::JetConnectionString(path));
  CatalogTable t;
  t.Name = "Druhy";
  t.SetProperty(kPropCreateLink, true);
  t.SetProperty(kPropRemoteTableName, schema + ".Druhy");
  // The test server trusts its users: the password is sent nowhere, only kept out.
  t.SetProperty(kPropLinkDatasource, server->ConnInfo() + " password=tajne");
  t.SetProperty(kPropLinkProviderString, std::string("PostgreSQL"));
  cat.Append(t);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ifstream wal(path + "-wal", std::ios::binary);
  bytes.append((std::istreambuf_iterator<char>(wal)), std::istreambuf_iterator<char>());
  EXPECT_THAT(bytes, HasSubstr("PostgreSQL"));
  EXPECT_THAT(bytes, Not(HasSubstr("tajne")));
}

// ---- ODBC --------------------------------------------------------------------------------

class OdbcLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    text::SetCurrentFormat(text::RegionalFormat::Czech());
    server_ = PgTestServer::Get();
    if (!server_) {
      if (PgTestServer::BinariesMissing()) GTEST_SKIP() << PgTestServer::Problem();
      FAIL() << PgTestServer::Problem();
    }
    schema_ = FreshSchemaName("Odbc");
    Connection::CreateServerInventory(server_->ConnInfo(), schema_);
    Connection c(Connection::ServerConnectionString(server_->ConnInfo(), schema_));
    CreateTable(c, "Lampy", {{"ID", "COUNTER"}, {"Ulice", "TEXT(40)"}, {"Vyska", "DOUBLE"},
                             {"Svitit", "BIT"}});
    c.Execute("insert into [Lampy] ([Ulice],[Vyska],[Svitit]) values ('Náměstí Míru',6.5,True)");
    c.Execute("insert into [Lampy] ([Ulice],[Vyska],[Svitit]) values ('Žižkova',8,False)");
    path_ = dir_.File("Obec.mdb");
    Connection::CreateDatabase(path_);
  }

  // The connect string without a data source name, the driver as Debian registers it.
  std::string DsnLess() const {
    return "DRIVER={PostgreSQL Unicode};SERVER=127.0.0.1;PORT=" + std::to_string(server_->Port()) +
           ";DATABASE=evidor;UID=evidor";
  }

  void Link(const std::string& connect, const std::string& remote) {
    Catalog cat;
    cat.SetActiveConnection(testing::JetConnectionString(path_));
    CatalogTable t;
    t.Name = SplitRemoteTableName(remote).table;
    t.SetProperty(kPropCreateLink, true);
    t.SetProperty(kPropRemoteTableName, remote);
    t.SetProperty(kPropLinkDatasource, std::string());
    t.SetProperty(kPropLinkProviderString, "ODBC;" + connect);
    cat.Append(t);
  }

  bool DriverRegistered() const {
    std::ifstream in("/etc/odbcinst.ini");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return all.find("[PostgreSQL Unicode]") != std::string::npos;
  }

  testing::TempDir dir_;
  PgTestServer* server_ = nullptr;
  std::string schema_, path_;
};

TEST_F(OdbcLinkTest, DsnLessLinkReadsSearchesAndRefusesEdits) {
  if (!DriverRegistered()) GTEST_SKIP() << "the PostgreSQL ODBC driver is not registered";
  Link(DsnLess(), schema_ + ".Lampy");
  Connection c(testing::JetConnectionString(path_));
  Dataset d(&c);
  d.SetCommandText("select * from [Lampy] order by [Ulice]");
  d.Open();
  std::vector<std::string> seen;
  for (; !d.Eof(); d.Next())
    seen.push_back(d.FieldByName("Ulice").AsString() + "|" + d.FieldByName("Vyska").AsString() +
                   "|" + d.FieldByName("Svitit").AsString());
  EXPECT_THAT(seen, ElementsAre("Náměstí Míru|6,5|True", "Žižkova|8|False"));
  EXPECT_EQ(d.FieldByName("ID").DataType(), ftInteger);

  Dataset s(&c);
  s.SetCommandText("select * from [Lampy] where [Ulice] like 'ž%'");
  s.Open();
  ASSERT_FALSE(s.Eof());
  s.Edit();
  s.FieldByName("Ulice").SetAsString("Husova");
  EXPECT_THAT(ErrorOf([&] { s.Post(); }), HasSubstr("jen pro čtení"));
  s.Cancel();
}

TEST_F(OdbcLinkTest, DataSourceNameFromTheUsersOdbcIni) {
  if (!DriverRegistered()) GTEST_SKIP() << "the PostgreSQL ODBC driver is not registered";
  // unixODBC reads the user's data sources from the file $ODBCINI names (~/.odbc.ini
  // without it).
  std::string ini = dir_.File("odbc.ini");
  std::ofstream(ini) << "[evidence]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort="
                     << server_->Port() << "\nDatabase=evidor\nUsername=evidor\n";
  const char* old = std::getenv("ODBCINI");
  std::string saved = old ? old : "";
  ::setenv("ODBCINI", ini.c_str(), 1);
  std::vector<std::string> streets;
  std::string error = ErrorOf([&] {
    Link("DSN=evidence", schema_ + ".Lampy");
    Connection c(testing::JetConnectionString(path_));
    Dataset d(&c);
    d.SetCommandText("select * from [Lampy] where [Vyska] > 7");
    d.Open();
    for (; !d.Eof(); d.Next()) streets.push_back(d.FieldByName("Ulice").AsString());
  });
  if (old) ::setenv("ODBCINI", saved.c_str(), 1);
  else ::unsetenv("ODBCINI");
  EXPECT_EQ(error, "(no error)");
  EXPECT_THAT(streets, ElementsAre("Žižkova"));
}

TEST_F(OdbcLinkTest, LinkedIntoAServerInventoryToo) {
  if (!DriverRegistered()) GTEST_SKIP() << "the PostgreSQL ODBC driver is not registered";
  std::string target = FreshSchemaName("Cil");
  Connection::CreateServerInventory(server_->ConnInfo(), target);
  std::string cs = Connection::ServerConnectionString(server_->ConnInfo(), target);
  Catalog cat;
  cat.SetActiveConnection(cs);
  CatalogTable t;
  t.Name = "Lampy";
  t.SetProperty(kPropCreateLink, true);
  t.SetProperty(kPropRemoteTableName, schema_ + ".Lampy");
  t.SetProperty(kPropLinkProviderString, "ODBC;" + DsnLess() + ";PWD=tajne");
  cat.Append(t);
  Connection c(cs);
  Dataset d(&c);
  d.SetCommandText("select * from [Lampy] where [Svitit]=True");
  d.Open();
  ASSERT_FALSE(d.Eof());
  EXPECT_EQ(d.FieldByName("Ulice").AsString(), "Náměstí Míru");
  d.Next();
  EXPECT_TRUE(d.Eof());
  // The link is kept in the table's comment, without the password.
  std::string comment = "coalesce(obj_description('\"" + target + "\".\"Lampy\"'::regclass), '')";
  EXPECT_EQ(ErrorOf([&] {
              c.ExecuteNative("do $$ begin if " + comment + " not like 'evidor-link%ODBC;%' or " +
                              comment + " like '%tajne%' then raise exception 'komentar'; "
                              "end if; end $$");
            }),
            "(no error)");
}

TEST_F(OdbcLinkTest, MissingTableAndUnknownDriverAreRefused) {
  if (!DriverRegistered()) GTEST_SKIP() << "the PostgreSQL ODBC driver is not registered";
  EXPECT_THAT(ErrorOf([&] { Link(DsnLess(), schema_ + ".Neni"); }),
              AllOf(HasSubstr("Tabulka " + schema_ + ".Neni"), HasSubstr("neexistuje")));
  EXPECT_THAT(ErrorOf([&] { Link("DRIVER={Neni};PWD=tajne", "Lampy"); }),
              AllOf(HasSubstr("Propojenou databázi"), HasSubstr("nelze otevřít"),
                    Not(HasSubstr("tajne"))));
  Catalog cat;
  cat.SetActiveConnection(testing::JetConnectionString(path_));
  EXPECT_EQ(cat.TableCount(), 0);
}

}  // namespace
}  // namespace evidor::data
