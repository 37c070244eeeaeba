// The one table of column types, read as a table: Jet name -> declared type -> kind,
// and what a column of each type reports through a dataset.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/data/data.h"
#include "platform/data/jet_types.h"
#include "platform/data/test_support.h"

namespace evidor::data {
namespace {

using testing::TempDir;

struct TypeRow {
  const char* jet;
  const char* declared;
  FieldType kind;
  int size;
};

const TypeRow kRows[] = {
    {"COUNTER", "INTEGER PRIMARY KEY AUTOINCREMENT", ftAutoInc, 0},
    {"LONG", "INT", ftInteger, 0},
    {"SHORT", "SMALLINT", ftSmallint, 0},
    {"BYTE", "TINYINT", ftWord, 0},
    {"DOUBLE", "DOUBLE", ftFloat, 0},
    {"SINGLE", "FLOAT", ftFloat, 0},
    {"CURRENCY", "CURRENCY", ftCurrency, 0},
    {"DATETIME", "DATETIME", ftDateTime, 0},
    {"BIT", "BOOLEAN", ftBoolean, 0},
    {"TEXT(50)", "TEXT(50)", ftString, 50},
    {"MEMO", "LONGTEXT", ftMemo, 0},
    {"OLE", "BLOB", ftBlob, 0},
};

TEST(JetTypesTest, EachJetTypeHasADeclaredTypeAndAKind) {
  TempDir dir;
  std::string path = dir.File("typy.mdb");
  Connection::CreateDatabase(path);
  Connection con;
  con.OpenFile(path);
  std::vector<JetColumn> columns;
  for (const TypeRow& r : kRows) {
    EXPECT_EQ(DeclaredTypeForJet(r.jet), r.declared) << r.jet;
    columns.push_back({std::string("c_") + r.jet, r.jet});
  }
  CreateTable(con, "Typy", columns);
  Dataset ds(&con);
  ds.SetCommandText("select * from Typy");
  ds.Open();
  ASSERT_EQ(ds.FieldCount(), static_cast<int>(std::size(kRows)));
  for (int i = 0; i < ds.FieldCount(); ++i) {
    EXPECT_EQ(FieldTypeName(ds.Fields(i).DataType()), FieldTypeName(kRows[i].kind))
        << kRows[i].jet;
    EXPECT_EQ(ds.Fields(i).Size(), kRows[i].size) << kRows[i].jet;
  }
  EXPECT_EQ(JetTypes().size(), std::size(kRows));
}

TEST(JetTypesTest, ConstraintsAndSynonymsAreKept) {
  EXPECT_EQ(DeclaredTypeForJet("long primary key"), "INT primary key");
  EXPECT_EQ(DeclaredTypeForJet("TEXT(10) NOT NULL"), "TEXT(10) NOT NULL");
  EXPECT_EQ(DeclaredTypeForJet("integer"), "INT");
  EXPECT_THROW(DeclaredTypeForJet("HYPERSPACE"), Error);
  EXPECT_EQ(CreateTableSql("Cis Druh", {{"KOD", "LONG PRIMARY KEY"}, {"Název", "TEXT(20)"}}),
            "create table [Cis Druh] ([KOD] INT PRIMARY KEY, [Název] TEXT(20))");
  EXPECT_THROW(CreateTableSql("a]b", {{"x", "LONG"}}), Error);

  struct Declared {
    const char* declared;
    bool rowid_key;
    FieldType kind;
  };
  const Declared cases[] = {
      {"INTEGER", true, ftAutoInc},  {"INTEGER", false, ftInteger},
      {"varchar(20)", false, ftString}, {"MEMO", false, ftMemo},
      {"DATE", false, ftDate},        {"time", false, ftTime},
      {"YESNO", false, ftBoolean},    {"BIGINT", false, ftLargeint},
      {"", false, ftUnknown},         {"UNSIGNED BIG INT", false, ftInteger},
      {"NCLOBBY", false, ftString},   {"double precision", false, ftFloat},
  };
  for (const Declared& c : cases) {
    EXPECT_EQ(FieldTypeName(FieldTypeForDeclared(c.declared, c.rowid_key)), FieldTypeName(c.kind))
        << c.declared;
  }
  EXPECT_EQ(DeclaredSize("TEXT(255)"), 255);
  EXPECT_EQ(DeclaredSize("DECIMAL(10,2)"), 0);
}

TEST(FieldKindTest, GroupsTheModuleDecidesBy) {
  struct Row {
    FieldType t;
    bool text, memo, integer, summable, date;
  };
  const Row rows[] = {
      {ftString, true, false, false, false, false},
      {ftFixedChar, true, false, false, false, false},
      {ftWideString, true, false, false, false, false},
      {ftMemo, true, true, false, false, false},
      {ftGraphic, true, true, false, false, false},
      {ftFmtMemo, true, true, false, false, false},
      {ftSmallint, false, false, true, true, false},
      {ftInteger, false, false, true, true, false},
      {ftWord, false, false, true, true, false},
      {ftFloat, false, false, false, true, false},
      {ftCurrency, false, false, false, false, false},
      {ftAutoInc, false, false, false, false, false},
      {ftBoolean, false, false, false, false, false},
      {ftDate, false, false, false, false, true},
      {ftTime, false, false, false, false, true},
      {ftDateTime, false, false, false, false, true},
      {ftBlob, false, false, false, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(FieldTypeName(r.t)));
    EXPECT_EQ(IsTextKind(r.t), r.text);
    EXPECT_EQ(IsMemoKind(r.t), r.memo);
    EXPECT_EQ(IsIntegerKind(r.t), r.integer);
    EXPECT_EQ(IsSummableKind(r.t), r.summable);
    EXPECT_EQ(IsDateKind(r.t), r.date);
  }
}

}  // namespace
}  // namespace evidor::data
