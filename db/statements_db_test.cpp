// Every statement shape run on a small inventory built here through the data layer.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/aliases.h"
#include "db/schema.h"
#include "db/sql_build.h"
#include "platform/data/data.h"
#include "platform/data/jet_types.h"
#include "platform/text/regional.h"

namespace evidor {
namespace {

namespace fs = std::filesystem;
using data::Connection;
using data::Dataset;

// Two bindings whose display columns, Druh and Stav, are real columns of the code tables. The
// joined list therefore exposes them under those names.
constexpr const char* kObjectBindings = "KOD_DRUH,CisDruh,KOD,Druh;KOD_STAV,CisStav,KOD,Stav";

// One Access database per suite. It is built once and shared through static members by every test.
// Tests that change rows or the global regional format put them back before returning.
class InventoryTest : public ::testing::Test {
 protected:
  // The order matters. The registry variable must point into the new directory before
  // GetConnectionString reads it. The regional format must be set before Build, because the
  // inserted values are read through it.
  static void SetUpTestSuite() {
    // mkdtemp replaces the X's in the buffer itself, which is why the modified string is then
    // taken as the directory.
    std::string pattern = (fs::temp_directory_path() / "evidor-db-inv-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // An empty registry store: the default password, no aliases.
    setenv("EVIDOR_REGISTRY_DIR", dir_.string().c_str(), 1);
    // Values as text and typed dates in the Czech format, whatever the machine's.
    text::SetCurrentFormat(text::RegionalFormat::Czech());
    path_ = (dir_ / "Obce.mdb").string();
    Connection::CreateDatabase(path_);
    connection_ = std::make_unique<Connection>(GetConnectionString("Access;" + path_));
    Build(*connection_);
  }
  // The connection is released before the directory is removed, so the database file is closed
  // first. The variable is cleared so later suites do not see this registry.
  static void TearDownTestSuite() {
    connection_.reset();
    unsetenv("EVIDOR_REGISTRY_DIR");
    fs::remove_all(dir_);
  }

  // Builds the catalogue, the object table, the code lists, the sign, parameter and board
  // sub-tables, and the section table Useky with two ECO numbers for object 1.
  static void Build(Connection& c) {
    using data::CreateTable;
    CreateTable(c, "_Tables",
                {{"Title", "TEXT(100)"}, {"Name", "TEXT(100)"}, {"Table", "TEXT(50)"},
                 {"ShowItems", "TEXT(100)"}, {"SortItems", "TEXT(100)"},
                 {"FileItems", "TEXT(100)"}, {"Ciselniky", "MEMO"}, {"Parametry", "MEMO"},
                 {"Odkazy", "MEMO"}});
    CreateTable(c, "Objekty",
                {{"ID", "COUNTER"}, {"ECO", "LONG"}, {"Nazev", "TEXT(50)"},
                 {"KOD_DRUH", "LONG"}, {"KOD_STAV", "TEXT(10)"}, {"POCET", "LONG"},
                 {"PLOCHA", "DOUBLE"}, {"DATUM", "DATETIME"}, {"PLATNY", "BIT"},
                 {"Jmeno", "TEXT(50)"}});
    CreateTable(c, "CisDruh", {{"KOD", "LONG"}, {"Druh", "TEXT(50)"}});
    CreateTable(c, "CisStav",
                {{"KOD", "TEXT(10)"}, {"Stav", "TEXT(50)"}, {"SKUPINA", "TEXT(20)"}});
    CreateTable(c, "Znacky",
                {{"ID", "COUNTER"}, {"OBJ_ID", "LONG"}, {"TYP", "TEXT(10)"},
                 {"CISLO", "TEXT(10)"}, {"DELKA", "DOUBLE"}});
    CreateTable(c, "CisTyp", {{"KOD", "TEXT(10)"}, {"Popis", "TEXT(50)"}});
    CreateTable(c, "Parametry",
                {{"ID", "COUNTER"}, {"CISLO", "TEXT(10)"}, {"JED", "TEXT(5)"},
                 {"HODNOTA", "TEXT(20)"}});
    CreateTable(c, "CisJed", {{"KOD", "TEXT(5)"}, {"Jednotka", "TEXT(20)"}});
    CreateTable(c, "Tabule",
                {{"ID", "COUNTER"}, {"OBJ_ID", "LONG"}, {"Pořadí", "SHORT"},
                 {"Značka", "TEXT(10)"}});
    CreateTable(c, "CisZnacek",
                {{"KOD", "TEXT(10)"}, {"Název", "TEXT(50)"}, {"Značka", "TEXT(10)"},
                 {"Titulek", "TEXT(50)"}});
    CreateTable(c, "Useky", {{"OBJ_ID", "LONG"}, {"ECO", "LONG"}});

    // All inserts run in one ';'-separated Execute. Object 4 has nulls in KOD_DRUH, PLOCHA, DATUM
    // and PLATNY, and object 3 has no state. Objects 1 and 3 share a day at different times.
    // Parameter Z9 belongs to no sign. The third catalogue row has no title, and its Odkazy names
    // Znacky.
    c.Execute(
        "insert into _Tables ([Title],[Name],[Table],[Ciselniky],[Parametry],[Odkazy]) values "
        "('Obce','Objekty obce','Objekty','" +
        std::string(kObjectBindings) +
        "','Nazev,Obce,Stejný název,Nazev,Nazev',"
        "'foto,Fotografie,foto,5');"
        "insert into _Tables ([Title],[Name],[Table],[Ciselniky]) values "
        "('Značky','Dopravní značky','Znacky','TYP,CisTyp,KOD,Popis');"
        "insert into _Tables ([Name],[Table],[Parametry],[Odkazy]) values "
        "('Parametry značek','Parametry','CISLO','Znacky');"
        "insert into Objekty (ECO,Nazev,KOD_DRUH,KOD_STAV,POCET,PLOCHA,DATUM,PLATNY,Jmeno) "
        "values (101,'Lípa',1,'A',5,12.5,'2004-03-03 00:00:00',1,'O''Brien');"
        "insert into Objekty (ECO,Nazev,KOD_DRUH,KOD_STAV,POCET,PLOCHA,DATUM,PLATNY,Jmeno) "
        "values (102,'Lipová alej',2,'B',2,3,'2005-01-01 00:00:00',0,'Novák');"
        "insert into Objekty (ECO,Nazev,KOD_DRUH,KOD_STAV,POCET,PLOCHA,DATUM,PLATNY,Jmeno) "
        "values (103,'Dub',1,NULL,7,20.25,'2004-03-03 10:00:00',1,'Černý');"
        "insert into Objekty (ECO,Nazev,KOD_DRUH,KOD_STAV,POCET,PLOCHA,DATUM,PLATNY,Jmeno) "
        "values (104,'Čáp',NULL,'A',3,NULL,NULL,NULL,'x');"
        "insert into CisDruh values (1,'Strom');"
        "insert into CisDruh values (2,'Alej');"
        "insert into CisStav values ('A','Dobrý','Zelená');"
        "insert into CisStav values ('B','Špatný','Červená');"
        "insert into CisStav values ('C','Chybí','Červená');"
        "insert into Znacky (OBJ_ID,TYP,CISLO,DELKA) values (1,'B1','Z1',1.5);"
        "insert into Znacky (OBJ_ID,TYP,CISLO,DELKA) values (1,'A2','Z2',2);"
        "insert into Znacky (OBJ_ID,TYP,CISLO,DELKA) values (3,'B2','Z3',4);"
        "insert into CisTyp values ('B1','Zákaz vjezdu');"
        "insert into CisTyp values ('B2','Zákaz stání');"
        "insert into CisTyp values ('A2','Výstraha');"
        "insert into Parametry (CISLO,JED,HODNOTA) values ('Z1','m','h1');"
        "insert into Parametry (CISLO,JED,HODNOTA) values ('Z3','ks','h3');"
        "insert into Parametry (CISLO,JED,HODNOTA) values ('Z9','m','nikde');"
        "insert into CisJed values ('m','metr');"
        "insert into CisJed values ('ks','kus');"
        "insert into Tabule (OBJ_ID,[Pořadí],[Značka]) values (1,2,'B1');"
        "insert into Tabule (OBJ_ID,[Pořadí],[Značka]) values (1,1,'A2');"
        "insert into Tabule (OBJ_ID,[Pořadí],[Značka]) values (1,3,'B2');"
        "insert into Tabule (OBJ_ID,[Pořadí],[Značka]) values (2,1,'B1');"
        "insert into CisZnacek values ('B2','Zákaz stání','B28','t2');"
        "insert into CisZnacek values ('A2','Výstraha','A2a','t1');"
        "insert into CisZnacek values ('B1','Zákaz vjezdu','B1','t3');"
        "insert into Useky values (1,501);"
        "insert into Useky values (1,502);"
        "insert into Useky values (3,503)");
  }

  // The values of one column over every row of a statement.
  static std::vector<std::string> Column(const std::string& sql, const std::string& column) {
    // Each call opens its own dataset on the shared connection and reads the column from every row
    // until Eof.
    Dataset ds(connection_.get());
    ds.SetCommandText(sql);
    ds.Open();
    std::vector<std::string> values;
    for (; !ds.Eof(); ds.Next()) values.push_back(ds.FieldByName(column).AsString());
    return values;
  }

  static std::vector<std::string> Ids(const std::string& sql) { return Column(sql, "ID"); }

  // Returns every field of the first row only, in statement order, or an empty vector when there
  // are no rows.
  static std::vector<std::string> Row(const std::string& sql) {
    Dataset ds(connection_.get());
    ds.SetCommandText(sql);
    ds.Open();
    std::vector<std::string> values;
    if (ds.Eof()) return values;
    for (int i = 0; i < ds.FieldCount(); ++i) values.push_back(ds.Fields(i).AsString());
    return values;
  }

  static std::string ObjectList() { return ObjectListSelect(kObjectBindings); }

  // Static inline, so the static suite setup can fill them and every test reads the same database.
  static inline fs::path dir_;
  static inline std::string path_;
  static inline std::unique_ptr<Connection> connection_;
};

using Strings = std::vector<std::string>;

// TableRowFilter picks the Objekty catalogue row. A null column reads as "", and so does an
// unknown column. Setting a new filter on the already open dataset re-filters it without
// reopening. Objects without a code get "" from the left joins.
TEST_F(InventoryTest, CatalogueAndObjectList) {
  Dataset tables(connection_.get());
  tables.SetCommandText(CatalogueSelect());
  tables.SetFilter(TableRowFilter("Objekty"));
  tables.SetFiltered(true);
  tables.Open();
  ASSERT_FALSE(tables.Eof());
  TCatalogueRow row = ReadCatalogueRow(tables);
  EXPECT_EQ(row.Title, "Obce");
  EXPECT_EQ(row.Ciselniky, kObjectBindings);
  EXPECT_EQ(row.ShowItems, "");  // null reads as empty
  EXPECT_EQ(CatalogueText(tables, "NoSuchColumn"), "");

  tables.SetFilter(ParameterRowsFilter("Znacky"));
  ASSERT_FALSE(tables.Eof());
  EXPECT_EQ(ReadCatalogueRow(tables).Table, "Parametry");

  EXPECT_EQ(Ids(ObjectList()), (Strings{"1", "2", "3", "4"}));
  EXPECT_EQ(Column(ObjectList(), "Druh"), (Strings{"Strom", "Alej", "Strom", ""}));
  EXPECT_EQ(Column(ObjectList(), "Stav"), (Strings{"Dobrý", "Špatný", "", "Dobrý"}));
  EXPECT_EQ(Ids(ObjectListSelect("")), (Strings{"1", "2", "3", "4"}));
}

// Object names and the (Jmeno, POCET) pairs are unique, so each object's own link condition finds
// only itself. This includes O'Brien, whose apostrophe is doubled.
TEST_F(InventoryTest, CrossInventoryLinkConditionSelectsTheTarget) {
  Dataset list(connection_.get());
  list.SetCommandText(ObjectList());
  list.Open();
  TLinkDefinition byName = *FindLinkDefinition("Nazev,Obce,Stejný název,Nazev,Nazev", "NAZEV");
  TLinkDefinition byPerson{"Obce", "tip", "Jmeno", "Jmeno", "POCET", "POCET"};
  std::vector<std::string> found;
  for (; !list.Eof(); list.Next()) {
    std::string id = list.FieldByName("ID").AsString();
    EXPECT_EQ(Ids(ConditionSelect(ObjectList(), ValueCondition(list, byName))), Strings{id});
    EXPECT_EQ(Ids(ConditionSelect(ObjectList(), ValueCondition(list, byPerson))), Strings{id});
  }
  // Closing and reopening moves the list back to its first row, object 1, for the checks below.
  list.Close();
  list.Open();
  EXPECT_EQ(ValueCondition(list, byPerson), "[Jmeno]='O''Brien' and [POCET]=5");
  EXPECT_EQ(GetFromTable(list), "Objekty");
  EXPECT_EQ(BaseSelect(list),
            "select * from ([Objekty] A left outer join [CisDruh] B on B.[KOD]=A.[KOD_DRUH]) "
            "left outer join [CisStav] C on C.[KOD]=A.[KOD_STAV]");
}

// Object 1's midnight value gives the day condition shown at the end, which also finds object 3.
// Object 3 carries a time of day and finds only itself. Object 4's null finds only itself.
TEST_F(InventoryTest, CrossInventoryLinkOnADateColumnComparesDates) {
  TLinkDefinition byDate{"Obce", "tip", "DATUM", "DATUM"};
  struct Case {
    const char* id;
    Strings found;  // a date alone finds every record of that day
  } cases[] = {{"1", {"1", "3"}}, {"2", {"2"}}, {"3", {"3"}}, {"4", {"4"}}};
  // The regional format of the user does not matter to the statement.
  for (const auto& format : {text::RegionalFormat::Czech(),
                             text::RegionalFormat::ForLocale("en_US.UTF-8")}) {
    text::SetCurrentFormat(format);
    for (const Case& c : cases) {
      Dataset record(connection_.get());
      record.SetCommandText("select * from [Objekty] where ID=" + std::string(c.id));
      record.Open();
      const std::string condition = ValueCondition(record, byDate);
      EXPECT_EQ(Ids(ConditionSelect(ObjectList(), condition)), c.found) << condition;
    }
  }
  // The format is global, so Czech is restored for the tests that follow.
  text::SetCurrentFormat(text::RegionalFormat::Czech());
  Dataset first(connection_.get());
  first.SetCommandText("select * from [Objekty] where ID=1");
  first.Open();
  EXPECT_EQ(ValueCondition(first, byDate),
            "(YEAR([DATUM])=2004 AND MONTH([DATUM])=3 AND DAY([DATUM])=3)");
}

// The value is shown rounded, with a decimal comma. The link condition and the search term still
// find row 2, so neither is built from the shown "13,655".
TEST_F(InventoryTest, FloatsBeyondTheShownDigitsAreStillFound) {
  // The list shows 15 digits; a link or a search must still find the stored number.
  connection_->Execute("update Objekty set PLOCHA=13.655000000000001 where ID=2");
  Dataset record(connection_.get());
  record.SetCommandText("select * from [Objekty] where ID=2");
  record.Open();
  EXPECT_EQ(record.FieldByName("PLOCHA").AsString(), "13,655");
  TLinkDefinition byArea{"Obce", "tip", "PLOCHA", "PLOCHA"};
  EXPECT_EQ(Ids(ConditionSelect(ObjectList(), ValueCondition(record, byArea))), Strings{"2"});
  EXPECT_EQ(Ids(ConditionSelect(ObjectList(), SearchTerm(record.FieldByName("PLOCHA"), "="))),
            Strings{"2"});
  record.Close();
  // Restores the original area, so the summary sums of 35,75 and 32,75 still hold.
  connection_->Execute("update Objekty set PLOCHA=3 where ID=2");
}

// The order follows Czech collation of Nazev. The second sort replaces the first: by POCET,
// objects 2, 4, 1 and 3 have counts 2, 3, 5 and 7.
TEST_F(InventoryTest, SortedList) {
  EXPECT_EQ(Column(SortedSelect(ObjectList(), "Nazev"), "Nazev"),
            (Strings{"Čáp", "Dub", "Lípa", "Lipová alej"}));
  EXPECT_EQ(Ids(SortedSelect(SortedSelect(ObjectList(), "Nazev"), "POCET")),
            (Strings{"2", "4", "1", "3"}));
}

// Object 1's boards are sorted by Pořadí: A2 (1), B1 (2), B2 (3). Object 4 has no signs. Object
// 1's signs are Z1 and Z2, but only Z1 has a parameter, and Z9 is never reached. ECO 503 belongs
// to object 3.
TEST_F(InventoryTest, SubTablesParametersAndRecords) {
  EXPECT_EQ(Column(SubTableSelect("Znacky", "", 1, false), "TYP"), (Strings{"B1", "A2"}));
  EXPECT_EQ(Column(SubTableSelect("Znacky", "TYP,CisTyp,KOD,Popis", 1, false), "Popis"),
            (Strings{"Zákaz vjezdu", "Výstraha"}));
  EXPECT_EQ(Column(SubTableSelect("Tabule", "Značka,CisZnacek,KOD,Název,Značka", 1, true),
                   "Název"),
            (Strings{"Výstraha", "Zákaz vjezdu", "Zákaz stání"}));
  EXPECT_EQ(Column(SubTableSelect("Znacky", "", 4, false), "TYP"), Strings{});

  EXPECT_EQ(Column(ParameterSelect("Parametry", "", "Znacky", "CISLO", 1), "HODNOTA"),
            Strings{"h1"});
  EXPECT_EQ(Column(ParameterSelect("Parametry", "JED,CisJed,KOD,Jednotka", "Znacky", "CISLO", 3),
                   "Jednotka"),
            Strings{"kus"});

  EXPECT_EQ(Column(RecordSelect("Objekty", "ID=2"), "Nazev"), Strings{"Lipová alej"});
  EXPECT_EQ(Column(RecordSelect("Objekty", "ID=-1"), "Nazev"), Strings{});
  EXPECT_EQ(Column(RecordSelect("CisStav", "[KOD]=" + QuoteByType("B", data::ftString)), "Stav"),
            Strings{"Špatný"});
  EXPECT_EQ(Column(RecordSelect("CisDruh", "[KOD]=" + QuoteByType("2", data::ftInteger)), "Druh"),
            Strings{"Alej"});
  EXPECT_EQ(Column(TableSelect("Znacky"), "CISLO"), (Strings{"Z1", "Z2", "Z3"}));
  EXPECT_EQ(Column(ObjectOfEcoSelect(503), "OBJ_ID"), Strings{"3"});
  EXPECT_EQ(Column(EcoOfObjectSelect(1), "ECO"), (Strings{"501", "502"}));

  // DescriptionText reads the current row of an open dataset. Here it gives the first CisZnacek
  // row's Název, and "" for CisDruh.
  Dataset record(connection_.get());
  record.SetCommandText("select * from [CisZnacek]");
  record.Open();
  EXPECT_EQ(DescriptionText(record), "Zákaz stání");
  record.SetCommandText("select * from [CisDruh]");
  record.Open();
  EXPECT_EQ(DescriptionText(record), "");
}

// With the flag true the sign list is ordered by Název, so Výstraha (A2) comes first. With false
// the rows stay in insertion order, with the sign column before the name. The state list is
// ordered by SKUPINA and then by Stav.
TEST_F(InventoryTest, CodeListSelections) {
  auto sign = *FindCodeListBinding("Značka,CisZnacek,KOD,Název,Značka", "Značka");
  EXPECT_EQ(Row(CodeListSelect(sign, true)), (Strings{"A2", "Výstraha", "A2a"}));
  EXPECT_EQ(Column(CodeListSelect(sign, false), "KOD"), (Strings{"B2", "A2", "B1"}));
  EXPECT_EQ(Row(CodeListSelect(sign, false)), (Strings{"B2", "B28", "Zákaz stání"}));
  auto extra = *FindCodeListBinding("KOD_STAV,CisStav,KOD,SKUPINA,Stav", "KOD_STAV");
  // Czech order: "Červená" before "Zelená", "Chybí" before "Špatný".
  EXPECT_EQ(Column(CodeListSelect(extra, false), "KOD"), (Strings{"C", "B", "A"}));
  auto plain = *FindCodeListBinding(kObjectBindings, "KOD_DRUH");
  EXPECT_EQ(Column(CodeListSelect(plain, false), "KOD"), (Strings{"2", "1"}));
}

// Text matching ignores case, as "č" and "o'b" show. "Li" does not match Lípa. The code column
// KOD_STAV matches "a" exactly, giving objects 1 and 4. Object 4's null area drops out of the ">="
// search. The "or" search joins object 2, by name, and object 3, by count.
TEST_F(InventoryTest, Searches) {
  auto objects = [&](const std::string& s) {
    return Ids(RestateAfterSearch(ObjectList(), s, "Objekty", false));
  };
  auto term = [](const std::string& name, data::FieldType type, const std::string& value,
                 const std::string& op = "=") {
    return SearchTerm(TSearchField{name, type, value, {}}, op);
  };
  EXPECT_EQ(objects(term("Nazev", data::ftString, "Li")), Strings{"2"});
  EXPECT_EQ(objects(term("Nazev", data::ftString, "č")), Strings{"4"});
  EXPECT_EQ(objects(term("Jmeno", data::ftString, "O'Brien")), Strings{"1"});
  EXPECT_EQ(objects(term("Jmeno", data::ftString, "o'b")), Strings{"1"});
  EXPECT_EQ(objects(term("PLOCHA", data::ftFloat, "12,5", ">=")), (Strings{"1", "3"}));
  EXPECT_EQ(objects(term("POCET", data::ftInteger, "3", "<=")), (Strings{"2", "4"}));
  EXPECT_EQ(objects(term("DATUM", data::ftDateTime, "3.3.2004")), (Strings{"1", "3"}));
  EXPECT_EQ(objects(term("PLATNY", data::ftBoolean, "True")), (Strings{"1", "3"}));
  EXPECT_EQ(objects(term("KOD_STAV", data::ftString, "a")), (Strings{"1", "4"}));
  EXPECT_EQ(objects(JoinSearchTerms({term("Nazev", data::ftString, "Li"),
                                     term("POCET", data::ftInteger, "7", ">=")},
                                    "or")),
            (Strings{"2", "3"}));
  EXPECT_EQ(objects(""), (Strings{"1", "2", "3", "4"}));

  // Signs B1 and B2 belong to objects 1 and 3. The object search POCET>6 keeps that sub-query and
  // leaves object 3. An empty sign search then leaves only the bare exists, which drops the POCET
  // term and lists 1 and 3 again.
  std::string bySign =
      RestateAfterSearch(ObjectList(), term("TYP", data::ftString, "B"), "Znacky", true);
  EXPECT_EQ(Ids(bySign), (Strings{"1", "3"}));
  std::string thenObjects =
      RestateAfterSearch(bySign, term("POCET", data::ftInteger, "6", ">"), "Objekty", false);
  EXPECT_EQ(Ids(thenObjects), Strings{"3"});
  EXPECT_EQ(Ids(RestateAfterSearch(thenObjects, "", "Znacky", true)), (Strings{"1", "3"}));
  // The object search resets the order to A.ID, so the earlier sort by name is gone.
  EXPECT_EQ(Ids(RestateAfterSearch(SortedSelect(ObjectList(), "Nazev"), "", "Objekty", false)),
            (Strings{"1", "2", "3", "4"}));
}

// The record is appended but never posted. Fields left empty add no term, so only Nazev, PLOCHA
// and DATUM count. Cancel then discards the new row. Only object 2 matches: its name starts with
// L, its area 3 is below 3,5, and its date is 1.1.2005.
TEST_F(InventoryTest, SearchConditionFromASubmittedRecord) {
  Dataset record(connection_.get());
  record.SetCommandText(TableSelect("Objekty"));
  record.Open();
  record.Append();
  record.FieldByName("Nazev").SetAsString("L");
  record.FieldByName("PLOCHA").SetAsString("3,5");
  record.FieldByName("DATUM").SetAsString("1.1.2005");
  // One operator per field, placed by field index. The extra element pushed next is the connector
  // between terms.
  std::vector<std::string> operators(static_cast<size_t>(record.FieldCount()), "=");
  operators[static_cast<size_t>(record.FieldByName("PLOCHA").Index())] = "<";
  operators.push_back("and");
  std::string s = SearchCondition(record, operators);
  record.Cancel();
  EXPECT_EQ(s,
            "[Nazev] like 'L%' and [PLOCHA]<3.5 and "
            "(YEAR([DATUM])=2005 AND MONTH([DATUM])=1 AND DAY([DATUM])=1)");
  EXPECT_EQ(Ids(RestateAfterSearch(ObjectList(), s, "Objekty", false)), Strings{"2"});
}

TEST_F(InventoryTest, Summaries) {
  // Fails the test if SummarySelect asks, because these lists either have a where part or no
  // filter.
  auto never = [](const std::string&) -> bool {
    ADD_FAILURE() << "not to be asked";
    return false;
  };
  const std::string objectsSel = SummarySelectList({"POCET", "PLOCHA", kSummaryCount});
  // POCET gives 5+2+7+3=17. PLOCHA gives 12,5+3+20,25=35,75, with object 4's null ignored. There
  // are 4 rows.
  EXPECT_EQ(Row(SummarySelect(ObjectList(), "Objekty", objectsSel, "", never)),
            (Strings{"17", "35,75", "4"}));
  std::string searched = RestateAfterSearch(
      ObjectList(), SearchTerm(TSearchField{"POCET", data::ftInteger, "3", {}}, ">="), "Objekty",
      false);
  // POCET>=3 keeps objects 1, 3 and 4. That gives 15 and 32,75 over 3 rows.
  EXPECT_EQ(Row(SummarySelect(searched, "Objekty", objectsSel, "", never)),
            (Strings{"15", "32,75", "3"}));

  const std::string signSel = SummarySelectList({"DELKA", kSummaryCount});
  std::string bySign = RestateAfterSearch(
      ObjectList(), SearchTerm(TSearchField{"TYP", data::ftString, "B", {}}, "="), "Znacky", true);
  // Signs of type B are Z1 (1,5) and Z3 (4), summing to 5,5 over 2 rows.
  EXPECT_EQ(Row(SummarySelect(bySign, "Znacky", signSel, "", never)), (Strings{"5,5", "2"}));

  // Only the filtered object, when the user says so.
  auto yes = [](const std::string&) { return true; };
  // Yes limits the sums to object 1's two signs: 1,5+2=3,5. No covers all three signs: 7,5.
  EXPECT_EQ(Row(SummarySelect(ObjectList(), "Znacky", signSel, "ID=1", yes)),
            (Strings{"3,5", "2"}));
  auto no = [](const std::string&) { return false; };
  EXPECT_EQ(Row(SummarySelect(ObjectList(), "Znacky", signSel, "ID=1", no)),
            (Strings{"7,5", "3"}));

  // The list dataset's own filter is what is offered.
  Dataset list(connection_.get());
  list.SetCommandText(ObjectList());
  list.SetFilter("ID=3");
  list.SetFiltered(true);
  list.Open();
  // The filter comes from the dataset, ID=3, so only object 3's single sign of length 4 is summed.
  EXPECT_EQ(Row(SummarySelect(list, "Znacky", signSel, yes)), (Strings{"4", "1"}));

  // After an empty sub-table search the sums cover the rows of every listed object.
  std::string anySign = RestateAfterSearch(ObjectList(), "", "Znacky", true);
  // The bare exists adds no terms, so every sign of a listed object is counted.
  EXPECT_EQ(Row(SummarySelect(anySign, "Znacky", signSel, "", never)), (Strings{"7,5", "3"}));
  std::string bothEmpty = RestateAfterSearch(
      anySign, SearchTerm(TSearchField{"POCET", data::ftInteger, "5", {}}, "<="), "Objekty",
      false);
  // POCET<=5 keeps objects 1, 2 and 4. Of these only object 1 has signs, so the sums are 3,5 over
  // 2 rows.
  EXPECT_EQ(Row(SummarySelect(bothEmpty, "Znacky", signSel, "", never)), (Strings{"3,5", "2"}));
}

}  // namespace
}  // namespace evidor
