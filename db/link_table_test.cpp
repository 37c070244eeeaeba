// Linking tables in a workspace whose inventories are on a PostgreSQL server: what the
// host's file dialog hands back (a table of an inventory file, of another inventory on
// the server through the alias, of an ODBC driver) becomes a link of the inventory; a
// table of the inventory itself is refused however the server is spelled.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "db/aliases.h"
#include "db/link_table.h"
#include "platform/data/catalog.h"
#include "platform/data/data.h"
#include "platform/data/jet_types.h"
#include "platform/data/pg_test_server.h"
#include "platform/desk/scripted_desk.h"
#include "platform/registry/registry.h"
#include "platform/text/regional.h"
#include "util/desk_test_support.h"

namespace evidor {
namespace {

namespace fs = std::filesystem;
using data::testing::PgTestServer;

// ---- a host that only offers the file dialog ------------------------------------------

class FakeDialog : public HostObject<IOpenFileDialog> {
 public:
  explicit FakeDialog(std::string* chosen) : chosen_(chosen) {}
  bool Execute() override { return true; }
  std::string FileName() override { return *chosen_; }
  void SetTitle(const std::string&) override {}
  void SetFilter(const std::string&) override {}
  void SetOptions(std::int32_t) override {}
  void SetOwner(HostWindowHandle) override {}

 private:
  std::string* chosen_;
};

class FakeApp : public HostObject<IApp, IHostClasses> {
 public:
  explicit FakeApp(std::string* chosen) : chosen_(chosen) {}
  Ref<IAliases> Aliases() override { return {}; }
  Ref<ISettings> Settings() override { return {}; }
  Ref<IMapViews> MapViews() override { return {}; }
  void Refresh() override {}
  Ref<IObjectsCollection> CreateObjectsCollection() override { return {}; }
  Ref<IOpenFileDialog> CreateOpenFileDialog() override {
    return MakeHostObject<FakeDialog>(chosen_);
  }

 private:
  std::string* chosen_;
};

std::string Unique(const std::string& base) {
  static int counter = 0;
  return base + "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
}

class ServerLinkTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    text::SetCurrentFormat(text::RegionalFormat::Czech());
    server_ = PgTestServer::Get();
    if (!server_) {
      if (PgTestServer::BinariesMissing()) GTEST_SKIP() << PgTestServer::Problem();
      FAIL() << PgTestServer::Problem();
    }
    std::string pattern = (fs::temp_directory_path() / "evidor-link-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    ::setenv("EVIDOR_REGISTRY_DIR", dir_.string().c_str(), 1);
    registry::Key::Create(registry::Root::CurrentUser, std::string(kProductKey) + "\\Aliases")
        .WriteString("Evidor", dir_.string() + ";PostgreSQL;" + server_->ConnInfo());

    // The inventory of the map (a schema named like it) and another one on the server.
    own_ = Unique("Obec");
    other_ = Unique("Jina");
    for (const std::string& schema : {own_, other_}) {
      data::Connection::CreateServerInventory(server_->ConnInfo(), schema);
      data::Connection c(data::Connection::ServerConnectionString(server_->ConnInfo(), schema));
      data::CreateTable(c, "Druhy", {{"ID", "COUNTER"}, {"Nazev", "TEXT(40)"}});
      c.Execute("insert into [Druhy] ([Nazev]) values ('" + schema + "')");
    }
    // An inventory file beside it.
    file_ = (dir_ / "Soubor.mdb").string();
    data::Connection::CreateDatabase(file_);
    data::Connection f;
    f.OpenFile(file_);
    data::CreateTable(f, "Lampy", {{"ID", "COUNTER"}, {"Ulice", "TEXT(40)"}});
    f.Execute("insert into [Lampy] ([Ulice]) values ('Čechova')");
    app_ = MakeHostObject<FakeApp>(&chosen_);
  }
  void TearDown() override {
    ::unsetenv("EVIDOR_REGISTRY_DIR");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  void Link(const std::string& chosen) {
    chosen_ = chosen;
    LinkTable((dir_ / (own_ + ".mdb")).string(), app_.get(), 7);
  }

  // Values of a column of a table of the map's inventory, opened afresh.
  std::vector<std::string> Column(const std::string& table, const std::string& column) {
    data::Connection c(GetInventoryConnectionString((dir_ / (own_ + ".mdb")).string()));
    data::Dataset d(&c);
    d.SetCommandText("select * from [" + table + "]");
    d.Open();
    std::vector<std::string> out;
    for (; !d.Eof(); d.Next()) out.push_back(d.FieldByName(column).AsString());
    return out;
  }

  static bool OdbcDriverRegistered() {
    std::ifstream ini("/etc/odbcinst.ini");
    std::string drivers((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
    return drivers.find("[PostgreSQL Unicode]") != std::string::npos;
  }
  std::string OdbcConnect() const {
    return "DRIVER={PostgreSQL Unicode};SERVER=127.0.0.1;PORT=" +
           std::to_string(server_->Port()) + ";DATABASE=evidor;UID=evidor";
  }

  static bool ShowedText(const desk::ShownForm& f, const std::string& text) {
    for (const auto& c : f.at_show.controls)
      if (c.caption.find(text) != std::string::npos) return true;
    return false;
  }

  PgTestServer* server_ = nullptr;
  fs::path dir_;
  std::string own_, other_, file_, chosen_;
  Ref<FakeApp> app_;
  testing::CheckedDesk desk_;
  desk::ScopedDesk scoped_{desk_};
};

TEST_F(ServerLinkTableTest, TablesOfAFileAndOfAnotherInventoryAreLinked) {
  Link("Lampy;Access;" + file_);
  EXPECT_EQ(Column("Lampy", "Ulice"), std::vector<std::string>{"Čechova"});
  // Another inventory of the same server, as the dialog names it through the alias.
  desk_.Answer(desk::mrYes);
  Link("Evidor:/" + other_ + "/Druhy");
  EXPECT_TRUE(ShowedText(desk_.shown().back(), "Tabulka 'Druhy' již existuje. Přepsat?"));
  EXPECT_EQ(Column("Druhy", "Nazev"), std::vector<std::string>{other_});
}

TEST_F(ServerLinkTableTest, ExistingTableAnsweredNoStays) {
  desk_.Answer(desk::mrNo);
  Link("Evidor:/" + other_ + "/Druhy");
  EXPECT_EQ(Column("Druhy", "Nazev"), std::vector<std::string>{own_});
}

TEST_F(ServerLinkTableTest, TableOfTheInventoryItselfIsRefusedHoweverTheServerIsSpelled) {
  // The same server and database, its connection string written another way.
  std::string respelled = "dbname=evidor user=evidor port=" + std::to_string(server_->Port()) +
                          " host=localhost";
  std::vector<std::string> spellings = {"Evidor:/" + own_ + "/Druhy",
                                        own_ + ".Druhy;PostgreSQL;" + respelled};
  if (OdbcDriverRegistered())
    spellings.push_back(own_ + ".Druhy;ODBC;" + OdbcConnect());
  for (const std::string& chosen : spellings) {
    desk_.Answer(desk::mrOk);
    Link(chosen);
    ASSERT_FALSE(desk_.shown().empty()) << chosen;
    EXPECT_TRUE(ShowedText(desk_.shown().back(), "Tatáž tabulka")) << chosen;
  }
  EXPECT_EQ(Column("Druhy", "Nazev"), std::vector<std::string>{own_});
}

TEST_F(ServerLinkTableTest, OdbcTableLinkedIntoAnInventoryFile) {
  // The workspace keeps its inventories in files again.
  registry::Key::Create(registry::Root::CurrentUser, std::string(kProductKey) + "\\Aliases")
      .WriteString("Evidor", dir_.string());
  chosen_ = other_ + ".Druhy;ODBC;" + OdbcConnect();
  if (!OdbcDriverRegistered())
    GTEST_SKIP() << "the PostgreSQL ODBC driver is not registered (scripts/install-deps)";
  LinkTable(file_, app_.get(), 7);
  data::Connection c(GetConnectionString("Access;" + file_));
  data::Dataset d(&c);
  d.SetCommandText("select * from [Druhy]");
  d.Open();
  ASSERT_FALSE(d.Eof());
  EXPECT_EQ(d.FieldByName("Nazev").AsString(), other_);
}

}  // namespace
}  // namespace evidor
