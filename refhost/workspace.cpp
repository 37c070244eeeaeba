/*
 * Builds or reuses a demo directory for the reference host. EVIDOR_REGISTRY_DIR is pointed at the
 * directory, and if the registry file and both maps already exist, the call returns at once with
 * reused set. Otherwise it writes a sample installation and reads towns, their buildings and
 * street sections from its inventory files through SQLite. These are laid out as GeoJSON geometry
 * on a synthetic grid, the two map files are written, and zoom settings go into the registry. EČO
 * numbers tie each feature to its inventory record, and town names tie buildings and sections to
 * their town's centre.
 */
#include "refhost/workspace.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <cmath>
#include <fstream>
#include <map>
#include <string>

#include "platform/error.h"
#include "platform/registry/registry.h"
#include "refhost/host_model.h"
#include "refhost/map_page.h"
#include "tools/samples/samples.h"

namespace evidor::refhost {

namespace fs = std::filesystem;

namespace {

// Rows of a query on an inventory file, every column as text.
std::vector<std::vector<std::string>> Query(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  // On failure the library may still return a handle carrying the message, which is read and then
  // closed.
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    std::string why = db ? sqlite3_errmsg(db) : "";
    sqlite3_close(db);
    throw Error("Evidenci " + file.string() + " nelze otevřít: " + why);
  }
  std::vector<std::vector<std::string>> rows;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    std::string why = sqlite3_errmsg(db);
    sqlite3_close(db);
    throw Error("Evidenci " + file.string() + " nelze přečíst: " + why);
  }
  while (sqlite3_step(st) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
      const unsigned char* t = sqlite3_column_text(st, i);
      // NULL columns become empty strings, so callers index every column without checks and atoi
      // or atof turn them into 0.
      row.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

// Escapes quotes and backslashes and drops control characters below 0x20 rather than escaping
// them, so a name with a line break loses the break.
std::string JsonText(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) continue;
    out += c;
  }
  return out + "\"";
}

std::string Coord(double x, double y) { return "[" + Num(x, 2) + "," + Num(y, 2) + "]"; }

// An irregular hexagon around a centre, as an area of a municipality.
std::string Area(double cx, double cy, double r, int seed) {
  std::string ring = "[";
  // Seven vertices with k % 6, so the last equals the first and the ring closes; angles step by 60
  // degrees plus 0.3 radian per seed.
  for (int k = 0; k <= 6; ++k) {
    double a = (k % 6) * M_PI / 3 + seed * 0.3;
    // The radius is 0.8r to r in steps of 0.05r: for seed 0 and k 1, (7 % 5) is 2, giving 0.9r.
    double rr = r * (0.8 + 0.2 * (((k % 6) * 7 + seed * 3) % 5) / 4.0);
    ring += (k ? "," : "") + Coord(cx + rr * std::cos(a), cy + rr * std::sin(a));
  }
  return "{\"type\":\"Polygon\",\"coordinates\":[" + ring + "]]}";
}

std::string JsonFeature(int eco, const std::string& name, const std::string& geometry) {
  return "{\"type\":\"Feature\",\"properties\":{\"ECO\":" + std::to_string(eco) +
         ",\"NAZEV\":" + JsonText(name) + "},\"geometry\":" + geometry + "}";
}

void WriteCollection(const fs::path& file, const std::vector<std::string>& features) {
  // Written to a .tmp sibling and renamed over the target, so a reader sees either the old map or
  // the new one; the stream is closed by its scope before the rename.
  fs::path tmp = file;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << "{\"type\":\"FeatureCollection\",\"features\":[\n";
    for (std::size_t i = 0; i < features.size(); ++i) out << (i ? ",\n" : "") << features[i];
    out << "\n]}\n";
    // On a write error the target is left as it was and the .tmp file remains.
    if (!out) throw Error("Mapu " + file.string() + " nelze zapsat");
  }
  fs::rename(tmp, file);
}

}  // namespace

DemoWorkspace EnsureDemoWorkspace(const fs::path& dir) {
  DemoWorkspace ws;
  // Made absolute so the registry directory and the map paths stay valid whatever the working
  // directory later is.
  ws.root = fs::absolute(dir).lexically_normal();
  fs::path maps = ws.root / "Mapy";
  ws.maps = {maps / "EvdDopZn.geojson", maps / "Obce.geojson"};
  // Set before the reuse check, so a reused workspace also uses its own registry store.
  setenv("EVIDOR_REGISTRY_DIR", ws.root.c_str(), 1);
  std::error_code ec;
  // Reuse needs all three files; an error while checking counts as absent and leads to a full
  // rebuild.
  if (fs::exists(ws.root / "user.reg", ec) && fs::exists(ws.maps[0], ec) &&
      fs::exists(ws.maps[1], ec)) {
    ws.reused = true;
    return ws;
  }
  samples::InstallationOptions options;
  options.synthetic_sizes.clear();
  samples::Installation inst = samples::WriteInstallation(ws.root, options);
  try {
    fs::create_directories(maps);
  } catch (const fs::filesystem_error& e) {
    throw Error("Adresář map nelze vytvořit: " + std::string(e.what()));
  }

  // Municipalities on a grid, 3 km apart; the area grows with the population.
  std::map<std::string, std::pair<double, double>> centres;
  std::vector<std::string> features;
  auto towns = Query(inst.evidor_dir / "Obce.mdb",
                     "select [ECO],[Název],[Obyvatel] from [Objekty] where [ECO] is not null "
                     "order by [ID]");
  int i = 0;
  for (const auto& t : towns) {
    // Five towns per row, 3000 apart, rows going down from y 20000: town 7 sits at (16000, 17000).
    double cx = 10000 + (i % 5) * 3000;
    double cy = 20000 - (i / 5) * 3000;
    double people = std::atof(t[2].c_str());
    // The radius is 500 plus 4·√population, with the addition capped at 900: 10000 people give 900
    // and 100000 give 1400; a negative count counts as 0.
    double r = 500 + std::min(900.0, std::sqrt(std::max(people, 0.0)) * 4);
    // Keyed by name, so two towns with one name keep only the last centre.
    centres[t[1]] = {cx, cy};
    features.push_back(JsonFeature(std::atoi(t[0].c_str()), t[1], Area(cx, cy, r, i)));
    ++i;
  }
  // The municipalities' buildings carry numbers of their own: small squares inside
  // their town's area, drawn over it, so that their map links find them.
  auto buildings = Query(inst.evidor_dir / "Obce.mdb",
                         "select B.[ECO], B.[Popis], O.[Název] from [Budovy] B join [Objekty] O "
                         "on O.[ID]=B.[OBJ_ID] where B.[ECO] is not null order by B.[ID]");
  std::map<std::string, int> placed;
  for (const auto& b : buildings) {
    auto it = centres.find(b[2]);
    // Buildings of a town absent from the first query are skipped.
    if (it == centres.end()) continue;
    // j counts the buildings already placed in this town: three per row, 200 apart, so the fourth
    // (j 3) starts a new row at (cx-250, cy-50).
    const int j = placed[b[2]]++;
    const double x = it->second.first - 250 + (j % 3) * 200;
    const double y = it->second.second + 150 - (j / 3) * 200;
    const std::string square = "{\"type\":\"Polygon\",\"coordinates\":[[" + Coord(x, y) + "," +
                               Coord(x + 90, y) + "," + Coord(x + 90, y + 90) + "," +
                               Coord(x, y + 90) + "," + Coord(x, y) + "]]}";
    features.push_back(JsonFeature(std::atoi(b[0].c_str()), b[1] + ", " + b[2], square));
  }
  // The extra town takes the next grid slot, since i now equals the number of towns.
  features.push_back(JsonFeature(kDemoObceWithoutRecord, "Nová obec",
                             Area(10000 + (i % 5) * 3000, 20000 - (i / 5) * 3000, 600, i)));
  WriteCollection(ws.maps[1], features);

  // Street sections of the sign posts, near their town's centre.
  features.clear();
  auto sections = Query(inst.evidor_dir / "EvdDopZn.mdb",
                        "select U.[ECO], O.[Obec], O.[Ulice] from [Useky] U left join [Objekty] O "
                        "on O.[ID]=U.[OBJ_ID] order by U.[ID]");
  int k = 0;
  for (const auto& s : sections) {
    auto it = centres.find(s[1]);
    // A section whose town is unknown is placed around (26000, 20000).
    double cx = it != centres.end() ? it->second.first : 26000;
    double cy = it != centres.end() ? it->second.second : 20000;
    // Offsets cycle by k % 4 across and k % 3 down, so positions repeat every twelve sections.
    double ox = cx - 300 + (k % 4) * 150;
    double oy = cy - 200 + (k % 3) * 150;
    std::string line = "{\"type\":\"LineString\",\"coordinates\":[" + Coord(ox, oy) + "," +
                       Coord(ox + 250, oy + 120) + "," + Coord(ox + 520, oy + 80) + "]}";
    // An empty street, which the left join gives when no object matches, gets a fixed name.
    std::string name = s[2].empty() ? "Úsek bez sloupku" : s[1] + ", " + s[2];
    features.push_back(JsonFeature(std::atoi(s[0].c_str()), name, line));
    ++k;
  }
  features.push_back(JsonFeature(kDemoSignWithoutRecord, "Úsek bez záznamu",
                             "{\"type\":\"LineString\",\"coordinates\":[" + Coord(26000, 17000) +
                                 "," + Coord(26300, 17100) + "]}"));
  WriteCollection(ws.maps[0], features);

  // The zoom settings are written only on a fresh build, not on reuse.
  registry::Key settings = registry::Key::Create(registry::Root::CurrentUser, kSettingsKey);
  settings.WriteInteger("ZoneZoom", 10);
  settings.WriteInteger("MinZoom", 5000);
  return ws;
}

}  // namespace evidor::refhost
