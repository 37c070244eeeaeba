// The dataset layer against real inventories, files and schemas on a PostgreSQL server
// alike: reading, Jet naming and types, statements as the module writes them, filters,
// value texts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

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

// Every test runs twice, once per engine (a file inventory and a schema on a PostgreSQL server),
// against the same tables and rows built in SetUp, so each expected result must hold on both.
class InventoryTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    // The Czech regional format decides the value texts checked below: a decimal comma ("12,5"),
    // dates as day.month.year and "True"/"False" for yes/no fields.
    text::SetCurrentFormat(text::RegionalFormat::Czech());
    path_ = dir_.File("Obec.mdb");
    EVIDOR_OPEN_FRESH_INVENTORY(GetParam(), con_, path_, conninfo_);
    // ID is a COUNTER and the inserts never give it, so the six objects get IDs 1 to 6 in insert
    // order, and ID n holds ECO 100+n; most expected lists below are written as these IDs.
    CreateTable(con_, "Objekty",
                {{"ID", "COUNTER"}, {"ECO", "LONG"}, {"Nazev", "TEXT(50)"},
                 {"KOD_DRUH", "LONG"}, {"KOD_STAV", "TEXT(10)"}, {"DELKA", "DOUBLE"},
                 {"DATUM", "DATETIME"}, {"Aktivni", "BIT"}, {"Poznamka", "MEMO"}});
    CreateTable(con_, "CisDruh", {{"KOD", "LONG PRIMARY KEY"}, {"Nazev", "TEXT(50)"}});
    CreateTable(con_, "CisStav", {{"KOD", "TEXT(10) PRIMARY KEY"}, {"Nazev", "TEXT(50)"}});
    // The catalogue rows give Title as a text, an empty string, null and empty again, so filters
    // can be checked for treating null and empty alike.
    CreateTable(con_, "_Tables",
                {{"Title", "TEXT(255)"}, {"Name", "TEXT(255)"}, {"Table", "TEXT(255)"},
                 {"ShowItems", "TEXT(255)"}, {"Odkazy", "MEMO"}});
    // The rows are chosen for edge cases: 'čáp' and 'Čáp' differ only in case, 'Chata' and 'Cihla'
    // test the Czech "ch" letter, ID 3 is null in every optional column, ID 4 has no KOD_DRUH and
    // an empty memo, 'O''Brien' carries a quote, and '00123' must stay text.
    con_.Execute(
        "insert into CisDruh values (1,'Lípa');"
        "insert into CisDruh values (2,'Dub');"
        "insert into CisStav values ('D','Dobrý');"
        "insert into CisStav values ('S','Špatný');"
        "insert into Objekty (ECO,Nazev,KOD_DRUH,KOD_STAV,DELKA,DATUM,Aktivni,Poznamka) values"
        " (101,'Hora',1,'D',12.5,'2004-03-03',True,'00123'),"
        " (102,'čáp',2,'S',3,'2004-03-04 10:30:00',False,null),"
        " (103,'Chata',1,null,null,null,null,'x'),"
        " (104,'Cihla',null,'D',0.25,'1999-12-31',True,''),"
        " (105,'Čáp',2,'D',7,'2010-01-01',False,null),"
        " (106,'O''Brien',1,'S',1,'2004-03-03',True,null);"
        "insert into _Tables values ('Obec','Objekty obce','Objekty','0..5',"
        "'foto,Fotografie,foto,8');"
        "insert into _Tables values ('Značky','Dopravní značky','Znacky','',null);"
        "insert into _Tables values (null,'Druhy','CisDruh',null,null);"
        "insert into _Tables values ('','Stavy','CisStav',null,'Znacky');");
  }

  // Objekty, CisDruh and CisStav all have a Nazev column, and CisDruh and CisStav both have KOD,
  // so this join is what makes the dataset qualify duplicate names by alias.
  static constexpr const char* kJoin =
      "select * from ([Objekty] A left outer join [CisDruh] B on B.[KOD]=A.[KOD_DRUH]) "
      "left outer join [CisStav] C on C.[KOD]=A.[KOD_STAV]";

  // Walks from First to Eof, and First runs the statement again, so a filter set since the last
  // read is applied; the dataset is left at Eof.
  std::vector<std::string> Column(Dataset& ds, const std::string& field) {
    std::vector<std::string> out;
    for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(ds.FieldByName(field).AsString());
    return out;
  }

  // A new dataset each call, so no filter from an earlier call carries over.
  std::vector<std::string> Run(const std::string& sql, const std::string& field) {
    Dataset ds(&con_);
    ds.SetCommandText(sql);
    ds.Open();
    return Column(ds, field);
  }

  // Lets a test take a different path where a server column cannot hold what a file column can.
  bool OnServer() const { return GetParam() == Engine::Server; }

  TempDir dir_;
  std::string path_;
  std::string conninfo_;
  Connection con_;
};

INSTANTIATE_TEST_SUITE_P(Engines, InventoryTest,
                         ::testing::Values(Engine::File, Engine::Server), testing::EngineName);

// Only names that occur in more than one joined table get an alias prefix: Nazev three times, KOD
// twice; the rest stay bare. Types come from the declarations: COUNTER gives ftAutoInc, LONG
// ftInteger and TEXT(10) ftString with size 10. The first row (ID 1, KOD_DRUH 1, KOD_STAV 'D')
// resolves to Lípa and Dobrý.
TEST_P(InventoryTest, JoinNamesDuplicateColumnsByAliasAndTypesByDeclaration) {
  Dataset ds(&con_);
  ds.SetCommandText(std::string(kJoin) + " order by A.ID");
  ds.Open();
  std::vector<std::string> names;
  for (int i = 0; i < ds.FieldCount(); ++i) names.push_back(ds.Fields(i).FieldName());
  EXPECT_THAT(names, ElementsAre("ID", "ECO", "A.Nazev", "KOD_DRUH", "KOD_STAV", "DELKA",
                                 "DATUM", "Aktivni", "Poznamka", "B.KOD", "B.Nazev", "C.KOD",
                                 "C.Nazev"));
  EXPECT_EQ(ds.FieldByName("ID").DataType(), ftAutoInc);
  EXPECT_EQ(ds.FieldByName("b.kod").DataType(), ftInteger);
  EXPECT_EQ(ds.FieldByName("C.KOD").DataType(), ftString);
  EXPECT_EQ(ds.FieldByName("C.KOD").Size(), 10);
  EXPECT_EQ(ds.FindField("KOD"), nullptr);  // ambiguous names exist only qualified
  EXPECT_EQ(ds.FieldByName("B.Nazev").AsString(), "Lípa");
  EXPECT_EQ(ds.FieldByName("C.Nazev").AsString(), "Dobrý");
  EXPECT_EQ(ds.RecordCount(), 6);
}

TEST_P(InventoryTest, FieldLookupByNameIgnoresCaseAndReportsMissingFields) {
  Dataset ds(&con_);
  ds.SetCommandText("select * from Objekty");
  ds.Open();
  EXPECT_EQ(ds.FieldByName("nazev").FieldName(), "Nazev");
  // Aktivni is the eighth declared column, so its index from 0 is 7.
  EXPECT_EQ(ds.FieldByName("AKTIVNI").Index(), 7);
  EXPECT_EQ(ds.FindField("Neni"), nullptr);
  try {
    ds.FieldByName("Neni");
    FAIL() << "no error for a missing field";
  } catch (const DataError& e) {
    EXPECT_THAT(e.what(), HasSubstr("Neni"));
  }
  // An index out of range throws instead of returning a null field.
  EXPECT_THROW(ds.Fields(99), DataError);
}

TEST_P(InventoryTest, ValuesReadAsTextInTheRegionalFormat) {
  Dataset ds(&con_);
  ds.SetCommandText("select * from [Objekty] where ID=1");
  ds.Open();
  // A date with no time part reads as the date alone; ID 2's value with a time reads with it. A
  // whole double such as 3 reads as "3", not "3,0".
  EXPECT_EQ(ds.FieldByName("DELKA").AsString(), "12,5");
  EXPECT_EQ(ds.FieldByName("DATUM").AsString(), "3.3.2004");
  EXPECT_EQ(ds.FieldByName("Aktivni").AsString(), "True");
  EXPECT_EQ(ds.FieldByName("ECO").AsInteger(), 101);
  EXPECT_EQ(ds.FieldByName("DATUM").AsDateTime(), *text::DateTime::FromDate(2004, 3, 3));
  EXPECT_TRUE(ds.FieldByName("Aktivni").AsBoolean());
  EXPECT_EQ(ds.FieldByName("Poznamka").AsString(), "00123");  // memo text stays text

  ds.SetCommandText("select * from [Objekty] where ID=2");
  ds.Open();
  EXPECT_EQ(ds.FieldByName("DATUM").AsString(), "4.3.2004 10:30:00");
  EXPECT_EQ(ds.FieldByName("Aktivni").AsString(), "False");
  EXPECT_EQ(ds.FieldByName("DELKA").AsString(), "3");
  // A null value reads as the empty text, 0 as an integer and false as a boolean, while IsNull
  // still tells it apart.
  EXPECT_TRUE(ds.FieldByName("Poznamka").IsNull());
  EXPECT_EQ(ds.FieldByName("Poznamka").AsString(), "");

  ds.SetCommandText("select * from [Objekty] where ID=3");
  ds.Open();
  EXPECT_TRUE(ds.FieldByName("DELKA").IsNull());
  EXPECT_EQ(ds.FieldByName("DELKA").AsInteger(), 0);
  EXPECT_FALSE(ds.FieldByName("Aktivni").AsBoolean());
}

TEST_P(InventoryTest, LikeIgnoresCaseForCzechLetters) {
  // 'Č%' must match both 'čáp' and 'Čáp', so case folding covers Czech letters and not only ASCII.
  // '_áp' matches IDs 2 and 5, so '_' stands for one letter even when it is a multi-byte 'č'.
  EXPECT_THAT(Run("select * from [Objekty] A where [Nazev] like 'Č%' order by A.ID", "Nazev"),
              ElementsAre("čáp", "Čáp"));
  EXPECT_THAT(Run("select * from [Objekty] A where [Nazev] like 'ch%' order by A.ID", "Nazev"),
              ElementsAre("Chata"));
  EXPECT_THAT(Run("select * from [Objekty] A where ([Nazev] like 'O''Brien%') order by A.ID",
                  "Nazev"),
              ElementsAre("O'Brien"));
  EXPECT_THAT(Run("select * from [Objekty] A where [Nazev] like '_áp' order by A.ID", "ID"),
              ElementsAre("2", "5"));
}

TEST_P(InventoryTest, TextColumnsSortInCzechOrder) {
  // Czech order puts C before Č and the "ch" letter after H: IDs 1 to 5 sort as Cihla, čáp, Čáp,
  // Hora, Chata.
  EXPECT_THAT(Run(std::string(kJoin) + " where A.ID<6 order by [Nazev], A.ID", "A.Nazev"),
              ElementsAre("Cihla", "čáp", "Čáp", "Hora", "Chata"));
  // With no ID tie-break, the descending list still expects Čáp before čáp, so the collation
  // itself orders the two case forms.
  EXPECT_THAT(Run("select * from [Objekty] where ID<6 order by Nazev desc", "Nazev"),
              ElementsAre("Chata", "Hora", "Čáp", "čáp", "Cihla"));
  // Number columns keep numeric order.
  EXPECT_THAT(Run("select * from [Objekty] where DELKA is not null order by [DELKA], ID",
                  "DELKA"),
              ElementsAre("0,25", "1", "3", "7", "12,5"));
}

TEST_P(InventoryTest, SortByAJetNamedColumnOfTheJoin) {
  // The list's sort link carries the field name as the dataset gives it.
  EXPECT_THAT(Run(std::string(kJoin) + " order by [B.Nazev], A.ID", "ID"),
              ElementsAre("4", "2", "5", "1", "3", "6"));  // null, Dub, Dub, Lípa …
  // Descending: Špatný (IDs 2 and 6), then Dobrý (1, 4, 5), and ID 3's null C.Nazev last, read as
  // the empty text.
  EXPECT_THAT(Run(std::string(kJoin) + " order by [C.Nazev] desc, A.ID", "C.Nazev"),
              ElementsAre("Špatný", "Špatný", "Dobrý", "Dobrý", "Dobrý", ""));
}

TEST_P(InventoryTest, DateSearchTermsUseYearMonthDay) {
  EXPECT_THAT(Run("select * from [Objekty] A where (YEAR([DATUM])=2004 AND MONTH([DATUM])=3 "
                  "AND DAY([DATUM])=3) order by A.ID",
                  "ID"),
              ElementsAre("1", "6"));
  EXPECT_THAT(Run("select * from [Objekty] A where YEAR([DATUM])=2004 AND DAY([DATUM])=4",
                  "ID"),
              ElementsAre("2"));
  // A null or unreadable date matches nothing (a server's date column holds dates only).
  if (!OnServer()) con_.Execute("update Objekty set DATUM='nic' where ID=5");
  else con_.Execute("update Objekty set DATUM=null where ID=5");
  EXPECT_THAT(Run("select * from [Objekty] where YEAR([DATUM]) is null order by ID", "ID"),
              ElementsAre("3", "5"));
}

TEST_P(InventoryTest, BooleanTextWorksInSearchTerms) {
  Dataset ds(&con_);
  ds.SetCommandText("select * from [Objekty] where ID=1");
  ds.Open();
  // The text a yes/no field reads as ("True") must work again as a literal in a search term; it
  // matches IDs 1, 4 and 6, and False matches 2 and 5 but not ID 3's null.
  std::string term = "[Aktivni]=" + ds.FieldByName("Aktivni").AsString();
  EXPECT_THAT(Run("select * from [Objekty] A where (" + term + ") order by A.ID", "ID"),
              ElementsAre("1", "4", "6"));
  EXPECT_THAT(Run("select * from [Objekty] A where ([Aktivni]=False) order by A.ID", "ID"),
              ElementsAre("2", "5"));
}

// Aggregates have no declared type, so it comes from the values: the ECO sum 101+…+106 = 621 is an
// integer, and the DELKA sum 12,5+3+0,25+7+1 = 23,75 (ID 3's null skipped) is a float.
TEST_P(InventoryTest, AggregatesAreTypedFromTheirValues) {
  Dataset ds(&con_);
  ds.SetCommandText("select sum([ECO]),sum([DELKA]),count(*) from [Objekty] A");
  ds.Open();
  ASSERT_EQ(ds.FieldCount(), 3);
  EXPECT_EQ(ds.Fields(0).DataType(), ftInteger);
  EXPECT_EQ(ds.Fields(0).AsString(), "621");
  EXPECT_EQ(ds.Fields(1).DataType(), ftFloat);
  EXPECT_EQ(ds.Fields(1).AsString(), "23,75");
  EXPECT_EQ(ds.Fields(2).DataType(), ftInteger);
  EXPECT_EQ(ds.Fields(2).AsInteger(), 6);

  // No ID exceeds 100, so the sum over no rows is null and reads as "", while the count is 0.
  ds.SetCommandText("select sum([DELKA]),count(*) from [Objekty] A where A.ID>100");
  ds.Open();
  EXPECT_TRUE(ds.Fields(0).IsNull());
  EXPECT_EQ(ds.Fields(0).AsString(), "");
  EXPECT_EQ(ds.Fields(1).AsString(), "0");
}

TEST_P(InventoryTest, JetLiteralsAreTranslated) {
  // The Jet date literal is read month first: #3/4/2004 10:30:00# is 4 March, which matches only
  // ID 2. A double-quoted Jet string is a text literal, not a column name.
  EXPECT_THAT(Run("select * from [Objekty] where DATUM=#3/4/2004 10:30:00#", "ID"),
              ElementsAre("2"));
  EXPECT_THAT(Run("select * from [Objekty] where Nazev=\"Hora\"", "ID"), ElementsAre("1"));
}

TEST_P(InventoryTest, StatementErrorsAreReported) {
  Dataset ds(&con_);
  ds.SetCommandText("select * from [Neni]");
  try {
    ds.Open();
    FAIL() << "no error";
  } catch (const DataError& e) {
    // The message carries the Czech prefix and the failing table's name, and the failed Open
    // leaves the dataset closed, at Eof, with Next refused.
    EXPECT_THAT(e.what(), HasSubstr("Dotaz nelze provést"));
    EXPECT_THAT(e.what(), HasSubstr("Neni"));
  }
  EXPECT_FALSE(ds.Active());
  EXPECT_TRUE(ds.Eof());
  EXPECT_THROW(ds.Next(), DataError);
}

TEST_P(InventoryTest, FirstRunsTheStatementAgainAndReopenSeesChanges) {
  Dataset ds(&con_);
  ds.SetCommandText("select * from [Objekty] order by ID");
  ds.Open();
  ds.Next();
  ds.Next();
  EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 3);
  // First runs the statement again rather than seeking, so changes made in between are seen; after
  // deleting ID 1, Reopen starts at ID 2 with 5 records.
  ds.First();
  EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 1);
  con_.Execute("delete from Objekty where ID=1");
  ds.Reopen();
  EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 2);
  EXPECT_EQ(ds.RecordCount(), 5);
}

// ---- filters ----

struct FilterCase {
  const char* filter;
  std::vector<std::string> names;
};

// Filters work on the dataset with Jet rules: names and text ignore case, null equals '' (so
// "Title<>''" drops both the null and the empty Title), and LIKE takes '*' as its wildcard.
TEST_P(InventoryTest, CatalogueFiltersCompareTextAsJetDoes) {
  const FilterCase cases[] = {
      {"Table='Objekty'", {"Objekty obce"}},
      {"table='OBJEKTY'", {"Objekty obce"}},  // field names and text ignore case
      {"[Table]='CisDruh'", {"Druhy"}},
      {"Title<>''", {"Objekty obce", "Dopravní značky"}},  // null and empty are empty
      {"Odkazy='Znacky'", {"Stavy"}},
      {"Table='Neni'", {}},
      {"Table='Znacky' or Table='CisStav'", {"Dopravní značky", "Stavy"}},
      {"Title='' and Table<>'CisStav'", {"Druhy"}},
      {"Name like 'D*'", {"Dopravní značky", "Druhy"}},
  };
  Dataset tables(&con_);
  tables.SetCommandText("select * from _Tables");
  tables.SetFiltered(true);
  tables.Open();
  for (const FilterCase& c : cases) {
    tables.SetFilter(c.filter);
    EXPECT_EQ(Column(tables, "Name"), c.names) << c.filter;
    EXPECT_EQ(tables.RecordCount(), static_cast<int>(c.names.size())) << c.filter;
  }
}

TEST_P(InventoryTest, ListFiltersByIdAndEco) {
  Dataset list(&con_);
  list.SetCommandText(std::string(kJoin) + " order by A.ID");
  list.Open();
  list.SetFilter("ID=3");
  // A filter text has no effect until SetFiltered(true).
  EXPECT_EQ(list.RecordCount(), 6);  // the switch is still off
  list.SetFiltered(true);
  ASSERT_FALSE(list.Eof());
  EXPECT_EQ(list.FieldByName("A.Nazev").AsString(), "Chata");
  EXPECT_EQ(list.RecordCount(), 1);
  list.Next();
  EXPECT_TRUE(list.Eof());

  // A new filter text takes effect at once while filtering is on; the read position moves to its
  // first match.
  list.SetFilter("ECO=105");
  EXPECT_EQ(list.FieldByName("ID").AsInteger(), 5);
  EXPECT_EQ(list.FieldByName("B.Nazev").AsString(), "Dub");
  list.SetFilter("eco=999");
  EXPECT_TRUE(list.Eof());
  EXPECT_TRUE(list.IsEmpty());

  // Filtering off shows the whole list again; the text stays for later.
  list.SetFiltered(false);
  EXPECT_EQ(list.RecordCount(), 6);
  EXPECT_EQ(list.Filter(), "eco=999");

  // The filter holds across closing and opening.
  list.SetFilter("ID=2");
  list.SetFiltered(true);
  list.Close();
  list.Open();
  EXPECT_EQ(list.FieldByName("ID").AsInteger(), 2);
  EXPECT_EQ(list.RecordCount(), 1);
}

// Set before Open, the filter applies from the first read. 'd' matches the code 'D' because text
// ignores case; "=NULL" matches a null value (ID 3).
TEST_P(InventoryTest, FilterOnJetNamedColumnAndNull) {
  Dataset list(&con_);
  list.SetCommandText(std::string(kJoin) + " order by A.ID");
  list.SetFilter("C.KOD='d'");
  list.SetFiltered(true);
  list.Open();
  EXPECT_THAT(Column(list, "ID"), ElementsAre("1", "4", "5"));
  list.SetFilter("KOD_STAV=NULL");
  EXPECT_THAT(Column(list, "ID"), ElementsAre("3"));
  list.SetFilter("DELKA>=3 and Aktivni=True");
  EXPECT_THAT(Column(list, "ID"), ElementsAre("1"));
}

// The count is taken before any row is read (a list page writes it above its rows), by a
// statement of its own: it must give the records the list then reads.
TEST_P(InventoryTest, RecordCountBeforeReadingMatchesTheRowsRead) {
  struct CountCase {
    std::string sql;
    const char* filter;
    int records;
  };
  const std::string join(kJoin);
  // Expected counts from the rows: KOD_DRUH=1 gives IDs 1, 3, 6; DELKA>1 gives IDs 1, 2, 5, of
  // which only ID 1 is Aktivni. The self-join gives 3×3 rows for KOD_DRUH 1, 2×2 for 2 and one
  // unmatched row for ID 4, 14 in all; grouping gives null, 1 and 2, 3 groups.
  const CountCase cases[] = {
      {join + " order by A.ID", "", 6},
      {join + " order by [B.Nazev], A.ID", "", 6},
      {join + " where A.[KOD_DRUH]=1 order by [A.Nazev] desc, A.ID", "", 3},
      {join + " order by [C.Nazev], A.ID", "C.KOD='d'", 3},
      {join + " where A.DELKA>1 order by A.ID", "Aktivni=True", 1},
      {"select * from [Objekty] where KOD_DRUH=2 order by Nazev", "", 2},
      {"select * from [Objekty] order by Nazev", "ID=4", 1},
      {"select * from [Objekty] order by Nazev", "ID=99", 0},
      // A join that repeats records is counted as it reads, not one per object.
      {"select * from [Objekty] A left outer join [Objekty] B on B.[KOD_DRUH]=A.[KOD_DRUH] "
       "order by A.ID",
       "", 14},
      {"select KOD_DRUH, count(*) from [Objekty] group by KOD_DRUH order by KOD_DRUH", "", 3},
  };
  for (const CountCase& c : cases) {
    Dataset ds(&con_);
    ds.SetCommandText(c.sql);
    ds.SetFilter(c.filter);
    ds.SetFiltered(true);
    ds.Open();
    // RecordCount is taken before any row is read; it must equal the rows then read with Next.
    const int counted = ds.RecordCount();
    int read = 0;
    for (; !ds.Eof(); ds.Next()) ++read;
    EXPECT_EQ(counted, c.records) << c.sql << " / " << c.filter;
    EXPECT_EQ(read, c.records) << c.sql << " / " << c.filter;
  }
}

TEST_P(InventoryTest, UnreadableFilterIsRefusedWithAMessage) {
  // Each of these fails to read as a filter: an unknown field, a missing value, a wrong value
  // type, no operator, an open bracket, or text after the terms.
  const char* bad[] = {"Neni=1", "ID=", "ID=abc", "ID 5", "(ID=1", "ECO='x'", "ID=1 or 1=1",
                       "ID=1; drop table Objekty"};
  for (const char* f : bad) {
    Dataset ds(&con_);
    ds.SetCommandText("select * from Objekty");
    ds.Open();
    ds.SetFiltered(true);
    // The refusal may come from SetFilter or from the read that follows, so both are inside the
    // try; either way the message must name the filter.
    try {
      ds.SetFilter(f);
      ds.Eof();
      ADD_FAILURE() << "accepted: " << f;
    } catch (const DataError& e) {
      EXPECT_THAT(e.what(), HasSubstr("Filtr")) << f;
    }
  }
}

// ---- connection ----

TEST(ConnectionStringTest, PartsAreReadIgnoringKeyCase) {
  // Keys are found ignoring case, and an empty value gives an empty string.
  ConnectionString cs = ConnectionString::Parse(
      "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/data/Obec.mdb;Extended Properties=;"
      "Jet OLEDB:Database Password=tajne");
  EXPECT_EQ(cs.provider, "Microsoft.Jet.OLEDB.4.0");
  EXPECT_EQ(cs.data_source, "/data/Obec.mdb");
  EXPECT_EQ(cs.extended_properties, "");
  EXPECT_EQ(cs.password, "tajne");
  // Spaces around keys and values are trimmed but kept inside a value, and a quoted value keeps
  // its semicolon.
  cs = ConnectionString::Parse("provider=x; DATA SOURCE = /a b.mdb ;Extended Properties=\"a;b\"");
  EXPECT_EQ(cs.data_source, "/a b.mdb");
  EXPECT_EQ(cs.extended_properties, "a;b");
}

TEST(ConnectionTest, RefusesFilesItCannotOpen) {
  TempDir dir;
  std::string jet = dir.File("Stara.mdb");
  {
    std::ofstream out(jet, std::ios::binary);
    // The file is given a Jet database header; the refusal must point the user to the import
    // command for that same path.
    out.write("\x00\x01\x00\x00Standard Jet DB\x00\x01\x00\x00\x00", 24);
    out << std::string(2000, '\0');
  }
  try {
    Connection con(JetConnectionString(jet));
    FAIL() << "a Jet file was opened";
  } catch (const FileFormatError& e) {
    EXPECT_THAT(e.what(), HasSubstr("evidor import \"" + jet + "\""));
  }

  std::string ace = dir.File("Nova.accdb");
  {
    std::ofstream out(ace, std::ios::binary);
    out.write("\x00\x01\x00\x00Standard ACE DB\x00", 20);
  }
  EXPECT_THROW(Connection con(JetConnectionString(ace)), FileFormatError);

  std::string other = dir.File("text.mdb");
  std::ofstream(other) << "nejaky text, zadna databaze";
  try {
    Connection con(JetConnectionString(other));
    FAIL() << "a text file was opened";
  } catch (const FileFormatError& e) {
    EXPECT_THAT(e.what(), HasSubstr("není databáze evidence"));
  }

  try {
    // A missing file is reported by name and must not be created by the attempt.
    Connection con(JetConnectionString(dir.File("chybi.mdb")));
    FAIL() << "a missing file was opened";
  } catch (const DataError& e) {
    EXPECT_THAT(e.what(), HasSubstr("chybi.mdb"));
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("chybi.mdb")));  // not created either

  std::string ok = dir.File("ok.mdb");
  Connection::CreateDatabase(ok);
  // Extended properties and a provider other than the file one are refused, even when the file
  // itself is fine.
  EXPECT_THROW(Connection con("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + ok +
                              ";Extended Properties=Excel 8.0"),
               DataError);
  EXPECT_THROW(Connection con("Provider=MSDASQL.1;Extended Properties=\"DSN=x\""), DataError);
  EXPECT_THROW(Connection::CreateDatabase(ok), DataError);  // never overwritten
}

TEST(ConnectionTest, OpensWithThePasswordAndListsTables) {
  TempDir dir;
  std::string path = dir.File("Obec.mdb");
  Connection::CreateDatabase(path);
  Connection con(JetConnectionString(path));
  EXPECT_TRUE(con.Connected());
  EXPECT_EQ(con.FileName(), path);
  CreateTable(con, "Objekty", {{"ID", "COUNTER"}, {"Nazev", "TEXT(20)"}});
  CreateTable(con, "Useky", {{"OBJ_ID", "LONG"}, {"ECO", "LONG"}});
  // Table names are listed in the order created, with the spelling they were declared with.
  EXPECT_THAT(con.TableNames(), ElementsAre("Objekty", "Useky"));

  // Datasets close with their connection.
  Dataset ds(&con);
  ds.SetCommandText("select * from Objekty");
  ds.Open();
  // Closing the connection closes its open datasets; a detached dataset can no longer open.
  con.Close();
  EXPECT_FALSE(ds.Active());
  EXPECT_THROW(ds.Open(), DataError);
}

}  // namespace
}  // namespace evidor::data
