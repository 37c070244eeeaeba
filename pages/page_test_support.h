#pragma once
// Fixtures of the page tests: an installation in a temporary directory (the "Evidor"
// images, the icon directory, a documents folder), small inventories built through the
// dataset layer, the scripted desk, and the expected pages of pages/testdata.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pages/page_frame.h"
#include "platform/data/data.h"
#include "platform/data/jet_types.h"
#include "platform/desk/file_paths.h"
#include "platform/desk/scripted_desk.h"
#include "platform/text/regional.h"
#include "platform/text/text.h"
#include "util/desk_test_support.h"

namespace evidor::testing {

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Replaces every occurrence of `from` in `text`.
inline void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// `path` with every "\" as "/".
inline std::string Slashed(std::string path) {
  ReplaceAll(path, "\\", "/");
  return path;
}

// Removes a test's folder, read-only files too (Windows deletes no read-only file).
inline void RemoveTree(const std::string& root) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ec)) {
    if (entry.is_symlink(ec)) continue;  // what a link names is not the test's to change
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(root, ec);
}

class PageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    text::SetCurrentFormat(text::RegionalFormat::Czech());
    root_ = (std::filesystem::temp_directory_path() /
             ("evidor-pages-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                .string();
    RemoveTree(root_);
    // The tests never read or write the user's own registry.
    std::filesystem::create_directories(root_);
    ::setenv("EVIDOR_REGISTRY_DIR", root_.c_str(), 1);
    evidorDir_ = root_ + "/Evidor/";
    iconDir_ = root_ + "/Ikony/";
    workDir_ = root_ + "/Pracovni/";
    for (const auto& dir : {evidorDir_, iconDir_, workDir_}) {
      std::filesystem::create_directories(dir);
    }
    for (const char* image : {"vlozit", "upravit", "smazat", "mapa", "fileopen", "filedel",
                              "foto"}) {
      WriteBytes(evidorDir_ + image + ".gif", "GIF89a");
    }
    for (const char* sign : {"A1a", "e11"}) WriteBytes(iconDir_ + sign + ".gif", "GIF89a");
    pageFile_ = workDir_ + "Tisk.htm";
    env_.evidorDataDir = evidorDir_;
    env_.iconDir = iconDir_;
    env_.date = "13.12.2024";
    scoped_ = std::make_unique<desk::ScopedDesk>(desk_);
  }

  void TearDown() override {
    scoped_.reset();
    ::unsetenv("EVIDOR_REGISTRY_DIR");
    RemoveTree(root_);
  }

  // A new inventory file `name` + ".mdb" in the root, open on con_, with its
  // documents folder.
  void CreateInventory(const std::string& name) {
    dbPath_ = root_ + "/" + name + ".mdb";
    docDir_ = root_ + "/" + name + "/";
    std::filesystem::create_directories(docDir_);
    data::Connection::CreateDatabase(dbPath_);
    con_.OpenFile(dbPath_);
  }

  void Table(const std::string& name, const std::vector<data::JetColumn>& columns) {
    data::CreateTable(con_, name, columns);
  }

  void CatalogueTable() {
    Table("_Tables", {{"Title", "TEXT(100)"},
                      {"Name", "TEXT(100)"},
                      {"Table", "TEXT(100)"},
                      {"ShowItems", "TEXT(100)"},
                      {"SortItems", "TEXT(100)"},
                      {"FileItems", "TEXT(100)"},
                      {"Ciselniky", "MEMO"},
                      {"Parametry", "MEMO"},
                      {"Odkazy", "MEMO"}});
  }

  // One catalogue row; values in the column order of CatalogueTable.
  void CatalogueRow(const std::vector<std::string>& values) {
    std::string sql =
        "insert into [_Tables] ([Title],[Name],[Table],[ShowItems],[SortItems],[FileItems],"
        "[Ciselniky],[Parametry],[Odkazy]) values (";
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) sql += ",";
      std::string v = values[i];
      ReplaceAll(v, "'", "''");
      sql += "'" + v + "'";
    }
    con_.Execute(sql + ")");
  }

  // "Obce": objects with ECO and two code lists (numeric and text key), a
  // cross-inventory link on DRUH, two extra links ("foto" first), photographs and
  // attachments; the sub-table "Znacky" with ECO and a link column, the sub-table
  // "Lampy" with the parameter table "LampyParam".
  void BuildObce() {
    CreateInventory("Obce");
    CatalogueTable();
    CatalogueRow({"Obecní majetek", "Objekty obce", "Objekty", "3,4,9,11", "3,9", "5,6",
                  "KOD_DRUH,CisDruh,KOD;KOD_STAV,CisStav,KOD",
                  "DRUH,Druhy,Druh objektu,KOD_DRUH,KOD,NAZEV,OBEC",
                  "foto,Fotografie,foto,5,Snímek:,3,4;doc,Dokumenty,Dokumenty"});
    CatalogueRow({"Dopravní značky", "Značky", "Znacky", "", "", "", "",
                  "TYP,EvdDopZn,Značka v evidenci,TYP,KOD", ""});
    CatalogueRow({"Osvětlení", "Lampy", "Lampy", "", "", "", "", "", ""});
    CatalogueRow({"", "Parametry lamp", "LampyParam", "", "", "", "", "CISLO", "Lampy"});
    CatalogueRow({"", "Druhy", "CisDruh", "", "", "", "", "", ""});
    CatalogueRow({"", "Stavy", "CisStav", "", "", "", "", "", ""});
    Table("Objekty", {{"ID", "COUNTER"},
                      {"ECO", "LONG"},
                      {"KOD_DRUH", "LONG"},
                      {"NAZEV", "TEXT(50)"},
                      {"DELKA", "DOUBLE"},
                      {"FOTO", "TEXT(100)"},
                      {"PRILOHY", "TEXT(100)"},
                      {"KOD_STAV", "TEXT(10)"}});
    Table("CisDruh", {{"KOD", "LONG"}, {"DRUH", "TEXT(50)"}});
    Table("CisStav", {{"KOD", "TEXT(10)"}, {"STAV", "TEXT(50)"}});
    Table("Znacky", {{"ID", "COUNTER"},
                     {"OBJ_ID", "LONG"},
                     {"ECO", "LONG"},
                     {"TYP", "TEXT(10)"},
                     {"Popis", "TEXT(50)"}});
    Table("Lampy",
          {{"ID", "COUNTER"}, {"OBJ_ID", "LONG"}, {"CISLO", "TEXT(10)"}, {"VYKON", "LONG"}});
    Table("LampyParam", {{"ID", "COUNTER"},
                         {"CISLO", "TEXT(10)"},
                         {"PARAM", "TEXT(50)"},
                         {"HODNOTA", "TEXT(50)"}});
    con_.Execute(
        "insert into [Objekty] ([ECO],[KOD_DRUH],[NAZEV],[DELKA],[FOTO],[PRILOHY],[KOD_STAV]) "
        "values (101,1,'Lipová',12.5,'a.jpg,b.jpg','zprava.doc,foto1.jpg','N');"
        "insert into [Objekty] ([ECO],[KOD_DRUH],[NAZEV]) values (102,2,'Na Výsluní');"
        "insert into [Objekty] ([KOD_DRUH],[NAZEV],[DELKA],[KOD_STAV]) "
        "values (1,'Za Humny',3,'S');"
        "insert into [CisDruh] ([KOD],[DRUH]) values (1,'Sloup');"
        "insert into [CisDruh] ([KOD],[DRUH]) values (2,'Lávka');"
        "insert into [CisStav] ([KOD],[STAV]) values ('N','nový');"
        "insert into [CisStav] ([KOD],[STAV]) values ('S','starý');"
        "insert into [Znacky] ([OBJ_ID],[ECO],[TYP],[Popis]) values (1,201,'B1','Zákaz vjezdu');"
        "insert into [Znacky] ([OBJ_ID],[TYP],[Popis]) values (1,'A1a','Zatáčka');"
        "insert into [Znacky] ([OBJ_ID],[ECO],[TYP],[Popis]) values (2,202,'B1','Jinde');"
        "insert into [Lampy] ([OBJ_ID],[CISLO],[VYKON]) values (1,'L1',70);"
        "insert into [Lampy] ([OBJ_ID],[CISLO],[VYKON]) values (1,'L2',100);"
        "insert into [Lampy] ([OBJ_ID],[CISLO],[VYKON]) values (2,'L9',150);"
        "insert into [LampyParam] ([CISLO],[PARAM],[HODNOTA]) values ('L1','Výška','8 m');"
        "insert into [LampyParam] ([CISLO],[PARAM],[HODNOTA]) values ('L2','Výška','6 m');"
        "insert into [LampyParam] ([CISLO],[PARAM],[HODNOTA]) values ('L9','Výška','9 m')");
    for (const char* file : {"a.jpg", "b.jpg", "zprava.doc", "foto1.jpg"}) {
      WriteBytes(docDir_ + file, "x");
    }
  }

  // "EvdDopZn", the traffic-sign inventory: objects without ECO joined to one code
  // list; the sub-table "Tabule" ordered by "Pořadí" with a sign code list; the table
  // "Znacky" with the columns of the form example.
  void BuildSigns() {
    CreateInventory("EvdDopZn");
    env_.isSignDatabase = true;
    CatalogueTable();
    CatalogueRow({"Dopravní značení", "Značení", "Objekty", "1,4", "", "", "KOD_TYP,CisTyp,KOD",
                  "", ""});
    CatalogueRow({"Tabule", "Tabule", "Tabule", "", "", "", "KOD_DRUH,CisDruh,KOD,Popis,Značka",
                  "", ""});
    CatalogueRow({"", "Značky na sloupech", "Znacky", "", "", "3",
                  "KOD_DRUH,CisDruh,KOD,Popis,Značka", "", ""});
    Table("Objekty", {{"ID", "COUNTER"}, {"NAZEV", "TEXT(50)"}, {"KOD_TYP", "LONG"}});
    Table("CisTyp", {{"KOD", "LONG"}, {"TYP", "TEXT(50)"}});
    Table("CisDruh", {{"KOD", "TEXT(10)"}, {"Popis", "TEXT(50)"}, {"Značka", "TEXT(10)"}});
    Table("Tabule", {{"ID", "COUNTER"},
                     {"OBJ_ID", "LONG"},
                     {"KOD_DRUH", "TEXT(10)"},
                     {"NAZEV", "TEXT(50)"},
                     {"DELKA", "DOUBLE"},
                     {"DATUM", "DATETIME"},
                     {"POZN", "MEMO"},
                     {"Pořadí", "SHORT"}});
    Table("Znacky", {{"ID", "COUNTER"},
                     {"OBJ_ID", "LONG"},
                     {"KOD_DRUH", "TEXT(10)"},
                     {"NAZEV", "TEXT(50)"},
                     {"DELKA", "DOUBLE"},
                     {"DATUM", "DATETIME"},
                     {"POZN", "MEMO"}});
    con_.Execute(
        "insert into [Objekty] ([NAZEV],[KOD_TYP]) values ('Křižovatka U Mostu',1);"
        "insert into [Objekty] ([NAZEV],[KOD_TYP]) values ('Náměstí',2);"
        "insert into [CisTyp] ([KOD],[TYP]) values (1,'svislé');"
        "insert into [CisTyp] ([KOD],[TYP]) values (2,'vodorovné');"
        "insert into [CisDruh] ([KOD],[Popis],[Značka]) values ('A1a','Zatáčka vpravo','A1a');"
        "insert into [CisDruh] ([KOD],[Popis],[Značka]) values ('B1','Dej přednost','B1');"
        "insert into [Tabule] ([OBJ_ID],[KOD_DRUH],[NAZEV],[DELKA],[DATUM],[POZN],[Pořadí]) "
        "values (1,'A1a','Tabule 1',0.5,'2004-03-03 00:00:00','první',2);"
        "insert into [Tabule] ([OBJ_ID],[KOD_DRUH],[NAZEV],[Pořadí]) values (1,'B1','Tabule 2',1);"
        "insert into [Znacky] ([OBJ_ID],[KOD_DRUH],[NAZEV],[DELKA],[DATUM],[POZN]) "
        "values (1,'A1a','Zatáčka u mostu',0.5,'2004-03-03 00:00:00','první řádek')");
  }

  // The page file as the program wrote it.
  std::string Page() const { return ReadBytes(pageFile_); }

  // An expected page of pages/testdata, written in UTF-8 with one line per line: lines
  // "@include FILE" take the lines of that file; @EVIDOR@, @ICON@ and @DOC@ stand for
  // the fixture's directories. Returned as the page file holds it: windows-1250, CR LF.
  std::string Expected(const std::string& name) const {
    std::string out;
    std::ifstream in(std::string(EVIDOR_SOURCE_DIR) + "/pages/testdata/" + name);
    EXPECT_TRUE(in.good()) << "missing expected page " << name;
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("@include ", 0) == 0) {
        std::string included = Expected(line.substr(9));
        out += included;
        continue;
      }
      ReplaceAll(line, "@EVIDOR@", evidorDir_);
      // The icon folder as the sign preview's script names it: with "/" (and, for a
      // drive-letter path, a leading "/").
      ReplaceAll(line, "@ICON_SCRIPT@", desk::paths::AddressPathOf(Slashed(iconDir_)));
      ReplaceAll(line, "@ICON@", iconDir_);
      ReplaceAll(line, "@DOC@", docDir_);
      out += text::Utf8ToCp1250(line) + "\r\n";
    }
    return out;
  }

  // The UTF-8 text of a page, for looking for fragments.
  std::string PageText() const { return text::Cp1250ToUtf8(Page()); }

  std::string root_, evidorDir_, iconDir_, workDir_, docDir_, dbPath_, pageFile_;
  PageEnv env_;
  testing::CheckedDesk desk_;  // fails the test if its script did not run whole
  std::unique_ptr<desk::ScopedDesk> scoped_;
  data::Connection con_;
};

// Compares two pages line by line, so a failure names the first differing line.
inline ::testing::AssertionResult SamePage(const std::string& expected,
                                           const std::string& actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  std::istringstream e(expected), a(actual);
  std::string el, al;
  for (int n = 1;; ++n) {
    bool he = static_cast<bool>(std::getline(e, el));
    bool ha = static_cast<bool>(std::getline(a, al));
    if (!he && !ha) break;
    if (el != al || he != ha) {
      return ::testing::AssertionFailure()
             << "line " << n << " differs\n  expected: " << text::Cp1250ToUtf8(el)
             << "\n  actual:   " << text::Cp1250ToUtf8(al);
    }
  }
  return ::testing::AssertionFailure() << "pages differ (line ends?)";
}

}  // namespace evidor::testing
