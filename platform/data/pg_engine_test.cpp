// What only the server engine shows: opening a schema, the server's column types, a
// connection the server drops, lists read through a cursor in batches.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "platform/data/data.h"
#include "platform/data/jet_types.h"
#include "platform/data/test_support.h"
#include "platform/text/regional.h"

namespace evidor::data {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::Engine;
using testing::FreshSchemaName;
using testing::PgTestServer;

std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const DataError& e) {
    return e.what();
  }
  return "(no error)";
}

class ServerEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    text::SetCurrentFormat(text::RegionalFormat::Czech());
    path_ = dir_.File("Obec.mdb");
    EVIDOR_OPEN_FRESH_INVENTORY(Engine::Server, con_, path_, conninfo_);
    server_ = PgTestServer::Get();
    CreateTable(con_, "Objekty", {{"ID", "COUNTER"}, {"ECO", "LONG"}, {"Nazev", "TEXT(20)"}});
  }

  void Fill(int count) {
    std::string sql = "insert into \"Objekty\" (\"ECO\",\"Nazev\") select g, 'objekt ' || g "
                      "from generate_series(1," + std::to_string(count) + ") g";
    con_.ExecuteNative(sql);
  }

  // Ends every session of the test database but psql's own, as a server restart or a
  // broken network would.
  void DropSessions() {
    ASSERT_TRUE(server_->Psql(
        "select pg_terminate_backend(pid) from pg_stat_activity "
        "where datname = 'evidor' and pid <> pg_backend_pid()"));
  }

  testing::TempDir dir_;
  std::string path_, conninfo_;
  PgTestServer* server_ = nullptr;
  Connection con_;
};

TEST_F(ServerEngineTest, RefusesWhatItCannotOpenWithCzechMessages) {
  Connection c;
  EXPECT_THAT(ErrorOf([&] { c.OpenServer(conninfo_, "Neni"); }),
              HasSubstr("Evidence Neni na databázovém serveru neexistuje"));
  EXPECT_THAT(ErrorOf([&] { c.OpenServer(PgTestServer::DeadConnInfo(), "Obec"); }),
              HasSubstr("K databázovému serveru se nelze připojit"));
  EXPECT_THAT(ErrorOf([&] { c.OpenServer(conninfo_, ""); }), HasSubstr("Není zadána evidence"));
  EXPECT_FALSE(c.Connected());
  // An existing schema is not replaced unless asked.
  std::string name = FreshSchemaName("Dvakrat");
  Connection::CreateServerInventory(conninfo_, name);
  EXPECT_THAT(ErrorOf([&] { Connection::CreateServerInventory(conninfo_, name); }),
              HasSubstr("již existuje"));
  c.OpenServer(conninfo_, name);
  CreateTable(c, "T", {{"A", "LONG"}});
  c.Close();
  Connection::CreateServerInventory(conninfo_, name, true);
  c.OpenServer(conninfo_, name);
  EXPECT_TRUE(c.TableNames().empty());
}

TEST_F(ServerEngineTest, OpensFromItsConnectionStringAndListsTables) {
  Connection again(con_.ConnectionString());
  EXPECT_TRUE(again.IsServer());
  EXPECT_THAT(again.TableNames(), ElementsAre("Objekty"));
  EXPECT_THROW(again.Handle(), DataError);
}

TEST_F(ServerEngineTest, EachJetTypeHasAServerTypeAndAKind) {
  std::vector<JetColumn> columns;
  for (const JetType& t : JetTypes())
    columns.push_back({"c_" + std::string(t.jet), std::string(t.jet) + (t.jet == "TEXT" ? "(30)" : "")});
  CreateTable(con_, "Typy", columns);
  Dataset ds(&con_);
  ds.SetCommandText("select * from Typy");
  ds.Open();
  ASSERT_EQ(ds.FieldCount(), static_cast<int>(JetTypes().size()));
  for (int i = 0; i < ds.FieldCount(); ++i) {
    const JetType& t = JetTypes()[static_cast<std::size_t>(i)];
    EXPECT_EQ(FieldTypeName(ds.Fields(i).DataType()), FieldTypeName(t.server_type)) << t.jet;
  }
  EXPECT_EQ(ds.FieldByName("c_TEXT").Size(), 30);
  // A byte keeps its range on the server too.
  ds.Append();
  ds.FieldByName("c_BYTE").SetAsInteger(300);
  EXPECT_THROW(ds.Post(), DataError);
  ds.Cancel();
}

TEST_F(ServerEngineTest, ALostConnectionIsReportedAndNothingPostedIsLost) {
  Fill(3);
  Dataset ds(&con_);
  ds.SetCommandText("select * from [Objekty] where ID=1");
  ds.Open();
  ds.Edit();
  ds.FieldByName("Nazev").SetAsString("uloženo");
  ds.Post();

  DropSessions();
  ds.Edit();
  ds.FieldByName("Nazev").SetAsString("ztraceno");
  std::string message = ErrorOf([&] { ds.Post(); });
  EXPECT_THAT(message, HasSubstr("Spojení s databázovým serverem bylo přerušeno"));
  EXPECT_THAT(message, HasSubstr("Záznam nelze uložit"));
  EXPECT_EQ(ds.State(), dsEdit);  // the change is kept for another try

  // The next use connects again; the post made before the loss is there, and the
  // kept change can be saved now.
  Dataset check(&con_);
  check.SetCommandText("select * from [Objekty] where ID=1");
  check.Open();
  EXPECT_EQ(check.FieldByName("Nazev").AsString(), "uloženo");
  ds.Post();
  check.Reopen();
  EXPECT_EQ(check.FieldByName("Nazev").AsString(), "ztraceno");
}

TEST_F(ServerEngineTest, AListWhoseSessionIsDroppedReportsItWhenReadOn) {
  Fill(500);
  Dataset list(&con_);
  list.SetCommandText("select * from [Objekty] order by ID");
  list.Open();
  DropSessions();
  std::string message = ErrorOf([&] {
    while (!list.Eof()) list.Next();
  });
  EXPECT_THAT(message, HasSubstr("Spojení s databázovým serverem bylo přerušeno"));
  // Opened again, the list reads through.
  list.Close();
  list.Open();
  int n = 0;
  for (; !list.Eof(); list.Next()) ++n;
  EXPECT_EQ(n, 500);
}

TEST_F(ServerEngineTest, ListsStreamThroughACursorInBatches) {
  Fill(5000);
  Dataset list(&con_);
  list.SetCommandText("select * from [Objekty] A order by A.ID");
  list.Open();
  // Open on its first record: the list's session holds a cursor and has asked the
  // server for one batch of rows, not for the whole table.
  EXPECT_TRUE(server_->Psql(
      "do $$ begin if not exists (select 1 from pg_stat_activity where datname = 'evidor' "
      "and state = 'idle in transaction' and query like 'fetch 100 from %') then "
      "raise exception 'no cursor'; end if; end $$"));
  std::int64_t sum = 0;
  int n = 0, previous = 0;
  bool ordered = true;
  for (; !list.Eof(); list.Next()) {
    int id = list.FieldByName("ID").AsInteger();
    ordered = ordered && id > previous;
    previous = id;
    sum += list.FieldByName("ECO").AsInteger();
    ++n;
  }
  EXPECT_EQ(n, 5000);
  EXPECT_TRUE(ordered);
  EXPECT_EQ(sum, 5000LL * 5001 / 2);
  EXPECT_EQ(list.RecordCount(), 5000);
  // Read to its end, the list holds no transaction open on the server; nor does a
  // dataset that stays on one record, its rows all fetched.
  const char* kNoneHeld =
      "do $$ begin if exists (select 1 from pg_stat_activity where datname = 'evidor' "
      "and state like 'idle in transaction%') then raise exception 'held'; end if; end $$";
  EXPECT_TRUE(server_->Psql(kNoneHeld));
  list.SetFilter("ID=4321");
  list.SetFiltered(true);
  EXPECT_EQ(list.FieldByName("ECO").AsInteger(), 4321);
  EXPECT_TRUE(server_->Psql(kNoneHeld));
  list.Next();
  EXPECT_TRUE(list.Eof());
}

TEST_F(ServerEngineTest, TwoUsersPostingTheSameRecordOneAfterTheOther) {
  Fill(2);
  Connection other(con_.ConnectionString());
  Dataset mine(&con_), theirs(&other);
  mine.SetCommandText("select * from [Objekty] where ID=2");
  theirs.SetCommandText("select [Nazev] from [Objekty] where ID=2");
  mine.Open();
  theirs.Open();
  mine.Edit();
  theirs.Edit();
  mine.FieldByName("ECO").SetAsInteger(20);
  theirs.FieldByName("Nazev").SetAsString("jejich");
  theirs.Post();
  EXPECT_THROW(mine.Post(), ConflictError);
  mine.Cancel();
  mine.Reopen();
  EXPECT_EQ(mine.FieldByName("Nazev").AsString(), "jejich");
  EXPECT_EQ(mine.FieldByName("ECO").AsInteger(), 2);
  mine.Edit();
  mine.FieldByName("ECO").SetAsInteger(20);
  mine.Post();
  EXPECT_EQ(mine.FieldByName("ECO").AsInteger(), 20);
}

}  // namespace
}  // namespace evidor::data
