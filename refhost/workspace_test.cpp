/*
 * Tests EnsureDemoWorkspace against a temporary directory. The first test reads the registration
 * numbers of both inventories with SQLite and compares them with the numbers on the generated
 * maps, which must be the same plus exactly one number that has no record. It also reads the
 * aliases and settings back through the registry. The second test runs the function again on the
 * same directory and expects the workspace to be reused untouched, then expects a non-empty
 * directory that is not a demo workspace to be refused and left unchanged.
 */
#include "refhost/workspace.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <set>

#include "platform/registry/registry.h"
#include "refhost/host_model.h"
#include "refhost/map_file.h"
#include "refhost/test_support.h"

namespace evidor::refhost {
namespace {

using testing::TempWorkspace;

// Collects the first column of every result row as an int. Open and prepare failures are non-fatal
// expectations, so a failing call still returns whatever set could be built, usually empty.
std::set<int> Numbers(const std::filesystem::path& db, const char* sql) {
  sqlite3* h = nullptr;
  std::set<int> out;
  EXPECT_EQ(sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(h, sql, -1, &st, nullptr), SQLITE_OK);
  while (sqlite3_step(st) == SQLITE_ROW) out.insert(sqlite3_column_int(st, 0));
  sqlite3_finalize(st);
  sqlite3_close(h);
  return out;
}

// Reads each feature's eco, so several features with one number, such as a town and its buildings,
// count once.
std::set<int> MapNumbers(const std::filesystem::path& map) {
  std::set<int> out;
  for (const Feature& f : LoadMapFile(map.string()).features) out.insert(f.eco);
  return out;
}

TEST(DemoWorkspace, MapsCarryTheInventoriesNumbersAndOneWithoutARecordEach) {
  TempWorkspace ws;
  std::filesystem::path dir = ws.dir() / "demo";
  DemoWorkspace demo = EnsureDemoWorkspace(dir);
  EXPECT_FALSE(demo.reused);
  ASSERT_EQ(demo.maps.size(), 2u);
  // The windows open the sections map first, so index 1 is the towns map and index 0 (checked
  // below) is the street sections map.
  EXPECT_EQ(demo.maps[1].filename(), "Obce.geojson");

  // Every number a record carries is on its inventory's map: towns and their buildings.
  std::set<int> towns = Numbers(dir / "Evidor" / "Obce.mdb",
                                "select ECO from Objekty union select ECO from Budovy");
  EXPECT_TRUE(towns.count(2001) && towns.count(2009)) << "the buildings' numbers";
  std::set<int> sections = Numbers(dir / "Evidor" / "EvdDopZn.mdb", "select ECO from Useky");
  std::set<int> expected_towns = towns;
  expected_towns.insert(kDemoObceWithoutRecord);
  std::set<int> expected_sections = sections;
  expected_sections.insert(kDemoSignWithoutRecord);
  // Without these checks a map that merely matched its records would pass, and the record-less
  // object the demo promises would go unnoticed.
  EXPECT_FALSE(towns.count(kDemoObceWithoutRecord));
  EXPECT_FALSE(sections.count(kDemoSignWithoutRecord));
  EXPECT_EQ(MapNumbers(demo.maps[1]), expected_towns);
  EXPECT_EQ(MapNumbers(demo.maps[0]), expected_sections);

  // The aliases and the zoom settings sit in the workspace's own registry file.
  auto aliases = registry::Key::Open(registry::Root::CurrentUser, kAliasesKey);
  ASSERT_TRUE(aliases);
  EXPECT_EQ(aliases->ReadString("Evidor"), (dir / "Evidor").string());
  auto settings = registry::Key::Open(registry::Root::CurrentUser, kSettingsKey);
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->ReadInteger("ZoneZoom"), 10);
}

TEST(DemoWorkspace, AnEarlierDemoIsReusedAndAForeignDirectoryRefused) {
  TempWorkspace ws;
  std::filesystem::path dir = ws.dir() / "demo";
  DemoWorkspace first = EnsureDemoWorkspace(dir);
  // The user's edit of the inventory survives the next start.
  std::ofstream(dir / "Evidor" / "poznamka.txt") << "moje";
  // Truncating the map to 10 bytes leaves a marker: a rewrite on the next call would restore the
  // full file.
  std::filesystem::resize_file(first.maps[0], 10);
  DemoWorkspace again = EnsureDemoWorkspace(dir);
  EXPECT_TRUE(again.reused);
  EXPECT_EQ(std::filesystem::file_size(again.maps[0]), 10u) << "nothing rewritten";
  EXPECT_TRUE(std::filesystem::exists(dir / "Evidor" / "poznamka.txt"));

  // Write returns the file's path, so its parent is a directory that is not empty and holds no
  // demo workspace.
  std::filesystem::path foreign = ws.Write("cizi/dopis.txt", "x").parent_path();
  EXPECT_THROW(EnsureDemoWorkspace(foreign), Error);
  EXPECT_TRUE(std::filesystem::exists(foreign / "dopis.txt"));
}

}  // namespace
}  // namespace evidor::refhost
