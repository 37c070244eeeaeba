// The key column of an imported table: a whole-number key numbers new rows itself (a new
// code of a code list added from an edit form), while the rows of the file keep their
// keys; other keys stay as the file declares them.
#include <sqlite3.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/data/data.h"
#include "tools/import/importer.h"
#include "tools/import/jet_reader.h"
#include "tools/import/made_up_jet.h"

namespace evidor::import {
namespace {

namespace fs = std::filesystem;
using testing::Int;
using testing::MadeUpJet;
using testing::Text;




// A table of a key column of `key_type` and a text, keyed by its first column.
JetTableDef CodeList(const std::string& name, JetType key_type, bool autonumber = false) {
  JetTableDef def;
  def.name = name;
  JetColumnDef key;
  key.name = "KOD";
  key.type = key_type;
  key.size = 10;
  key.autonumber = autonumber;
  key.required = true;
  JetColumnDef text;
  text.name = "Nazev";
  text.type = JetType::Text;
  text.size = 50;
  def.columns = {key, text};
  JetIndexDef primary;
  primary.name = "PrimaryKey";
  primary.primary = true;
  primary.unique = true;
  primary.keys = {{0, false}};
  def.indexes = {primary};
  return def;
}

TEST(ImportKeys, WholeNumberKeysNumberNewRowsAndKeepTheFileKeys) {
  std::string tmpl = (fs::temp_directory_path() / "evidor-keys-XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const fs::path dir = tmpl;
  const std::string target = (dir / "Obce.mdb").string();

  MadeUpJet jet;
  jet.Add(CodeList("CisDruh", JetType::Long), {{Int(4), Text("Město")}, {Int(9), Text("Obec")}});
  jet.Add(CodeList("CisTrida", JetType::Short), {{Int(2), Text("II")}});
  jet.Add(CodeList("CisOkres", JetType::Text), {{Text("CZ0531"), Text("Chrudim")}});
  jet.Add(CodeList("CisStav", JetType::Long, true), {{Int(7), Text("dobrý")}});
  data::Connection::CreateDatabase(target);
  {
    data::Connection c;
    c.OpenFile(target);
    ConvertJetFile(jet, c, nullptr);
  }

  data::Connection c;
  c.OpenFile(target);
  struct Case {
    const char* table;
    data::FieldType key_type;
    const char* next_key;  // what a new row gets without a key; empty: typed by the user
  } cases[] = {
      {"CisDruh", data::ftAutoInc, "10"},
      {"CisTrida", data::ftAutoInc, "3"},
      {"CisStav", data::ftAutoInc, "8"},
      {"CisOkres", data::ftString, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.table);
    data::Dataset codes(&c);
    codes.SetCommandText(std::string("select * from [") + k.table + "]");
    codes.Open();
    EXPECT_EQ(codes.FieldByName("KOD").DataType(), k.key_type);
    if (*k.next_key == '\0') continue;
    codes.Append();
    codes.FieldByName("Nazev").SetAsString("nový");
    codes.Post();
    EXPECT_EQ(codes.FieldByName("KOD").AsString(), k.next_key);
  }
  data::Dataset kept(&c);
  kept.SetCommandText("select KOD from CisDruh where Nazev='Obec'");
  kept.Open();
  EXPECT_EQ(kept.Fields(0).AsString(), "9");
  kept.Close();
  c.Close();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace evidor::import
