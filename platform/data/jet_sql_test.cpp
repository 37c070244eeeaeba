// Reading Jet statements: quoting, the FROM clause's tables and aliases, sort terms.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/data/jet_sql.h"

namespace evidor::data::sql {
namespace {

using ::testing::ElementsAre;

// Each pair is a trace through Translate. The first has nothing to rewrite. "it's" in double
// quotes becomes 'it''s'. #3/4/2004# is read month first. A time without seconds gains :00. [a]]b]
// turns into a double-quoted name. A # or a double quote inside a single-quoted string is left
// alone.
TEST(JetSqlTest, TranslatesWhatTheEngineReadsDifferently) {
  struct Case {
    const char* jet;
    const char* engine;
  };
  const Case cases[] = {
      {"select * from [Objekty] A where [Nazev] like 'Lip%'",
       "select * from [Objekty] A where [Nazev] like 'Lip%'"},
      {"select * from T where N=\"it's\"", "select * from T where N='it''s'"},
      {"select * from T where D=#3/4/2004#", "select * from T where D='2004-03-04'"},
      {"select * from T where D>=#2004-03-04 10:30#", "select * from T where D>='2004-03-04 10:30:00'"},
      {"select [a]]b] from T", "select \"a]b\" from T"},
      {"select * from T where N='#1' and M='\"'", "select * from T where N='#1' and M='\"'"},
  };
  for (const Case& c : cases) EXPECT_EQ(Translate(c.jet), c.engine) << c.jet;
}

TEST(JetSqlTest, FromClauseGivesTablesAndAliases) {
  // The joins are nested in parentheses, so the first two tables sit at depth 1. They are still
  // read, because only the words that end the FROM clause are checked for depth 0.
  Analysis a = Analyze(
      "select * from ([Objekty] A left outer join [CisDruh] B on B.[KOD]=A.[KOD_DRUH]) "
      "left outer join [CisStav] C on C.[KOD]=A.[KOD_STAV] where A.ID=1 order by A.ID");
  ASSERT_EQ(a.tables.size(), 3u);
  EXPECT_EQ(a.tables[0].table, "Objekty");
  EXPECT_EQ(a.tables[0].alias, "A");
  EXPECT_EQ(a.tables[2].table, "CisStav");
  EXPECT_EQ(a.tables[2].alias, "C");
  EXPECT_TRUE(a.has_join);

  struct Single {
    const char* sql;
    const char* table;
    const char* alias;
  };
  // The single-table cases are: a name with _, a WHERE right after the table (not an alias), a
  // correlated EXISTS sub-query whose table Z must not be added, and an ORDER BY straight after
  // the table.
  const Single singles[] = {
      {"select * from _Tables", "_Tables", ""},
      {"select * from [Znacky] where OBJ_ID=12", "Znacky", ""},
      {"select * from [Par] A where exists (select Z.OBJ_ID from [Sub] Z where "
       "Z.[K]=A.[K] and Z.OBJ_ID=5)",
       "Par", "A"},
      {"select OBJ_ID from Useky where ECO=7", "Useky", ""},
      {"select [KOD],[Nazev] from [CisDruh] order by [Nazev]", "CisDruh", ""},
  };
  for (const Single& s : singles) {
    Analysis b = Analyze(s.sql);
    ASSERT_EQ(b.tables.size(), 1u) << s.sql;
    EXPECT_EQ(b.tables[0].table, s.table) << s.sql;
    EXPECT_EQ(b.tables[0].alias, s.alias) << s.sql;
    EXPECT_FALSE(b.has_join) << s.sql;
  }
  // A parenthesised SELECT used as a source sets has_subquery_source, and no table is taken from
  // inside it.
  EXPECT_TRUE(Analyze("select * from (select * from T) X").has_subquery_source);
  // plain_rows holds when the select list has no ( and no DISTINCT, and no top-level GROUP, HAVING
  // or UNION follows. A ( after FROM, as in EXISTS (…), does not count.
  for (const char* plain : {"select * from T", "select OBJ_ID from Useky where ECO=1",
                            "select * from [P] A where exists (select 1 from Z)"})
    EXPECT_TRUE(Analyze(plain).plain_rows) << plain;
  // sum( and count( put a ( into the select list. The other statements hit DISTINCT, GROUP or
  // UNION.
  for (const char* grouped : {"select sum([X]),count(*) from [T] A", "select distinct X from T",
                              "select X from T group by X", "select X from T union select Y from U"})
    EXPECT_FALSE(Analyze(grouped).plain_rows) << grouped;
  // A comma between tables counts as a join.
  EXPECT_TRUE(Analyze("select * from A, B").has_join);
}

TEST(JetSqlTest, TextSortTermsGetTheCzechCollation) {
  // Three terms: a bracketed name, a qualified name followed by desc, and a function call.
  std::string sql = "select * from [Objekty] A order by [Nazev], A.ID desc, sum([X])";
  Analysis a = Analyze(sql);
  ASSERT_EQ(a.order.size(), 3u);
  EXPECT_EQ(a.order[0].column, "Nazev");
  EXPECT_EQ(a.order[1].qualifier, "A");
  EXPECT_EQ(a.order[1].column, "ID");
  EXPECT_EQ(a.order[2].column, "");  // not a plain column
  auto is_text = [](const OrderTerm& t) { return t.column == "Nazev" || t.column == "ID"; };
  // COLLATE lands after ID and before desc, because insert_at excludes the direction; the third
  // term has no column and is left as it is.
  EXPECT_EQ(CollateOrderBy(sql, a, "CZECH", is_text),
            "select * from [Objekty] A order by [Nazev] COLLATE CZECH, A.ID COLLATE CZECH "
            "desc, sum([X])");
  // Sort terms inside a sub-query are not the statement's.
  EXPECT_TRUE(Analyze("select * from T where exists (select 1 from U order by X)").order.empty());
}

TEST(JetSqlTest, CountingLeavesOutTheSortUnlessItDecidesTheRecords) {
  struct Case {
    const char* sql;
    const char* counted;
  };
  // The second case already holds a COLLATE in its sort and still loses the whole tail. The string
  // 'order by' is a String token and is not matched. The last case keeps its sort because a ?
  // follows the ORDER BY.
  const Case cases[] = {
      {"select * from [Objekty] A order by A.ID", "select * from [Objekty] A"},
      {"select * from ([Objekty] A left outer join [CisDruh] B on B.[KOD]=A.[KOD_DRUH]) "
       "where A.[KOD_DRUH]=1 order by [Nazev] COLLATE CZECH desc, A.ID",
       "select * from ([Objekty] A left outer join [CisDruh] B on B.[KOD]=A.[KOD_DRUH]) "
       "where A.[KOD_DRUH]=1"},
      {"select * from T\norder by X", "select * from T"},
      // A sort inside a sub-query or a string is not the statement's.
      {"select * from T where exists (select 1 from U order by X)",
       "select * from T where exists (select 1 from U order by X)"},
      {"select * from T where N='order by' order by N", "select * from T where N='order by'"},
      {"select * from T", "select * from T"},
      // The order picks the records, or the sort holds a parameter: kept.
      {"select * from T order by X limit 10", "select * from T order by X limit 10"},
      {"select * from T order by X offset 5 rows", "select * from T order by X offset 5 rows"},
      {"select top 10 * from T order by X", "select top 10 * from T order by X"},
      {"select * from T order by X fetch first 3 rows only",
       "select * from T order by X fetch first 3 rows only"},
      {"select * from T where A=? order by ?", "select * from T where A=? order by ?"},
  };
  for (const Case& c : cases) EXPECT_EQ(WithoutOrderBy(c.sql), c.counted) << c.sql;
}

TEST(JetSqlTest, JetNamedDuplicateColumnsMeanTheAliasedColumn) {
  std::string sql =
      "select * from ([Objekty] A left outer join [CisDruh] B on B.[KOD]=A.[KOD_DRUH]) "
      "order by [B.Nazev], A.ID";
  Analysis a = Analyze(sql);
  // CisDruh has the columns Nazev and KOD; Objekty has Nazev and a column literally named Od.Do.
  auto has = [](const TableRef& ref, std::string_view column) {
    return (ref.table == "CisDruh" && (column == "Nazev" || column == "KOD")) ||
           (ref.table == "Objekty" && (column == "Nazev" || column == "Od.Do"));
  };
  // B is the alias of CisDruh, which has Nazev, so [B.Nazev] is rewritten. A.ID has no brackets
  // and stays.
  EXPECT_EQ(QualifyBracketedNames(sql, a, has),
            "select * from ([Objekty] A left outer join [CisDruh] B on B.[KOD]=A.[KOD_DRUH]) "
            "order by [B].[Nazev], A.ID");
  // A real column of that name, an unknown alias or column: unchanged.
  for (const char* s : {"select * from [Objekty] A order by [Od.Do]",
                        "select * from [Objekty] A order by [X.Nazev]",
                        "select * from [Objekty] A order by [A.Neni]"}) {
    // Od.Do is a real column of Objekty, X is no alias, and Objekty has no column Neni, so each
    // statement stays as written.
    EXPECT_EQ(QualifyBracketedNames(s, Analyze(s), has), s);
  }
}

TEST(JetSqlTest, DateLiterals) {
  EXPECT_EQ(JetDateToIso("3/4/2004"), "2004-03-04");
  // The year 99 is widened to 1999, and 11 PM becomes 23.
  EXPECT_EQ(JetDateToIso("12/31/99 11:05 PM"), "1999-12-31 23:05:00");
  // A time of midnight is dropped from the result.
  EXPECT_EQ(JetDateToIso("2004-03-04 00:00:00"), "2004-03-04");
  // Month 13 fails the range check.
  EXPECT_EQ(JetDateToIso("13/1/2004"), "");
  // A word yields no leading number, so the result is empty.
  EXPECT_EQ(JetDateToIso("dnes"), "");
}

}  // namespace
}  // namespace evidor::data::sql
