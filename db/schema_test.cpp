/*
 * Table-driven checks of the rules declared in db/schema.h for column names, attached files, index
 * sets and the catalogue's link, code-list and extra-link texts. Each test lists inputs with the
 * result expected for each one and reports the failing input alongside the mismatch. No test
 * shares state with another; together they fix how empty tokens, letter case and size limits are
 * handled.
 */
#include "db/schema.h"

#include <gtest/gtest.h>

namespace evidor {
namespace {

// Only upper-case names are system columns ("Id" and "kod_x" stay visible), a "B." or "C." prefix
// is looked through, and near misses such as "ECO2", "KODX", "OBJ" and "BJ_ID" count as user
// fields. With withCodePrefix false, "KOD_DRUH" becomes visible while "ID_ZNACKY" and "KOD" stay
// hidden.
TEST(IsUserField, SystemColumnsAreHidden) {
  struct Case {
    std::string name;
    bool withCodePrefix, user;
  } cases[] = {
      {"ID", true, false},        {"OBJ_ID", true, false},   {"KOD", true, false},
      {"ECO", true, false},       {"ID_ZNACKY", true, false}, {"KOD_DRUH", true, false},
      {"B.ID", true, false},      {"B.KOD", true, false},    {"C.KOD_X", true, false},
      {"Nazev", true, true},      {"B.Nazev", true, true},   {"ECO2", true, true},
      {"KODX", true, true},       {"Id", true, true},        {"kod_x", true, true},
      {"KOD_DRUH", false, true},  {"ID_ZNACKY", false, false}, {"KOD", false, false},
      {"OBJ", true, true},        {"BJ_ID", true, true},     {"", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsUserField(c.name, c.withCodePrefix), c.user)
        << c.name << " flag " << c.withCodePrefix;
  }
}

// Only the last extension decides, ignoring case: "zprava.2019.pdf" and "Plan.PDF" are documents,
// "x.docx" is not, and "a.b/c" has no extension after its last separator.
TEST(Files, DocumentsSignDatabaseAndDocumentFolder) {
  struct DocumentCase {
    std::string name;
    bool document;
  } documents[] = {
      {"Plan.PDF", true},   {"smlouva.doc", true}, {"a.txt", true},     {"b.xls", true},
      {"foto1.jpg", false}, {"bez_pripony", false}, {"x.docx", false},  {"a.b/c", false},
      {"obr.GIF", false},   {"zprava.2019.pdf", true},
  };
  for (const auto& c : documents) EXPECT_EQ(IsDocumentFile(c.name), c.document) << c.name;

  // The sign inventory is matched on the file name ignoring case; a folder named like it does not
  // count, "EvdDopZn2" does not match, and "EvdDopZn.2019.mdb" does.
  struct SignCase {
    std::string path;
    bool sign;
  } signs[] = {
      {"/data/EvdDopZn.mdb", true},   {"/data/evddopzn.mdb", true},
      {"EVDDOPZN.MDB", true},         {"/data/EvdDopZn2.mdb", false},
      {"/data/Obce.mdb", false},      {"/EvdDopZn/Obce.mdb", false},
      {"/data/EvdDopZn.2019.mdb", true},
  };
  for (const auto& c : signs) EXPECT_EQ(IsSignDatabaseFile(c.path), c.sign) << c.path;

  // Only the file's own last extension is removed; the dot in the folder "/data.d" is kept, and a
  // path without an extension just gains the separator.
  EXPECT_EQ(DocumentDirOf("/data/Obec.mdb"), "/data/Obec/");
  EXPECT_EQ(DocumentDirOf("/data/Obec.2019.mdb"), "/data/Obec.2019/");
  EXPECT_EQ(DocumentDirOf("/data.d/Obec"), "/data.d/Obec/");
}

// "1,,3" stops at the empty token, " 4 ; 1 " shows that blanks and ";" are accepted, "5..3" is
// empty and "254..300" is clipped at 255. A missing or unreadable range start counts as 0 ("..2",
// "x..1"), while an unreadable end gives nothing. Negative, non-numeric and overflowing tokens are
// skipped without ending the reading.
TEST(ParseIndexSet, NumbersAndRanges) {
  struct Case {
    std::string text;
    std::vector<int> members;
  } cases[] = {
      {"0,2..4,7", {0, 2, 3, 4, 7}},
      {"0,2,5..7", {0, 2, 5, 6, 7}},
      {"1,,3", {1}},
      {"300", {}},
      {"", {}},
      {" 4 ; 1 ", {1, 4}},
      {"5..3", {}},
      {"254..300", {254, 255}},
      {"..2", {0, 1, 2}},
      {"x..1", {0, 1}},
      {"2..x", {}},
      {"-1,3", {3}},
      {"-5,3", {3}},
      {"abc,3", {3}},
      {"99999999999,3", {3}},
  };
  for (const auto& c : cases) {
    // Building a whole bitset makes the comparison cover all 256 positions, so a stray extra
    // member fails too.
    TFieldIndexSet expected;
    for (int m : c.members) expected.set(static_cast<size_t>(m));
    EXPECT_EQ(ParseIndexSet(c.text), expected) << c.text;
  }
}

// Three entries separated by ";" with tokens separated by ","; the entry is picked by its first
// token ignoring case, including non-ASCII letters ("KRÁTKÝ"), and the result leaves that token
// out.
TEST(FindLinkDefinition, FirstMatchingEntry) {
  const std::string parametry =
      "Druh,Obce,Obec,KOD,KOD;CISLO,EvdDopZn,Značky úseku,CISLO,CISLO,USEK,USEK,X;Krátký,Cil,Tip";
  auto druh = FindLinkDefinition(parametry, "druh");
  ASSERT_TRUE(druh);
  EXPECT_EQ(*druh, (TLinkDefinition{"Obce", "Obec", "KOD", "KOD"}));

  // Pairs continue while the next pair's first token is not empty; an odd one keeps
  // its empty partner.
  auto cislo = FindLinkDefinition(parametry, "Cislo");
  ASSERT_TRUE(cislo);
  EXPECT_EQ(*cislo,
            (TLinkDefinition{"EvdDopZn", "Značky úseku", "CISLO", "CISLO", "USEK", "USEK", "X", ""}));

  // An entry holding only a target and a tooltip still comes back with one empty pair.
  auto shortEntry = FindLinkDefinition(parametry, "KRÁTKÝ");
  ASSERT_TRUE(shortEntry);
  EXPECT_EQ(*shortEntry, (TLinkDefinition{"Cil", "Tip", "", ""}));

  EXPECT_FALSE(FindLinkDefinition(parametry, "Nic"));
  // An empty entry ends the search, whether it comes first or in the middle, so the later "Druh"
  // entry is never reached.
  EXPECT_FALSE(FindLinkDefinition(";Druh,Obce,Obec,KOD,KOD", "Druh"));
  EXPECT_FALSE(FindLinkDefinition("A,b,c;;Druh,Obce,Obec,KOD,KOD", "Druh"));
  EXPECT_FALSE(FindLinkDefinition("", ""));
}

TEST(CodeListBindings, ReadAndFind) {
  const std::string ciselniky =
      "KOD_DRUH,CisDruh,KOD,NAZEV;Značka,CisZnacek,KOD,Název,Značka;"
      "STAV,CisStav,KOD,NAZEV,SKUPINA,POPIS;BEZ,CisBez,KOD";
  // The fourth binding has no display column, yet it is still read, with Display empty.
  auto all = ReadCodeListBindings(ciselniky);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].Table, "CisDruh");
  EXPECT_TRUE(all[1].Sign);
  EXPECT_EQ(all[2].Extra, (std::vector<std::string>{"SKUPINA", "POPIS"}));
  EXPECT_EQ(all[3].Display, "");
  // The empty second entry ends the reading, so "d,e,f" is never read.
  EXPECT_EQ(ReadCodeListBindings("a,b,c;;d,e,f").size(), 1u);

  // The column is matched ignoring case; the sign binding's "Značka" token sets Sign and is not
  // listed in Extra.
  auto sign = FindCodeListBinding(ciselniky, "značka");
  ASSERT_TRUE(sign);
  EXPECT_EQ(sign->Key, "KOD");
  EXPECT_EQ(sign->Display, "Název");
  EXPECT_TRUE(sign->Sign);
  EXPECT_TRUE(sign->Extra.empty());

  auto stav = FindCodeListBinding(ciselniky, "STAV");
  ASSERT_TRUE(stav);
  EXPECT_FALSE(stav->Sign);
  EXPECT_EQ(stav->Extra, (std::vector<std::string>{"SKUPINA", "POPIS"}));

  // "Značka" marks a sign binding only when written exactly.
  auto lower = FindCodeListBinding("Z,Cis,KOD,NAZEV,značka", "Z");
  ASSERT_TRUE(lower);
  EXPECT_FALSE(lower->Sign);
  EXPECT_EQ(lower->Extra, (std::vector<std::string>{"značka"}));

  // "BEZ" is read by ReadCodeListBindings but refused here because its display column is empty. In
  // the next line, a first token holding only a blank counts as empty and ends the search.
  EXPECT_FALSE(FindCodeListBinding(ciselniky, "BEZ"));      // no display column
  EXPECT_FALSE(FindCodeListBinding(ciselniky, "NIC"));
  EXPECT_FALSE(FindCodeListBinding(" ,x,y,z;A,b,c,d", "A"));  // empty first token ends
  EXPECT_FALSE(FindCodeListBinding("", "A"));
}

TEST(ExtraLinks, AtMostFiveUpToAnEmptyEntry) {
  // Tokens after the label become Arguments; an entry with only three tokens has none.
  auto links = ReadExtraLinks("foto,Fotografie,foto,5,Snímek,1,2;doc,Dokument,doc");
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].Verb, "foto");
  EXPECT_EQ(links[0].Tooltip, "Fotografie");
  EXPECT_EQ(links[0].Label, "foto");
  EXPECT_EQ(links[0].Arguments, (std::vector<std::string>{"5", "Snímek", "1", "2"}));
  EXPECT_TRUE(links[1].Arguments.empty());

  EXPECT_EQ(ReadExtraLinks("foto,Foto,foto;;doc,Dok,doc").size(), 1u);
  // Six entries are capped at kMaxExtraLinks.
  EXPECT_EQ(ReadExtraLinks("a,1,x;b,2,x;c,3,x;d,4,x;e,5,x;f,6,x").size(), 5u);
  EXPECT_TRUE(ReadExtraLinks("").empty());
}

TEST(CatalogueFilters, ValuesAreQuoted) {
  EXPECT_EQ(TableRowFilter("Objekty"), "Table='Objekty'");
  EXPECT_EQ(ParameterRowsFilter("Znacky"), "Odkazy='Znacky'");
  // The apostrophe inside the value is doubled, so the filter stays a single quoted value.
  EXPECT_EQ(TableRowFilter("O'Brien"), "Table='O''Brien'");
}

}  // namespace
}  // namespace evidor
