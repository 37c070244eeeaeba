// Statements as the server receives them, from the layer's file dialect.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "platform/data/jet_sql.h"
#include "platform/data/pg_sql.h"

namespace evidor::data::pg {
namespace {

// A schema with the usual inventory tables; names compare ignoring case.
SchemaNames Names() {
  static const std::map<std::string, std::string> kNames = {
      {"objekty", "Objekty"}, {"id", "ID"},     {"nazev", "Nazev"},   {"datum", "DATUM"},
      {"aktivni", "Aktivni"}, {"eco", "ECO"},   {"_tables", "_Tables"}, {"table", "Table"},
      {"a\"b", "a\"b"},       {"useky", "Useky"}, {"obj_id", "OBJ_ID"}};
  SchemaNames n;
  n.resolve = [](std::string_view name) -> std::optional<std::string> {
    std::string key;
    for (char c : name) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto it = kNames.find(key);
    if (it == kNames.end()) return std::nullopt;
    return it->second;
  };
  n.is_boolean = [](std::string_view name) { return name == "Aktivni"; };
  n.is_not_null = [](std::string_view name) { return name == "ID"; };
  return n;
}

std::string Server(std::string_view jet) {
  return TranslateStatement(sql::Translate(jet), "CZECH", Names());
}

struct Case {
  const char* jet;
  const char* server;
};

TEST(ServerSqlTest, JetStatementsAsTheServerReadsThem) {
  const Case cases[] = {
      // Names take the schema's spelling and are quoted; aliases stay for the server to fold.
      {"select * from [objekty] A where A.id=12 order by A.ID",
       "select * from \"Objekty\" A where A.\"ID\"=12 order by A.\"ID\""},
      {"select * from _Tables", "select * from \"_Tables\""},
      {"select OBJ_ID from Useky where ECO=5", "select \"OBJ_ID\" from \"Useky\" where \"ECO\"=5"},
      // A name holding a quote stays one name.
      {"select [a\"b] from [Objekty]", "select \"a\"\"b\" from \"Objekty\""},
      // Date parts.
      {"select * from [Objekty] where (YEAR([DATUM])=2004 AND MONTH([DATUM])=3)",
       "select * from \"Objekty\" where (date_part('year',\"DATUM\")=2004 AND "
       "date_part('month',\"DATUM\")=3)"},
      // LIKE ignores case in the Czech collation and has no escape character.
      {"select * from [Objekty] where [Nazev] like 'Č%'",
       "select * from \"Objekty\" where lower(cast(\"Nazev\" as text) collate \"cs-x-icu\") "
       "LIKE lower(cast('Č%' as text) collate \"cs-x-icu\") ESCAPE ''"},
      {"select * from [Objekty] Z where Z.[Nazev] not like 'a\\b'",
       "select * from \"Objekty\" Z where lower(cast(Z.\"Nazev\" as text) collate \"cs-x-icu\") "
       "NOT LIKE lower(cast('a\\b' as text) collate \"cs-x-icu\") ESCAPE ''"},
      // Yes/no columns compared with Jet's numbers.
      {"select * from [Objekty] where [Aktivni]=-1 or Aktivni<>0",
       "select * from \"Objekty\" where \"Aktivni\"=true or \"Aktivni\"<>false"},
      {"select * from [Objekty] where [ECO]=-1", "select * from \"Objekty\" where \"ECO\"=-1"},
      // Jet literals: strings in double quotes and dates between #.
      {"select * from [Objekty] where DATUM=#3/4/2004# and Nazev=\"O'Brien\"",
       "select * from \"Objekty\" where \"DATUM\"='2004-03-04' and \"Nazev\"='O''Brien'"},
      // Descending terms put nulls last, as Jet orders them.
      {"select * from [Objekty] order by [Nazev] desc, ID",
       "select * from \"Objekty\" order by \"Nazev\" desc NULLS LAST, \"ID\""},
      // Only a sort on a column that may hold nulls says where they go.
      {"select * from [Objekty] order by ID desc, len(Nazev)",
       "select * from \"Objekty\" order by \"ID\" desc, len(\"Nazev\") NULLS FIRST"},
      // Parameters.
      {"select * from [Objekty] where ID=? and ECO=?",
       "select * from \"Objekty\" where \"ID\"=$1 and \"ECO\"=$2"},
      {"select * from [Objekty] where ID=?2", "select * from \"Objekty\" where \"ID\"=$2"},
      // Keywords stay keywords even where a column has their name.
      {"select [Table] from _Tables where [Table] is not null",
       "select \"Table\" from \"_Tables\" where \"Table\" is not null"},
      // A table named before its column list.
      {"insert into objekty (ID,Nazev) values (1,'x')",
       "insert into \"Objekty\" (\"ID\",\"Nazev\") values (1,'x')"},
  };
  for (const Case& c : cases) EXPECT_EQ(Server(c.jet), c.server) << c.jet;
}

TEST(ServerSqlTest, TextSortTermsGetTheServersCzechCollation) {
  std::string file = "select * from [Objekty] order by [Nazev] COLLATE CZECH, A.ID";
  EXPECT_EQ(TranslateStatement(file, "CZECH", Names()),
            "select * from \"Objekty\" order by \"Nazev\" COLLATE \"cs-x-icu\" NULLS FIRST, "
            "A.\"ID\"");
}

}  // namespace
}  // namespace evidor::data::pg
