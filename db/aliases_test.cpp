/*
 * Tests for alias handling and the database references built on it. An alias entry
 * "Name=directory" may carry a database reference after the directory. The tests cover how
 * TAliases finds entries and resolves "Name:" paths, and how GetAliases loads the user's registry
 * key or else the machine's. They also cover reading the kind word of a reference, building
 * connection and link strings, the "Evidor" alias that puts inventories on a server, the password
 * setting and SplitTableReference. Fixture tests point EVIDOR_REGISTRY_DIR at a fresh temporary
 * directory, so each starts with an empty registry.
 */
#include "db/aliases.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/data/data.h"
#include "platform/registry/registry.h"

namespace evidor {
namespace {

namespace fs = std::filesystem;
using registry::Key;
using registry::Root;

// Alias values live under this subkey of the product key, in either root; SetAlias and the direct
// DWORD write in LoadReadsTheUsersAliases both use it.
const std::string kAliasesKey = std::string(kProductKey) + "\\Aliases";

// Each test gets a registry store of its own in a fresh directory.
class AliasesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "evidor-db-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so after the call `pattern` names the directory it
    // created; the test stops here if it could not.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // The last argument 1 overwrites a value left in the environment, so this test's directory is
    // the one used.
    setenv("EVIDOR_REGISTRY_DIR", dir_.string().c_str(), 1);
  }
  void TearDown() override {
    unsetenv("EVIDOR_REGISTRY_DIR");
    fs::remove_all(dir_);
  }
  // Key::Create is used even when the key already exists, so several aliases can be written one
  // after another into the same key.
  static void SetAlias(Root root, const std::string& name, const std::string& value) {
    Key::Create(root, kAliasesKey).WriteString(name, value);
  }

  fs::path dir_;
};

// The directory ends at the first ',' or ';' after the first '=', is trimmed and loses a trailing
// separator unless it is the root "/". Only the first '=' splits the entry ("/a/b=c"). Text
// without '=' gives an empty name and the whole text as the directory.
TEST(TAlias, PartsOfTheEntry) {
  struct Case {
    std::string entry, name, directory, databaseRef;
  } cases[] = {
      {"Data=/srv/data/", "Data", "/srv/data", ""},
      {"Dbf=/srv/dbf;dBase;/srv/dbf/obce", "Dbf", "/srv/dbf", "dBase;/srv/dbf/obce"},
      {"X=  /a/b  ,Access;/a/b/c.mdb", "X", "/a/b", "Access;/a/b/c.mdb"},
      // The reference after the first delimiter stays untrimmed.
      {"X=/a; Excel 8;/b.xls ", "X", "/a", " Excel 8;/b.xls "},
      {"X=/a/b=c", "X", "/a/b=c", ""},
      {"Ikony=", "Ikony", "", ""},
      {"Root=/", "Root", "/", ""},
      {"noequals", "", "noequals", ""},
  };
  for (const auto& c : cases) {
    TAlias alias(c.entry);
    EXPECT_EQ(alias.AliasName(), c.name) << c.entry;
    EXPECT_EQ(alias.AliasDirectory(), c.directory) << c.entry;
    EXPECT_EQ(alias.AliasDatabaseRef(), c.databaseRef) << c.entry;
  }
}

// Find compares names without regard to case, accented letters included. Of two entries differing
// only in case, the first added ("Data") is the one found.
TEST(TAliases, FindAndResolvePath) {
  TAliases aliases;
  aliases.Add("Ikony=/srv/ikony/");
  aliases.Add("Data=/srv/data;Access;/srv/data/obce.mdb");
  aliases.Add("Pracovní=/srv/práce");
  aliases.Add("data=/shadowed");

  ASSERT_NE(aliases.Find("DATA"), nullptr);
  EXPECT_EQ(aliases.Find("DATA")->AliasDirectory(), "/srv/data");
  EXPECT_EQ(aliases.Find("PRACOVNÍ")->AliasDirectory(), "/srv/práce");
  EXPECT_EQ(aliases.Find("Nic"), nullptr);
  EXPECT_EQ(aliases.Find(""), nullptr);

  // "Data:/Obce/" becomes the directory "/srv/data" plus "/Obce" with the trailing separator
  // dropped; "Data:/" gives the directory alone. Only one trailing separator goes: "/abs/path//"
  // keeps one.
  struct Case {
    std::string text, resolved;
  } cases[] = {
      {"Ikony:", "/srv/ikony"},
      {"ikony:", "/srv/ikony"},
      {"Data:/Obce/", "/srv/data/Obce"},
      {"Data:/Obce/2019", "/srv/data/Obce/2019"},
      {"Data:/", "/srv/data"},
      {"pracovní:", "/srv/práce"},
      // Unknown alias or no alias: the text with one trailing separator removed.
      {"Nic:/x/", "Nic:/x"},
      {"/abs/path/", "/abs/path"},
      {"/abs/path//", "/abs/path/"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(aliases.ResolvePath(c.text), c.resolved) << c.text;

  aliases.Clear();
  EXPECT_EQ(aliases.Count(), 0);
  // With no aliases left the text comes back unchanged; it has no trailing separator to strip.
  EXPECT_EQ(aliases.ResolvePath("Ikony:"), "Ikony:");
}

// Only named string values count: the default (empty-named) value and the DWORD "Cislo" are
// skipped, so Count is 2. Each entry is "name=value" with the value's trailing separator kept.
TEST_F(AliasesTest, LoadReadsTheUsersAliases) {
  // Written in the order of their names: the Windows registry may list values sorted.
  SetAlias(Root::CurrentUser, "Ikony", "/opt/ikony");
  SetAlias(Root::CurrentUser, "Pracovní", "/srv/evidor/prace/");
  SetAlias(Root::CurrentUser, "", "/default/value/is/skipped");
  Key::Create(Root::CurrentUser, kAliasesKey).WriteDword("Cislo", 7);
  SetAlias(Root::LocalMachine, "Stroj", "/machine");

  TAliases& aliases = GetAliases();
  EXPECT_EQ(aliases.Count(), 2);
  EXPECT_EQ(aliases.Item(0).Entry(), "Ikony=/opt/ikony");
  EXPECT_EQ(aliases.Item(1).Entry(), "Pracovní=/srv/evidor/prace/");
  // The machine key is not consulted while the user key exists, not even for names the user key
  // lacks.
  EXPECT_EQ(aliases.Find("Stroj"), nullptr);  // the user's key wins as a whole
  EXPECT_EQ(GetWorkDir(), "/srv/evidor/prace/");
  // GetIconDir ends the directory with a separator even though the stored value has none.
  EXPECT_EQ(GetIconDir(), "/opt/ikony/");

  // Every call sees the registry as it is now.
  SetAlias(Root::CurrentUser, "Ikony", "/jinde");
  // A changed value shows at once, so nothing is cached between calls.
  EXPECT_EQ(GetIconDir(), "/jinde/");
}

TEST_F(AliasesTest, LoadFallsBackToTheMachine) {
  SetAlias(Root::LocalMachine, "Ikony", "/usr/share/evidor/ikony");
  EXPECT_EQ(GetIconDir(), "/usr/share/evidor/ikony/");
  // The machine key also lacks "Pracovní", so GetWorkDir falls back to the alias text itself.
  EXPECT_EQ(GetWorkDir(), "Pracovní:/");
}

TEST_F(AliasesTest, NoKeyGivesAnEmptyList) {
  EXPECT_EQ(GetAliases().Count(), 0);
  EXPECT_EQ(GetWorkDir(), "Pracovní:/");
  EXPECT_EQ(GetIconDir(), "Ikony:/");
}

// The kind is the word before the first ';', trimmed and compared without regard to case. "Excel",
// "dBase" and "Paradox" also match as prefixes ("excel97", "DBASE IV", "Paradox5"). "Access",
// "Firebird", "ODBC" and "PostgreSQL" must match whole ("Access2" is dkOther). Text with no ';' is
// dkOther.
TEST(DatabaseKind, FromTheKindWord) {
  struct Case {
    std::string reference;
    TDatabaseKind kind;
  } cases[] = {
      {"Access;/data/obce.mdb", dkAccess},
      {"ACCESS;x", dkAccess},
      {" access ;x", dkAccess},
      {"Access2;x", dkOther},
      {"excel97;/a.xls", dkExcel},
      {"Excel;x", dkExcel},
      {"Exce;x", dkOther},
      {"dBase;/dbf", dkDBase},
      {"DBASE IV;/dbf", dkDBase},
      {"Paradox5;x", dkParadox},
      {"paradox;x", dkParadox},
      {"Firebird;db", dkFirebird},
      {"Firebird2;db", dkOther},
      {"ODBC;DSN=inventory", dkOdbc},
      {"odbc;x", dkOdbc},
      {"PostgreSQL;host=gis dbname=evidor", dkPostgreSQL},
      {"postgresql;", dkPostgreSQL},
      {"Postgres;x", dkOther},
      {"MySQL;x", dkOther},
      {"/a.mdb", dkOther},
      {"", dkOther},
  };
  for (const auto& c : cases) EXPECT_EQ(GetDatabaseKind(c.reference), c.kind) << c.reference;
}

// The fixture's registry is empty, so the Access string carries the default password. Firebird's
// connection is its location alone, ODBC's connect string goes into quoted Extended Properties of
// MSDASQL, and unknown kinds or bare paths come back unchanged. The link source is the location
// for file kinds and Firebird, and empty otherwise.
TEST_F(AliasesTest, ConnectionStrings) {
  struct Case {
    std::string reference, connection, linkSource;
  } cases[] = {
      {"Access;/data/obec.mdb",
       "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/data/obec.mdb;Extended Properties=;"
       "Jet OLEDB:Database Password=ledgerbinder",
       "/data/obec.mdb"},
      {"Excel;/a.xls",
       "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/a.xls;Extended Properties=Excel 8.0",
       "/a.xls"},
      {"dBase;/dbf/obce",
       "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/dbf/obce;Extended Properties=dBase IV",
       "/dbf/obce"},
      {"Paradox;/px",
       "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/px;Extended Properties=Paradox 7.X",
       "/px"},
      {"Firebird;server:/db.fdb", "server:/db.fdb", "server:/db.fdb"},
      {"ODBC;DSN=inventory", "Provider=MSDASQL.1;Extended Properties=\"DSN=inventory\"", ""},
      {"MySQL;x", "MySQL;x", ""},
      {"/a.mdb", "/a.mdb", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetConnectionString(c.reference), c.connection) << c.reference;
    EXPECT_EQ(GetLinkDataSource(c.reference), c.linkSource) << c.reference;
  }
}

// A location (a file name may hold ";" and quotes) stays one value of the connection
// string: read back, it names that file, and the provider, properties and password are
// the ones the kind gives, whatever the name holds.
TEST_F(AliasesTest, LocationsWithSemicolonsAndQuotesStayOneValue) {
  // The password holds ';' and both kinds of quotes, so the round trip also checks that the
  // password field stays one value.
  Key::Create(Root::CurrentUser, kPasswordKey).WriteString(kPasswordValue, "ta;jn\"é'");
  struct Case {
    std::string reference, dataSource, properties;
  } cases[] = {
      {"Access;/d/a;Provider=Jiný;Jet OLEDB:Database Password=x.mdb",
       "/d/a;Provider=Jiný;Jet OLEDB:Database Password=x.mdb", ""},
      {"Access;/d/\"a\";Extended Properties=Excel 8.0", "/d/\"a\";Extended Properties=Excel 8.0",
       ""},
      {"Excel;/d/O'Brien;x.xls", "/d/O'Brien;x.xls", "Excel 8.0"},
      {"dBase;/d/\"both\" 'kinds';", "/d/\"both\" 'kinds';", "dBase IV"},
      {"Paradox; /d/px ", "/d/px", "Paradox 7.X"},
  };
  for (const auto& c : cases) {
    data::ConnectionString back = data::ConnectionString::Parse(GetConnectionString(c.reference));
    EXPECT_EQ(back.data_source, c.dataSource) << c.reference;
    EXPECT_EQ(back.provider, "Microsoft.Jet.OLEDB.4.0") << c.reference;
    EXPECT_EQ(back.extended_properties, c.properties) << c.reference;
    // Only Access references carry the password; the other Jet kinds parse back with none.
    EXPECT_EQ(back.password, GetDatabaseKind(c.reference) == dkAccess ? "ta;jn\"é'" : "")
        << c.reference;
  }
}

// The alias "Evidor" chooses where inventories live: files in its directory, or the
// schemas of a server when its value carries a PostgreSQL reference after the directory.
TEST_F(AliasesTest, TheEvidorAliasChoosesFilesOrAServer) {
  // A value with only a directory leaves inventories as Access files, so the inventory connection
  // is the file's ordinary Access string.
  SetAlias(Root::CurrentUser, "Evidor", "/srv/evidor");
  EXPECT_EQ(GetInventoryServerReference(), "");
  EXPECT_EQ(GetInventoryConnectionString("/srv/evidor/Obce.mdb"),
            GetConnectionString("Access;/srv/evidor/Obce.mdb"));

  // The server reference is everything after the directory's ';', kept whole even with a quoted
  // ';' inside. Parsed back, the catalog is the inventory file's stem: "/srv/evidor/Obce.mdb"
  // gives "Obce".
  SetAlias(Root::CurrentUser, "Evidor", "/srv/evidor;PostgreSQL;host=gis dbname=\"ev;id\"");
  EXPECT_EQ(GetInventoryServerReference(), "PostgreSQL;host=gis dbname=\"ev;id\"");
  data::ConnectionString cs =
      data::ConnectionString::Parse(GetInventoryConnectionString("/srv/evidor/Obce.mdb"));
  EXPECT_EQ(cs.provider, "PostgreSQL");
  EXPECT_EQ(cs.data_source, "host=gis dbname=\"ev;id\"");
  EXPECT_EQ(cs.catalog, "Obce");

  // Another kind of reference leaves the inventories in files.
  SetAlias(Root::CurrentUser, "Evidor", "/srv/evidor;ODBC;DSN=x");
  EXPECT_EQ(GetInventoryServerReference(), "");
}

// Unlike a TAlias entry, which also stops at ',', the directory here runs to the first ';' only
// ("/srv/a,b"), and is trimmed.
TEST(AliasValue, DirectoryIsTheTextBeforeTheReference) {
  EXPECT_EQ(AliasValueDirectory("/srv/evidor"), "/srv/evidor");
  EXPECT_EQ(AliasValueDirectory(" /srv/evidor ;PostgreSQL;host=gis"), "/srv/evidor");
  EXPECT_EQ(AliasValueDirectory("/srv/a,b;PostgreSQL;"), "/srv/a,b");
  EXPECT_EQ(AliasValueDirectory(""), "");
}

// The user's value wins over the machine's, which wins over the built-in default.
TEST_F(AliasesTest, PasswordIsASettingWithTheFixedDefault) {
  EXPECT_EQ(GetDatabasePassword(), "ledgerbinder");
  Key::Create(Root::LocalMachine, kPasswordKey).WriteString(kPasswordValue, "strojové");
  EXPECT_EQ(GetDatabasePassword(), "strojové");
  Key::Create(Root::CurrentUser, kPasswordKey).WriteString(kPasswordValue, "uživatel");
  EXPECT_EQ(GetDatabasePassword(), "uživatel");
  EXPECT_EQ(GetConnectionString("Access;/d.mdb"),
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/d.mdb;Extended Properties=;"
            "Jet OLEDB:Database Password=uživatel");
}

// An alias path takes the alias's reference. On a server the folder before the table becomes the
// schema prefix ("Obce.Objekty"), while for file kinds only the last segment is the table
// ("Dbf:/obce/ULICE" gives "ULICE"). Otherwise the text splits at the first ';', and the table
// name is trimmed.
TEST_F(AliasesTest, SplitTableReference) {
  SetAlias(Root::CurrentUser, "Dbf", "/srv/dbf;dBase;/srv/dbf/obce");
  SetAlias(Root::CurrentUser, "Data", "/srv/data");
  SetAlias(Root::CurrentUser, "Evidor", "/srv/evidor;PostgreSQL;host=gis dbname=evidor");
  struct Case {
    std::string text, reference, table;
  } cases[] = {
      // On a server the folder before the table names the inventory (its schema).
      {"Evidor:/Obce/Objekty", "PostgreSQL;host=gis dbname=evidor", "Obce.Objekty"},
      {"Evidor:/Objekty", "PostgreSQL;host=gis dbname=evidor", "Objekty"},
      {"Obce.Objekty;PostgreSQL;host=gis", "PostgreSQL;host=gis", "Obce.Objekty"},
      {"Lampy;ODBC;DRIVER={PostgreSQL Unicode};SERVER=gis",
       "ODBC;DRIVER={PostgreSQL Unicode};SERVER=gis", "Lampy"},
      {"Useky;Access;/data/obec.mdb", "Access;/data/obec.mdb", "Useky"},
      {" Useky ;Access;/data/obec.mdb", "Access;/data/obec.mdb", "Useky"},
      {"Dbf:/obce/ULICE", "dBase;/srv/dbf/obce", "ULICE"},
      {"dbf:/ULICE", "dBase;/srv/dbf/obce", "ULICE"},
      // An alias without a database reference.
      {"Data:/Obce", "", "Obce"},
      // Unknown alias: the first token is the table.
      {"Nic:/x;Access;/y.mdb", "Access;/y.mdb", "Nic:/x"},
      {"Tabulka", "", "Tabulka"},
  };
  for (const auto& c : cases) {
    TTableReference split = SplitTableReference(c.text);
    EXPECT_EQ(split.DatabaseRef, c.reference) << c.text;
    EXPECT_EQ(split.TableName, c.table) << c.text;
  }
}

}  // namespace
}  // namespace evidor
