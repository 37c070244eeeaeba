/*
 * Tests map loading and the coordinate system helpers against files written by GDAL drivers or as
 * GeoJSON text in a temporary workspace. One parameterized test runs the same three-object map
 * through Shapefile, GeoPackage and GeoJSON. Other tests cover multipart and null geometries,
 * keeping and transforming declared systems, merging fields with the choice of label field, and
 * the messages for unreadable or missing files.
 */
#include "refhost/map_file.h"

#include <filesystem>
#include <string>

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include "refhost/test_support.h"

namespace evidor::refhost {
namespace {

using testing::Collection;
using testing::PointFeature;
using testing::TempWorkspace;

// A user's own map written through GDAL: a point, a line and a polygon with ECO, and
// one polygon without a value.
void WriteWithDriver(const char* driver_name, const std::string& file, OGRwkbGeometryType type) {
  // Drivers are registered here because the file is written before LoadMapFile has had a chance to
  // register them.
  GDALAllRegister();
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driver_name);
  ASSERT_NE(driver, nullptr) << driver_name;
  // Zero raster size and GDT_Unknown create a vector-only dataset.
  GDALDatasetUniquePtr ds(driver->Create(file.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  ASSERT_TRUE(ds) << CPLGetLastErrorMsg();
  OGRLayer* layer = ds->CreateLayer("objekty", nullptr, type, nullptr);
  ASSERT_NE(layer, nullptr);
  OGRFieldDefn eco("ECO", OFTInteger);
  ASSERT_EQ(layer->CreateField(&eco), OGRERR_NONE);
  OGRFieldDefn name("NAZEV", OFTString);
  ASSERT_EQ(layer->CreateField(&name), OGRERR_NONE);
  // Polygon case: the first polygon has one hole and the others are triangles, so the right edge
  // is 60. Point case: (5,5), (40,-3) and (7,8) give bounds x 5..40 and y from -3.
  const char* wkt[] = {
      type == wkbPolygon ? "POLYGON ((0 0,10 0,10 10,0 10,0 0),(2 2,4 2,4 4,2 2))"
                         : "POINT (5 5)",
      type == wkbPolygon ? "POLYGON ((20 0,30 0,30 5,20 0))" : "POINT (40 -3)",
      type == wkbPolygon ? "POLYGON ((50 50,60 50,60 60,50 50))" : "POINT (7 8)"};
  // Zero leaves ECO unset on the third object, which must load as eco 0.
  int ecos[] = {101, 102, 0};
  for (int i = 0; i < 3; ++i) {
    OGRFeature f(layer->GetLayerDefn());
    if (ecos[i] != 0) f.SetField("ECO", ecos[i]);
    f.SetField("NAZEV", "Objekt");
    OGRGeometry* g = nullptr;
    ASSERT_EQ(OGRGeometryFactory::createFromWkt(wkt[i], nullptr, &g), OGRERR_NONE);
    f.SetGeometryDirectly(g);
    ASSERT_EQ(layer->CreateFeature(&f), OGRERR_NONE);
  }
}

struct FormatCase {
  const char* driver;
  const char* file;
  OGRwkbGeometryType type;
  ShapeKind kind;
};

class MapFileFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(MapFileFormats, ObjectsCarryTheirEco) {
  TempWorkspace ws;
  const FormatCase& c = GetParam();
  std::string file = (ws.dir() / c.file).string();
  WriteWithDriver(c.driver, file, c.type);
  MapData map = LoadMapFile(file);
  // The name must come back exactly as given, so the workspace path has to be absolute and
  // normalized already.
  EXPECT_EQ(map.file_name, file);
  ASSERT_EQ(map.features.size(), 3u);
  EXPECT_EQ(map.features[0].eco, 101);
  EXPECT_EQ(map.features[1].eco, 102);
  EXPECT_EQ(map.features[2].eco, 0) << "no value: no registration number";
  // ECO is created first and NAZEV second, so NAZEV is field 1 in every format.
  ASSERT_EQ(DefaultLabelField(map), 1);
  EXPECT_EQ(map.features[0].values[1], "Objekt");
  for (const Feature& f : map.features) {
    ASSERT_EQ(f.shapes.size(), 1u);
    EXPECT_EQ(f.shapes[0].kind, c.kind);
  }
  if (c.kind == ShapeKind::Polygon) {
    EXPECT_EQ(map.features[0].shapes[0].rings.size(), 2u) << "the hole is kept";
    // The bound of 60 comes from the third polygon, which has no ECO; such objects still count
    // toward the map bounds.
    EXPECT_DOUBLE_EQ(map.bounds.x2, 60);
  } else {
    EXPECT_DOUBLE_EQ(map.bounds.x1, 5);
    EXPECT_DOUBLE_EQ(map.bounds.y1, -3);
    EXPECT_DOUBLE_EQ(map.bounds.x2, 40);
  }
}

INSTANTIATE_TEST_SUITE_P(
    UserMaps, MapFileFormats,
    ::testing::Values(FormatCase{"ESRI Shapefile", "Obce.shp", wkbPolygon, ShapeKind::Polygon},
                      FormatCase{"GPKG", "Obce.gpkg", wkbPoint, ShapeKind::Point},
                      FormatCase{"GeoJSON", "Obce.geojson", wkbPolygon, ShapeKind::Polygon}),
    // Named by the file's suffix: stable names, so the test list is the same every build.
    [](const ::testing::TestParamInfo<FormatCase>& info) {
      // ".shp" loses its dot and becomes "shp", a valid test name.
      std::string name = std::filesystem::path(info.param.file).extension().string().substr(1);
      return name;
    });

TEST(MapFile, MultiPartsAndLinesOfGeoJson) {
  TempWorkspace ws;
  // The MultiLineString gives two Line shapes, the second with 3 points and x up to 4. The
  // lowercase text "eco" of "77" still parses, and the null-geometry object is dropped, so the
  // point becomes feature 1.
  auto file = ws.Write(
      "Useky.json",
      Collection({"{\"type\":\"Feature\",\"properties\":{\"eco\":\"77\"},\"geometry\":"
                  "{\"type\":\"MultiLineString\",\"coordinates\":[[[0,0],[1,1]],[[2,2],[3,3],"
                  "[4,2]]]}}",
                  "{\"type\":\"Feature\",\"properties\":{\"eco\":5},\"geometry\":null}",
                  "{\"type\":\"Feature\",\"properties\":{\"eco\":6},\"geometry\":"
                  "{\"type\":\"Point\",\"coordinates\":[1,2]}}"}));
  MapData map = LoadMapFile(file.string());
  ASSERT_EQ(map.features.size(), 2u) << "an object without geometry cannot be drawn or picked";
  EXPECT_EQ(map.features[0].eco, 77) << "the attribute name ignores letter case";
  ASSERT_EQ(map.features[0].shapes.size(), 2u);
  EXPECT_EQ(map.features[0].shapes[1].kind, ShapeKind::Line);
  EXPECT_EQ(map.features[0].shapes[1].rings[0].size(), 3u);
  EXPECT_DOUBLE_EQ(map.features[0].bounds.x2, 4);
  EXPECT_EQ(map.features[1].eco, 6);
}

// An area map in S-JTSK (EPSG:5514, negative coordinates) as a Shapefile with its .prj.
std::string WriteSjtskShapefile(const std::filesystem::path& file) {
  GDALAllRegister();
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
  GDALDatasetUniquePtr ds(driver->Create(file.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  OGRSpatialReference sjtsk;
  sjtsk.importFromEPSG(5514);
  OGRLayer* layer = ds->CreateLayer("Obce", &sjtsk, wkbPolygon, nullptr);
  OGRFieldDefn eco("ECO", OFTInteger);
  layer->CreateField(&eco);
  OGRFeature f(layer->GetLayerDefn());
  f.SetField("ECO", 1);
  OGRGeometry* g = nullptr;
  OGRGeometryFactory::createFromWkt(
      "POLYGON ((-690000 -1080000,-670000 -1080000,-670000 -1060000,-690000 -1060000,"
      "-690000 -1080000))",
      nullptr, &g);
  f.SetGeometryDirectly(g);
  EXPECT_EQ(layer->CreateFeature(&f), OGRERR_NONE);
  return file.string();
}

TEST(MapFile, DeclaredCoordinateSystemsAreKeptAndMapsTransformedBetweenThem) {
  TempWorkspace ws;
  MapData sjtsk = LoadMapFile(WriteSjtskShapefile(ws.dir() / "Obce.shp"));
  // GeoJSON without "crs" is WGS84; the point is the square of Čáslav.
  MapData wgs = LoadMapFile(
      ws.Write("Body.geojson", Collection({PointFeature(5, 15.3897, 49.9109)})).string());
  // The same file in metres cannot be in degrees: no declaration at all.
  MapData local = LoadMapFile(
      ws.Write("Mistni.geojson", Collection({PointFeature(6, 12000, 20000)})).string());
  EXPECT_EQ(SrsName(sjtsk.srs_wkt), "EPSG:5514");
  EXPECT_EQ(SrsName(wgs.srs_wkt), "EPSG:4326");
  EXPECT_TRUE(local.srs_wkt.empty());

  MapData moved = TransformMap(wgs, sjtsk.srs_wkt);
  ASSERT_EQ(moved.features.size(), 1u);
  const MapPoint p = moved.features[0].shapes[0].rings[0][0];
  // Inside the area drawn around Čáslav, not at 15/49 nor with the axes swapped.
  EXPECT_TRUE(sjtsk.features[0].bounds.Intersects(moved.features[0].bounds))
      << p.x << " " << p.y;
  // With a single point, the map's lower x bound is that point's x.
  EXPECT_DOUBLE_EQ(moved.bounds.x1, p.x);
  EXPECT_TRUE(SameSrs(moved.srs_wkt, sjtsk.srs_wkt));
  MapData back = TransformMap(moved, wgs.srs_wkt);
  // The round trip S-JTSK and back must return within 1e-7 degrees.
  EXPECT_NEAR(back.features[0].shapes[0].rings[0][0].x, 15.3897, 1e-7);
  EXPECT_NEAR(back.features[0].shapes[0].rings[0][0].y, 49.9109, 1e-7);

  // Without a declared system, or into the same one, nothing moves.
  EXPECT_DOUBLE_EQ(TransformMap(local, sjtsk.srs_wkt).features[0].shapes[0].rings[0][0].x, 12000);
  // The same system returns the map as it is, so the original corner of -690000 stays.
  EXPECT_DOUBLE_EQ(TransformMap(sjtsk, sjtsk.srs_wkt).bounds.x1, -690000);
  EXPECT_TRUE(SameSrs(SrsToWkt("EPSG:5514"), sjtsk.srs_wkt));
  // This text parses to no system, so SrsToWkt throws.
  EXPECT_THROW(SrsToWkt("EPSG:nic"), Error);
}

TEST(MapFile, AttributesAreKeptAndTheLabelFieldChosenByName) {
  TempWorkspace ws;
  struct Case {
    const char* properties;
    const char* label;  // "" for none
  } cases[] = {
      {"\"ECO\":1,\"POPIS\":\"x\",\"Název\":\"Kolín\"", "Název"},
      {"\"ECO\":1,\"name\":\"a\",\"NAZEV\":\"b\"", "NAZEV"},
      {"\"ECO\":1,\"Name\":\"a\"", "Name"},
      {"\"ECO\":1,\"POPIS\":\"a\"", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string json = Collection({std::string("{\"type\":\"Feature\",\"properties\":{") +
                                   c.properties +
                                   "},\"geometry\":{\"type\":\"Point\",\"coordinates\":[1,2]}}"});
    // Each case gets its own file name so no earlier file is reused.
    MapData map = LoadMapFile(ws.Write("m" + std::to_string(++n) + ".geojson", json).string());
    int field = DefaultLabelField(map);
    if (*c.label == 0) {
      EXPECT_EQ(field, -1) << c.properties;
      continue;
    }
    ASSERT_GE(field, 0) << c.properties;
    EXPECT_EQ(map.fields[static_cast<std::size_t>(field)], c.label);
    // Even a single layer's values are padded to one per field.
    ASSERT_EQ(map.features[0].values.size(), map.fields.size());
  }
  MapData map = LoadMapFile((ws.dir() / "m1.geojson").string());
  // Only the ASCII first letter differs from "Název", so the lookup finds the field.
  EXPECT_EQ(map.features[0].values[static_cast<std::size_t>(FieldIndex(map, "název"))], "Kolín")
      << "letter case is ignored for the ASCII letters";
  EXPECT_EQ(FieldIndex(map, "NIC"), -1);
}

TEST(MapFile, FilesThatAreNoMapsAreRefusedWithAMessage) {
  TempWorkspace ws;
  auto text = ws.Write("poznamka.txt", "toto není mapa");
  try {
    // A text file is no vector format, so GDAL's open fails.
    LoadMapFile(text.string());
    FAIL() << "a text file opened as a map";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("nelze otevřít jako vektorovou mapu"), std::string::npos)
        << e.what();
  }
  try {
    // The missing file is refused by the existence check, before GDAL sees it.
    LoadMapFile((ws.dir() / "chybi.shp").string());
    FAIL() << "a missing file opened";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("neexistuje"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace evidor::refhost
