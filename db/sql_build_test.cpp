/*
 * Tests for the functions that turn binding strings, field values and search input into SQL text
 * for the inventory screens. They cover join clauses, table and base-select extraction, value and
 * link conditions, statement templates, search terms, restating the object list after a search,
 * and summary sums. Most tests run a table of cases and compare exact statement text. Identifiers
 * containing a closing bracket, and values that do not parse as numbers for numeric columns, must
 * raise Error. The only shared values are the two constant object-list statements.
 */
#include "db/sql_build.h"

#include <gtest/gtest.h>

#include <map>

namespace evidor {
namespace {

using data::FieldType;

// Object list with no code-list bindings. ObjectListSelect("") must return exactly this, and the
// template, restate and summary cases start from it.
const std::string kObjects = "select * from [Objekty] A order by A.ID";
// Object list with two bindings. The first join is wrapped in parentheses so the second joins onto
// its result. ObjectListSelect returns this for the same two bindings.
const std::string kJoined =
    "select * from ([Objekty] A left outer join [CisDruh] B on B.[KOD]=A.[KOD_DRUH]) "
    "left outer join [CisStav] C on C.[KOD]=A.[KOD_STAV] order by A.ID";

// Each ';'-separated entry is "source column, code table, key column, ...". It becomes a left
// outer join aliased B, C, D in entry order. Every join before the last is parenthesised, so three
// entries give two leading parentheses. Tokens past the third do not change the join, as the
// five-token sign entry shows.
TEST(BuildFromClause, JoinsEveryBindingInEntryOrder) {
  struct Case {
    std::string bindings, table, expected;
  } cases[] = {
      {"KOD_DRUH,CisDruh,KOD", "Objekty",
       "[Objekty] A left outer join [CisDruh] B on B.[KOD]=A.[KOD_DRUH]"},
      {"KOD_DRUH,CisDruh,KOD,NAZEV;KOD_STAV,CisStav,KOD,NAZEV", "Objekty",
       "([Objekty] A left outer join [CisDruh] B on B.[KOD]=A.[KOD_DRUH]) "
       "left outer join [CisStav] C on C.[KOD]=A.[KOD_STAV]"},
      {"a,b,c;d,e,f;g,h,i", "T",
       "(([T] A left outer join [b] B on B.[c]=A.[a]) left outer join [e] C on C.[f]=A.[d]) "
       "left outer join [h] D on D.[i]=A.[g]"},
      // An empty entry ends the list.
      {"a,b,c;;d,e,f", "T", "[T] A left outer join [b] B on B.[c]=A.[a]"},
      // Entries and tokens are trimmed.
      {" a , b , c ; d,e,f ", "T",
       "([T] A left outer join [b] B on B.[c]=A.[a]) left outer join [e] C on C.[f]=A.[d]"},
      {"Značka,CisZnacek,KOD,Název,Značka", "Tabule",
       "[Tabule] A left outer join [CisZnacek] B on B.[KOD]=A.[Značka]"},
  };
  // Streaming the bindings names the failing case in the test output.
  for (const auto& c : cases) {
    EXPECT_EQ(BuildFromClause(c.bindings, c.table), c.expected) << c.bindings;
  }
}

// FromClause treats empty or whitespace-only bindings as none and returns the table under alias A.
// Otherwise it gives the same text as BuildFromClause.
TEST(BuildFromClause, FromClauseWithoutBindingsIsTheTableUnderA) {
  EXPECT_EQ(FromClause("", "Objekty"), "[Objekty] A");
  EXPECT_EQ(FromClause("  ", "Objekty"), "[Objekty] A");
  EXPECT_EQ(FromClause("a,b,c", "Objekty"), "[Objekty] A left outer join [b] B on B.[c]=A.[a]");
}

// Names are wrapped as [name], so a ']' inside one would end the identifier early. Such a name in
// a binding or in the table throws Error, and the message contains the rejected name.
TEST(BuildFromClause, RefusesNamesWithClosingBracket) {
  EXPECT_THROW(BuildFromClause("a,b],c", "T"), Error);
  EXPECT_THROW(BuildFromClause("a,b,c", "T]"), Error);
  try {
    BracketName("x]y");
    // Reached only if BracketName returns normally instead of throwing.
    FAIL();
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("x]y"), std::string::npos);
  }
}

// GetFromTable returns the first table after "from", whether or not it is bracketed. It skips the
// opening parentheses of a join chain and needs nothing after the name, as the cut-off last
// statement shows.
TEST(GetFromTable, FirstTableOfTheStatement) {
  struct Case {
    std::string statement, table;
  } cases[] = {
      {kJoined, "Objekty"},
      {"select * from Useky", "Useky"},
      {"select * from [Znacky] where OBJ_ID=4", "Znacky"},
      {"select * from [Objekty] A order by A.ID", "Objekty"},
      {"select [KOD],[NAZEV] from [CisDruh] order by [NAZEV]", "CisDruh"},
      {"select * from ((([Tabule] A left outer join [X] B on B.[K]=A.[K]) left", "Tabule"},
  };
  for (const auto& c : cases) EXPECT_EQ(GetFromTable(c.statement), c.table) << c.statement;
}

// BaseSelect keeps any where clause and removes only the trailing order clause. In the last case
// the first "order by" sits inside a quoted like-pattern, so the cut happens at the second one.
TEST(BaseSelect, CutsBeforeTheOrderClause) {
  EXPECT_EQ(BaseSelect(kObjects), "select * from [Objekty] A");
  EXPECT_EQ(BaseSelect("select * from [Objekty] A where ID=3"),
            "select * from [Objekty] A where ID=3");
  EXPECT_EQ(BaseSelect("select * from [Objekty] A order by [Nazev], A.ID"),
            "select * from [Objekty] A");
  // A searched value that reads like an order clause is part of its literal.
  EXPECT_EQ(BaseSelect("select * from [Objekty] A where ([Nazev] like 'x order by y%') "
                       "order by A.ID"),
            "select * from [Objekty] A where ([Nazev] like 'x order by y%')");
}

// FieldCondition gives "is NULL" for a null value of any type, with no leading space. Text types
// compare against a quoted value, numeric, auto-increment and boolean types against the bare
// value. A non-null empty string gives =''.
TEST(FieldCondition, ByTypeAndNull) {
  struct Case {
    FieldType type;
    bool isNull;
    std::string value, expected;
  } cases[] = {
      {data::ftString, true, "", "is NULL"},
      {data::ftInteger, true, "", "is NULL"},
      {data::ftString, false, "A12", "='A12'"},
      {data::ftInteger, false, "4", "=4"},
      {data::ftMemo, false, "x", "='x'"},
      {data::ftFixedChar, false, "x", "='x'"},
      {data::ftWideString, false, "x", "='x'"},
      {data::ftAutoInc, false, "17", "=17"},
      {data::ftSmallint, false, "-3", "=-3"},
      {data::ftBoolean, false, "True", "=True"},
      {data::ftString, false, "", "=''"},
      // Safe forms: the apostrophe doubled, a decimal comma as the engine reads it,
      // text that is no number compared as text rather than run as SQL.
      {data::ftString, false, "O'Brien", "='O''Brien'"},
      {data::ftFloat, false, "12,5", "=12.5"},
      {data::ftInteger, false, "1 or 1=1", "='1 or 1=1'"},
  };
  // The value is streamed because it is what differs most between cases.
  for (const auto& c : cases) {
    EXPECT_EQ(FieldCondition(c.type, c.isNull, c.value), c.expected) << c.value;
  }
}

// A link definition holds two leading entries followed by pairs of source field and target column.
// Each usable pair yields [target] plus its FieldCondition, and pairs are joined with " and ". A
// pair is skipped when the lookup finds no field or the target is empty. An odd trailing entry is
// ignored, and no pairs gives "".
TEST(ValueCondition, PairsOfTheLinkDefinition) {
  // Three fields: a text value, an integer and a null text field, enough to reach every
  // FieldCondition branch the cases use.
  std::map<std::string, TFieldValue> record = {
      {"CISLO", {data::ftString, false, "A12", std::nullopt}},
      {"USEK", {data::ftInteger, false, "4", std::nullopt}},
      {"POZN", {data::ftString, true, "", std::nullopt}},
  };
  // Returns nullopt for any name not in the map; that is how the "NENI" pair gets skipped.
  TFieldLookup lookup = [&](const std::string& name) -> std::optional<TFieldValue> {
    auto it = record.find(name);
    if (it == record.end()) return std::nullopt;
    return it->second;
  };
  struct Case {
    TLinkDefinition definition;
    std::string expected;
  } cases[] = {
      {{"Obce", "tip", "CISLO", "CISLO", "USEK", "USEK"}, "[CISLO]='A12' and [USEK]=4"},
      {{"Obce", "tip", "CISLO", "C2"}, "[C2]='A12'"},
      // Incomplete last pair ignored.
      {{"Obce", "tip", "CISLO", "CISLO", "USEK"}, "[CISLO]='A12'"},
      // Missing field and empty target skip the pair.
      {{"Obce", "tip", "NENI", "X", "CISLO", "", "USEK", "U"}, "[U]=4"},
      {{"Obce", "tip", "POZN", "POZNAMKA"}, "[POZNAMKA]is NULL"},
      {{"Obce", "tip", "", ""}, ""},
      {{"Obce", "tip"}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ValueCondition(lookup, c.definition), c.expected) << c.expected;
  }
}

// Text types are quoted with apostrophes doubled, and integer types stay bare. Text that is not a
// number is quoted even for an integer column, so "12 or 1=1" stays one literal.
TEST(QuoteByType, TextQuotedNumbersAsTheyStand) {
  EXPECT_EQ(QuoteByType("B1", data::ftString), "'B1'");
  EXPECT_EQ(QuoteByType("-1", data::ftString), "'-1'");
  EXPECT_EQ(QuoteByType("-1", data::ftInteger), "-1");
  EXPECT_EQ(QuoteByType("12", data::ftAutoInc), "12");
  EXPECT_EQ(QuoteByType("D'Arc", data::ftWideString), "'D''Arc'");
  EXPECT_EQ(QuoteByType("12 or 1=1", data::ftInteger), "'12 or 1=1'");
}

// SortedSelect puts [column] in front of A.ID and replaces any earlier order clause.
// SubTableSelect without bindings uses no alias and a bare OBJ_ID; with bindings it uses alias A
// and A.OBJ_ID. Its flag adds "order by [Pořadí]" only when the table is exactly "Tabule".
// TableSelect leaves a plain name as it is.
TEST(StatementTemplates, ExactTexts) {
  struct Case {
    std::string built, expected;
  } cases[] = {
      {CatalogueSelect(), "select * from _Tables"},
      {ObjectListSelect(""), "select * from [Objekty] A order by A.ID"},
      {ObjectListSelect("KOD_DRUH,CisDruh,KOD,NAZEV;KOD_STAV,CisStav,KOD,NAZEV"), kJoined},
      {ConditionSelect(kObjects, "[CISLO]='A12' and [USEK]=4"),
       "select * from [Objekty] A where [CISLO]='A12' and [USEK]=4 order by A.ID"},
      {SortedSelect(kObjects, "Nazev"), "select * from [Objekty] A order by [Nazev], A.ID"},
      // Sorting twice keeps one order clause.
      {SortedSelect(SortedSelect(kObjects, "Nazev"), "POCET"),
       "select * from [Objekty] A order by [POCET], A.ID"},
      {SubTableSelect("Znacky", "", 12, false), "select * from [Znacky] where OBJ_ID=12"},
      {SubTableSelect("Znacky", "TYP,CisTyp,KOD,NAZEV", 12, false),
       "select * from [Znacky] A left outer join [CisTyp] B on B.[KOD]=A.[TYP] "
       "where A.OBJ_ID=12"},
      {SubTableSelect("Tabule", "Značka,CisZnacek,KOD,Název,Značka", 3, true),
       "select * from [Tabule] A left outer join [CisZnacek] B on B.[KOD]=A.[Značka] "
       "where A.OBJ_ID=3 order by [Pořadí]"},
      // Only in the traffic-sign inventory, only for "Tabule" written exactly.
      {SubTableSelect("Tabule", "Značka,CisZnacek,KOD,Název", 3, false),
       "select * from [Tabule] A left outer join [CisZnacek] B on B.[KOD]=A.[Značka] "
       "where A.OBJ_ID=3"},
      {SubTableSelect("tabule", "Značka,CisZnacek,KOD,Název", 3, true),
       "select * from [tabule] A left outer join [CisZnacek] B on B.[KOD]=A.[Značka] "
       "where A.OBJ_ID=3"},
      {ParameterSelect("Parametry", "", "Znacky", "CISLO", 7),
       "select * from [Parametry] A where exists (select Z.OBJ_ID from [Znacky] Z "
       "where Z.[CISLO]=A.[CISLO] and Z.OBJ_ID=7)"},
      {ParameterSelect("Parametry", "JED,CisJed,KOD,NAZEV", "Znacky", "CISLO", 7),
       "select * from [Parametry] A left outer join [CisJed] B on B.[KOD]=A.[JED] "
       "where exists (select Z.OBJ_ID from [Znacky] Z where Z.[CISLO]=A.[CISLO] "
       "and Z.OBJ_ID=7)"},
      {RecordSelect("Objekty", "ID=-1"), "select * from [Objekty] where ID=-1"},
      {RecordSelect("CisDruh", "[KOD]='B1'"), "select * from [CisDruh] where [KOD]='B1'"},
      {TableSelect("Znacky"), "select * from Znacky"},
      {TableSelect("Objekty"), "select * from Objekty"},
      {TableSelect("Dopravní_značky2"), "select * from Dopravní_značky2"},
      // Not a plain name: bracketed rather than spliced into the statement.
      {TableSelect("Znacky where 1=1"), "select * from [Znacky where 1=1]"},
      {ObjectOfEcoSelect(1234), "select OBJ_ID from Useky where ECO=1234"},
      {EcoOfObjectSelect(8), "select ECO from Useky where OBJ_ID=8"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.built, c.expected);
}

// The fifth member of the sign binding is true. With that member set, passing true selects key,
// name and sign column ordered by name, while false puts the sign column second and adds no order.
// Extra columns follow the name and are also sorted on.
TEST(StatementTemplates, CodeListSelections) {
  TCodeListBinding sign{"Značka", "CisZnacek", "KOD", "Název", true, {}};
  TCodeListBinding extra{"KOD_DRUH", "CisDruh", "KOD", "NAZEV", false, {"SKUPINA", "POPIS"}};
  TCodeListBinding plain{"KOD_DRUH", "CisDruh", "KOD", "NAZEV", false, {}};
  EXPECT_EQ(CodeListSelect(sign, true),
            "select [KOD],[Název],[Značka] from [CisZnacek] order by [Název]");
  EXPECT_EQ(CodeListSelect(sign, false), "select [KOD],[Značka],[Název] from [CisZnacek]");
  EXPECT_EQ(CodeListSelect(extra, false),
            "select [KOD],[NAZEV],[SKUPINA],[POPIS] from [CisDruh] "
            "order by [NAZEV],[SKUPINA],[POPIS]");
  EXPECT_EQ(CodeListSelect(plain, true), "select [KOD],[NAZEV] from [CisDruh] order by [NAZEV]");
  // An extra column holding ']' makes the whole selection throw, just as a bad table name does.
  extra.Extra.push_back("X]");
  EXPECT_THROW(CodeListSelect(extra, false), Error);
}

// Text and memo columns become a like-pattern with '%' appended, so they match by prefix, and the
// operator is ignored. Columns named KOD or beginning with "KOD_" get no '%', so they match
// exactly. Numbers take the operator, with "" meaning "=" and a decimal comma written as a point.
// Date columns always compare year, month and day, even for ">".
TEST(SearchTerm, ByColumnType) {
  struct Case {
    TSearchField field;
    std::string op, expected;
  } cases[] = {
      {{"Nazev", data::ftString, "Lip", {}}, "=", "[Nazev] like 'Lip%'"},
      // The comparison is not used for text; code columns match exactly.
      {{"Nazev", data::ftString, "Lip", {}}, ">=", "[Nazev] like 'Lip%'"},
      {{"KOD_DRUH", data::ftString, "B1", {}}, "=", "[KOD_DRUH] like 'B1'"},
      {{"KOD", data::ftString, "B1", {}}, "=", "[KOD] like 'B1'"},
      {{"POPIS", data::ftMemo, "x", {}}, "=", "[POPIS] like 'x%'"},
      {{"DELKA", data::ftFloat, "12,5", {}}, ">=", "[DELKA]>=12.5"},
      {{"DELKA", data::ftFloat, "3", {}}, "<", "[DELKA]<3"},
      {{"POCET", data::ftInteger, "3", {}}, ">=", "[POCET]>=3"},
      {{"POCET", data::ftSmallint, "3", {}}, "", "[POCET]=3"},
      {{"POCET", data::ftWord, "3", {}}, "<=", "[POCET]<=3"},
      {{"ID", data::ftAutoInc, "12", {}}, "=", "[ID]=12"},
      {{"PLATNY", data::ftBoolean, "True", {}}, "=", "[PLATNY]=True"},
      {{"DATUM", data::ftDateTime, "3.3.2004", text::DateTime::FromDate(2004, 3, 3)}, ">",
       "(YEAR([DATUM])=2004 AND MONTH([DATUM])=3 AND DAY([DATUM])=3)"},
      // A date given only as text is read in the regional format.
      {{"DATUM", data::ftDate, "3.3.2004", {}}, "=",
       "(YEAR([DATUM])=2004 AND MONTH([DATUM])=3 AND DAY([DATUM])=3)"},
      // Apostrophes in the searched text are doubled, so O'Brien is searched for.
      {{"Jmeno", data::ftString, "O'Brien", {}}, "=", "[Jmeno] like 'O''Brien%'"},
      {{"Jmeno", data::ftString, "'; drop table Objekty; --", {}}, "=",
       "[Jmeno] like '''; drop table Objekty; --%'"},
  };
  for (const auto& c : cases) EXPECT_EQ(SearchTerm(c.field, c.op), c.expected) << c.expected;
}

// For numeric and boolean columns the value must parse completely. An integer column also refuses
// a decimal comma, and a float refuses two dots or a bare exponent. An unparseable date, an
// operator outside the accepted set and a bracket in the column name also throw.
TEST(SearchTerm, RefusesWhatIsNoNumberForNumericColumns) {
  struct Case {
    TSearchField field;
    std::string op;
  } cases[] = {
      {{"POCET", data::ftInteger, "1 or 1=1", {}}, "="},
      {{"POCET", data::ftInteger, "3)", {}}, "="},
      {{"POCET", data::ftInteger, "abc", {}}, "="},
      {{"POCET", data::ftInteger, "12,5", {}}, "="},
      {{"DELKA", data::ftFloat, "1.2.3", {}}, "="},
      {{"DELKA", data::ftFloat, "1e", {}}, "="},
      {{"PLATNY", data::ftBoolean, "True or 1=1", {}}, "="},
      {{"CENA", data::ftCurrency, "0;delete from Objekty", {}}, "="},
      // Comparisons other than the five of the form.
      {{"POCET", data::ftInteger, "3", {}}, "=3 or 1"},
      {{"POCET", data::ftInteger, "3", {}}, "<>"},
      {{"DATUM", data::ftDate, "zítra", {}}, "="},
      {{"P]", data::ftInteger, "3", {}}, "="},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(SearchTerm(c.field, c.op), Error) << c.field.Value << " " << c.op;
  }
  // The loop above already requires the throw. This block checks only the message, which quotes
  // the value and names the field.
  try {
    SearchTerm({"POCET", data::ftInteger, "1 or 1=1", {}}, "=");
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "Hodnota „1 or 1=1“ pole POCET není číslo");
  }
}

// Terms are joined with the connector between them, with one space on each side. No terms gives
// "", one term is returned unchanged, and any connector other than "and" or "or" throws.
TEST(SearchTerm, JoinsWithTheChosenConnector) {
  std::vector<std::string> terms = {"[Nazev] like 'Lip%'", "[POCET]>=3"};
  EXPECT_EQ(JoinSearchTerms(terms, "and"), "[Nazev] like 'Lip%' and [POCET]>=3");
  EXPECT_EQ(JoinSearchTerms(terms, "or"), "[Nazev] like 'Lip%' or [POCET]>=3");
  EXPECT_EQ(JoinSearchTerms({}, "and"), "");
  EXPECT_EQ(JoinSearchTerms({"[A]=1"}, "or"), "[A]=1");
  EXPECT_THROW(JoinSearchTerms(terms, "or 1=1 or"), Error);
}

// An object search puts its terms in parentheses after "where" and resets the order to A.ID. A
// sub-table search adds "exists (select OBJ_ID from [table] where OBJ_ID=A.ID and (terms))". Each
// kind replaces its own earlier part and keeps the other. The exists clause always comes after the
// object terms.
TEST(RestateAfterSearch, ObjectSearchesAndSubTableSearches) {
  const std::string objectTerms = "[Nazev] like 'Lip%' and [POCET]>=3";
  const std::string signTerms = "[TYP] like 'B%'";
  const std::string withSubQuery =
      "select * from [Objekty] A where exists (select OBJ_ID from [Znacky] where "
      "OBJ_ID=A.ID and ([TYP] like 'B%')) order by A.ID";
  struct Case {
    std::string list, s, table;
    bool subQuery;
    std::string expected;
  } cases[] = {
      {kObjects, objectTerms, "Objekty", false,
       "select * from [Objekty] A where ([Nazev] like 'Lip%' and [POCET]>=3) order by A.ID"},
      {kObjects, "[Nazev] like 'Lip%' or [POCET]>=3", "Objekty", false,
       "select * from [Objekty] A where ([Nazev] like 'Lip%' or [POCET]>=3) order by A.ID"},
      // "Všechny záznamy": no condition left, not even a sub-query.
      {withSubQuery, "", "Objekty", false, "select * from [Objekty] A order by A.ID"},
      // An object search replaces earlier object terms and drops the sort order.
      {"select * from [Objekty] A where ([Nazev] like 'X%') order by [Nazev], A.ID",
       "[POCET]>=3", "Objekty", false,
       "select * from [Objekty] A where ([POCET]>=3) order by A.ID"},
      {kObjects, signTerms, "Znacky", true, withSubQuery},
      // A following object search keeps the sub-query behind its own terms.
      {withSubQuery, "[POCET]>=3", "Objekty", false,
       "select * from [Objekty] A where ([POCET]>=3) and exists (select OBJ_ID from "
       "[Znacky] where OBJ_ID=A.ID and ([TYP] like 'B%')) order by A.ID"},
      // A sub-table search keeps earlier object terms, replaces an earlier sub-query.
      {"select * from [Objekty] A where ([POCET]>=3) order by A.ID", signTerms, "Znacky", true,
       "select * from [Objekty] A where ([POCET]>=3) and exists (select OBJ_ID from "
       "[Znacky] where OBJ_ID=A.ID and ([TYP] like 'B%')) order by A.ID"},
      {withSubQuery, "[POCET]>=3", "Tabule", true,
       "select * from [Objekty] A where exists (select OBJ_ID from [Tabule] where "
       "OBJ_ID=A.ID and ([POCET]>=3)) order by A.ID"},
      // An empty sub-table search leaves the sub-query alone.
      {"select * from [Objekty] A where ([POCET]>=3) order by A.ID", "", "Znacky", true,
       "select * from [Objekty] A where exists (select OBJ_ID from [Znacky] where "
       "OBJ_ID=A.ID) order by A.ID"},
      {kJoined, "[Nazev] like 'Lip%'", "Objekty", false,
       "select * from ([Objekty] A left outer join [CisDruh] B on B.[KOD]=A.[KOD_DRUH]) "
       "left outer join [CisStav] C on C.[KOD]=A.[KOD_STAV] where ([Nazev] like 'Lip%') "
       "order by A.ID"},
      // Words of the statement inside a searched value do not count.
      {kObjects, "[Nazev] like 'exists where%'", "Objekty", false,
       "select * from [Objekty] A where ([Nazev] like 'exists where%') order by A.ID"},
  };
  // Streaming the expected text identifies the case.
  for (const auto& c : cases) {
    EXPECT_EQ(RestateAfterSearch(c.list, c.s, c.table, c.subQuery), c.expected) << c.expected;
  }
  // The sub-table name is bracketed too, so a ']' in it throws.
  EXPECT_THROW(RestateAfterSearch(kObjects, signTerms, "Zna]cky", true), Error);
}

// Each column becomes sum([column]). The entry "Celkový počet" becomes count(*). Items are joined
// with commas in input order, and an empty list gives "".
TEST(Summary, SelectList) {
  EXPECT_EQ(SummarySelectList({"POCET", "Celkový počet"}), "sum([POCET]),count(*)");
  EXPECT_EQ(SummarySelectList({"Celkový počet"}), "count(*)");
  EXPECT_EQ(SummarySelectList({"DELKA", "POCET"}), "sum([DELKA]),sum([POCET])");
  EXPECT_EQ(SummarySelectList({}), "");
  EXPECT_THROW(SummarySelectList({"A])--"}), Error);
}

// The select list replaces "select *", and the order clause is dropped. For the object table the
// list's where part is kept as it is. For a sub-table the base becomes "[table] Z inner join
// [Objekty] A", and the list's joins wrap around it. The exists terms move into the outer where
// with Z. prefixed to bracketed names outside literals, so 'a[b%' stays unchanged. The question is
// asked only when the list has no where part and the filter is non-empty.
TEST(Summary, Statements) {
  const std::string sel = "sum([DELKA]),count(*)";
  struct Case {
    std::string list, table, filter;
    bool answer;
    std::string expected;
    bool asked;
  } cases[] = {
      {kObjects, "Objekty", "", false, "select sum([DELKA]),count(*) from [Objekty] A", false},
      {"select * from [Objekty] A where ([POCET]>=3) order by A.ID", "Objekty", "ID=3", true,
       "select sum([DELKA]),count(*) from [Objekty] A where ([POCET]>=3)", false},
      {"select * from [Objekty] A where exists (select OBJ_ID from [Znacky] where "
       "OBJ_ID=A.ID and ([TYP] like 'B%')) order by A.ID",
       "Znacky", "", false,
       "select sum([DELKA]),count(*) from ([Znacky] Z inner join [Objekty] A on "
       "A.ID=Z.OBJ_ID) where (Z.[TYP] like 'B%')",
       false},
      {"select * from [Objekty] A where ([POCET]>=3) and exists (select OBJ_ID from "
       "[Znacky] where OBJ_ID=A.ID and ([TYP] like 'B%' and [NAPIS] like 'a[b%')) "
       "order by A.ID",
       "Znacky", "", false,
       "select sum([DELKA]),count(*) from ([Znacky] Z inner join [Objekty] A on "
       "A.ID=Z.OBJ_ID) where ([POCET]>=3) and (Z.[TYP] like 'B%' and Z.[NAPIS] like 'a[b%')",
       false},
      // No where-part, filter on: asked; Yes limits the sums to the filtered objects.
      {kObjects, "Znacky", "ID=12", true,
       "select sum([DELKA]),count(*) from ([Znacky] Z inner join [Objekty] A on "
       "A.ID=Z.OBJ_ID) where A.ID=12",
       true},
      {kObjects, "Znacky", "ID=12", false,
       "select sum([DELKA]),count(*) from ([Znacky] Z inner join [Objekty] A on "
       "A.ID=Z.OBJ_ID)",
       true},
      // Filter off: not asked.
      {kObjects, "Znacky", "", true,
       "select sum([DELKA]),count(*) from ([Znacky] Z inner join [Objekty] A on "
       "A.ID=Z.OBJ_ID)",
       false},
      {kJoined, "Znacky", "", false,
       "select sum([DELKA]),count(*) from (([Znacky] Z inner join [Objekty] A on "
       "A.ID=Z.OBJ_ID) left outer join [CisDruh] B on B.[KOD]=A.[KOD_DRUH]) left outer join "
       "[CisStav] C on C.[KOD]=A.[KOD_STAV]",
       false},
      // A sub-query without terms of its own: the inner join says the same, and no
      // dangling "where" or "and" is left for the database to reject.
      {"select * from [Objekty] A where exists (select OBJ_ID from [Znacky] where "
       "OBJ_ID=A.ID) order by A.ID",
       "Znacky", "ID=3", true,
       "select sum([DELKA]),count(*) from ([Znacky] Z inner join [Objekty] A on "
       "A.ID=Z.OBJ_ID)",
       false},
      {"select * from [Objekty] A where ([POCET]>=3) and exists (select OBJ_ID from "
       "[Znacky] where OBJ_ID=A.ID) order by A.ID",
       "Znacky", "", false,
       "select sum([DELKA]),count(*) from ([Znacky] Z inner join [Objekty] A on "
       "A.ID=Z.OBJ_ID) where ([POCET]>=3)",
       false},
  };
  // Each case gets fresh flags, so a question asked in one case cannot leak into the next.
  for (const auto& c : cases) {
    bool asked = false;
    std::string question;
    // Records that the question was asked and what it said, then returns the case's answer the way
    // a yes/no dialog would.
    auto ask = [&](const std::string& q) {
      asked = true;
      question = q;
      return c.answer;
    };
    EXPECT_EQ(SummarySelect(c.list, c.table, sel, c.filter, ask), c.expected) << c.expected;
    EXPECT_EQ(asked, c.asked) << c.expected;
    if (asked) {
      EXPECT_EQ(question, "Pouze aktuální seznam?");
    }
  }
}

}  // namespace
}  // namespace evidor
