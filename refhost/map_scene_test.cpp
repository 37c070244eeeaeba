// The data the map page draws: culled to the view and to the screen's resolution, marked
// objects always drawn, hidden maps left out, labels while they can still be read.
#include "refhost/map_scene.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "platform/desk/json.h"
#include "refhost/test_support.h"

namespace evidor::refhost {
namespace {

using desk::json::Value;
using testing::BoxFeature;
using testing::Collection;
using testing::PointFeature;
using testing::TempWorkspace;

// Builds a GeoJSON feature with ECO and NAZEV properties. The name goes in unescaped, so callers
// pass text without quotes or backslashes.
std::string Named(int eco, const std::string& name, const std::string& geometry) {
  return "{\"type\":\"Feature\",\"properties\":{\"ECO\":" + std::to_string(eco) +
         ",\"NAZEV\":\"" + name + "\"},\"geometry\":" + geometry + "}";
}

class MapSceneTest : public ::testing::Test {
 protected:
  // Writes the file into the temporary workspace, loads it and adds the map to the view. The
  // returned document gives objects by feature index through ObjectAt.
  Ref<MapDocument> Add(const std::string& name, const std::string& json) {
    auto doc = MakeHostObject<MapDocument>(
        std::make_shared<const MapData>(LoadMapFile(ws.Write(name, json).string())));
    view->AddMap(doc);
    return doc;
  }
  void SetUp() override {
    view = MakeHostObject<MapView>();
    // Each test works in a 100 by 100 pixel window. With SetView(50, 50, 1) the window's left edge
    // is x 0 and its top is y 100.
    view->SetPixelSize(100, 100);
  }
  // Each call builds a scene afresh through MapSceneJson and keeps nothing between calls.
  Value Scene() { return Value::Parse(MapSceneJson(*view)); }
  // The map entry of the scene by name.
  static const Value* MapOf(const Value& scene, const std::string& name) {
    // A hidden map has no entry, so nullptr can also mean hidden.
    for (const Value& m : scene["maps"].Items()) {
      if (m["name"].String() == name) return &m;
    }
    return nullptr;
  }
  struct Point {
    long long fi, eco, x, y;
    bool operator==(const Point&) const = default;
  };
  // The points of a map entry with their numbers undone from differences.
  static std::vector<Point> Points(const Value& m) {
    const std::vector<long long> v = testing::UnpackPoints(m["pts"].String());
    std::vector<Point> out;
    long long fi = 0;
    long long eco = 0;
    // Sums the differences into running totals. A trailing group of fewer than four numbers is
    // skipped by the loop and caught by the check below.
    for (std::size_t i = 0; i + 3 < v.size(); i += 4) {
      fi += v[i];
      eco += v[i + 1];
      out.push_back({fi, eco, v[i + 2], v[i + 3]});
    }
    EXPECT_EQ(v.size() % 4, 0u);
    return out;
  }
  // Marked objects of a map entry: feature index → flags.
  static std::map<long long, long long> Marks(const Value& m) {
    const auto& v = m["mk"].Items();
    std::map<long long, long long> out;
    // mk is a flat list of pairs, each a feature index and its flags.
    for (std::size_t i = 0; i + 1 < v.size(); i += 2) out[v[i].Int()] = v[i + 1].Int();
    return out;
  }

  TempWorkspace ws;
  Ref<MapView> view;
};

TEST_F(MapSceneTest, ObjectsOutsideTheViewAreLeftOutAndCoordinatesArePixels) {
  Add("Lampy.geojson", Collection({PointFeature(1, 10, 10), PointFeature(2, 500, 500),
                                   PointFeature(3, 90, 80)}));
  // Point (10, 10) becomes pixel (10, 100 - 10) = (10, 90), and (90, 80) becomes (90, 20). (500,
  // 500) lies beyond the view and its 10-pixel margin. Feature indices 0 and 2 carry ECO 1 and 3.
  view->SetView(50, 50, 1);
  Value scene = Scene();
  const Value* m = MapOf(scene, "Lampy");
  ASSERT_NE(m, nullptr);
  // The first and the third; pixel rows grow downwards.
  EXPECT_EQ(Points(*m), (std::vector<Point>{{0, 1, 10, 90}, {2, 3, 90, 20}}));
  EXPECT_TRUE(Marks(*m).empty());
  EXPECT_DOUBLE_EQ(scene["view"]["upp"].Number(), 1);
}

TEST_F(MapSceneTest, PackedPointsKeepLargeAndFallingNumbersAndTheMarginLeftOfTheWindow) {
  // Registration numbers that jump up by millions and fall back, a point in the margin
  // left of and above the window (negative pixels), one at the far corner.
  Add("Lampy.geojson", Collection({PointFeature(2000000000, 50, 50), PointFeature(7, -5, 103),
                                   PointFeature(123456, 99, 1)}));
  // (-5, 103) lands at pixel (-5, -3), inside the margin and inside the cell grid's 16-pixel pad,
  // so it is kept. Its ECO difference is 7 - 2000000000, a negative number the zigzag packing must
  // carry.
  view->SetView(50, 50, 1);
  Value scene = Scene();
  EXPECT_EQ(Points(*MapOf(scene, "Lampy")),
            (std::vector<Point>{{0, 2000000000, 50, 50}, {1, 7, -5, -3}, {2, 123456, 99, 99}}));
}

TEST_F(MapSceneTest, OnePointPerCellButMarkedObjectsAlwaysAndTinyAreasAsPoints) {
  std::vector<std::string> features;
  // Steps of 1e-4 keep all 1000 points on pixel (50, 50), since 50.0999 rounds to 50. They share
  // one 2-pixel cell, so only feature 0 is drawn.
  for (int i = 0; i < 1000; ++i) features.push_back(PointFeature(i, 50 + i * 1e-4, 50));
  std::string json = "{\"type\":\"FeatureCollection\",\"features\":[";
  for (std::size_t i = 0; i < features.size(); ++i) json += (i ? "," : "") + features[i];
  json += "]}";
  auto lamps = Add("Lampy.geojson", json);
  // Box 7 is 0.2 units wide, under one pixel at upp 1, so it is drawn as its middle point. Box 8
  // spans 30 pixels and stays an area.
  auto areas = Add("Obce.geojson", Collection({BoxFeature(7, 20, 20, 20.2, 20.2),
                                               BoxFeature(8, 60, 60, 90, 90)}));
  view->SetView(50, 50, 1);
  view->selection().Add(lamps->ObjectAt(500).get());
  view->SetCurrentObject(areas->ObjectAt(1).get());
  Value scene = Scene();
  const Value& lampy = *MapOf(scene, "Lampy");
  EXPECT_EQ(Points(lampy), (std::vector<Point>{{0, 0, 50, 50}})) << "the first point of the cell";
  EXPECT_EQ(Marks(lampy), (std::map<long long, long long>{{500, 1}})) << "flag: selected";
  std::vector<long long> hidden;
  for (const Value& v : lampy["mp"].Items()) hidden.push_back(v.Int());
  // Feature 500 lost its cell to feature 0, so mp repeats it as index, ECO, x, y.
  EXPECT_EQ(hidden, (std::vector<long long>{500, 500, 50, 50})) << "the selected one all the same";

  const Value& obce = *MapOf(scene, "Obce");
  ASSERT_EQ(Points(obce).size(), 1u) << "an area smaller than a pixel is a dot";
  EXPECT_EQ(Points(obce)[0].eco, 7);
  ASSERT_EQ(obce["objs"].Items().size(), 1u);
  const auto& area = obce["objs"].Items()[0].Items();
  EXPECT_EQ(area[0].Int(), 1);
  EXPECT_EQ(area[1].Int(), 8);
  EXPECT_EQ(area[2].Int(), 2) << "kind: area";
  EXPECT_EQ(area[3].Items().size(), 10u) << "five corners, the ring closed";
  EXPECT_EQ(Marks(obce), (std::map<long long, long long>{{1, 2}})) << "flag: current";
}

// After each change the kept scene is compared with one built afresh. A change the Key misses, or
// marks left over from before, shows up as a difference.
TEST_F(MapSceneTest, AKeptSceneFollowsEveryChangeOfTheView) {
  auto lamps = Add("Lampy.geojson", Collection({PointFeature(1, 10, 10), PointFeature(2, 50, 50),
                                               PointFeature(3, 50.5, 50), PointFeature(4, 90, 80)}));
  auto areas = Add("Obce.geojson", Collection({BoxFeature(7, 40, 40, 60, 60)}));
  view->SetView(50, 50, 1);
  MapScene kept;
  // The first call builds the scene and stores its key. Later calls rebuild only when KeyOf gives
  // a different key.
  kept.Json(*view);
  struct Step {
    const char* what;
    std::function<void()> change;
  } steps[] = {
      {"a selected point hidden by another", [&] { view->selection().Add(lamps->ObjectAt(2).get()); }},
      {"the current object", [&] { view->SetCurrentObject(areas->ObjectAt(0).get()); }},
      {"the selection cleared", [&] { view->selection().Clear(); }},
      {"a pan", [&] { view->SetView(20, 20, 1); }},
      {"a zoom", [&] { view->SetView(20, 20, 0.25); }},
      {"a map hidden", [&] { view->SetLayerVisible(1, false); }},
      {"another active map", [&] { view->SetActiveMap(lamps.get()); }},
      {"labels", [&] { view->SetLabelField(0, -1); }},
      {"another size", [&] { view->SetPixelSize(300, 200); }},
  };
  for (const Step& step : steps) {
    step.change();
    EXPECT_EQ(kept.Json(*view), MapSceneJson(*view)) << step.what;
  }
}

TEST_F(MapSceneTest, HiddenMapsAreLeftOutAndTheOthersComeBottomToTop) {
  Add("Lampy.geojson", Collection({PointFeature(1, 50, 50)}));
  Add("Obce.geojson", Collection({BoxFeature(7, 40, 40, 60, 60)}));
  view->SetView(50, 50, 1);
  auto names = [&] {
    std::vector<std::string> out;
    Value scene = Scene();
    for (const Value& m : scene["maps"].Items()) out.push_back(m["name"].String());
    return out;
  };
  // Lampy was added first yet is listed last. Maps come from the bottom of the drawing order to
  // its top, and here Obce is at the bottom.
  EXPECT_EQ(names(), (std::vector<std::string>{"Obce", "Lampy"}));
  // Index 1 is Obce, the second map added.
  view->SetLayerVisible(1, false);
  EXPECT_EQ(names(), (std::vector<std::string>{"Lampy"}));
}

TEST_F(MapSceneTest, LabelsOfTheChosenAttributeWhileFewObjectsShow) {
  Add("Obce.geojson", Collection({Named(1, "Kolín", "{\"type\":\"Point\",\"coordinates\":[50,50]}"),
                                  Named(2, "", "{\"type\":\"Point\",\"coordinates\":[60,60]}")}));
  view->SetView(50, 50, 1);
  // No SetLabelField call comes before this, so the test expects a label field to be chosen
  // already once the map is added.
  Value scene = Scene();
  const auto& lab = (*MapOf(scene, "Obce"))["lab"].Items();
  ASSERT_EQ(lab.size(), 1u) << "an empty value has no label";
  EXPECT_EQ(lab[0].Items()[1].String(), "Kolín");
  view->SetLabelField(0, -1);
  EXPECT_TRUE((*MapOf(Scene(), "Obce"))["lab"].Items().empty());

  std::string json = "{\"type\":\"FeatureCollection\",\"features\":[";
  // Places kLabelLimit + 1 points on a grid 100 wide, rows 0 to 30. SetView(50, 15, 1) shows y
  // from -35 to 65, so every point is in view and drawn holds 3001 features, one over the limit,
  // even though many lose their cell in pts.
  for (std::size_t i = 0; i <= kLabelLimit; ++i) {
    json += (i ? "," : "") + Named(static_cast<int>(i), "x",
                                   "{\"type\":\"Point\",\"coordinates\":[" +
                                       std::to_string(i % 100) + "," + std::to_string(i / 100) +
                                       "]}");
  }
  Add("Husto.geojson", json + "]}");
  view->SetView(50, 15, 1);
  EXPECT_TRUE((*MapOf(Scene(), "Husto"))["lab"].Items().empty()) << "too many to read";
}

// Each case is checked both ways: against the exact escaped text, and by the parser turning it
// back into the input. The last case, a four-byte UTF-8 sequence, becomes a surrogate pair.
TEST(MapSceneJson, TextsAreAsciiJsonThatCannotEndTheScript) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Kolín", "\"Kol\\u00edn\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"</script><b>&", "\"\\u003c/script\\u003e\\u003cb\\u003e\\u0026\""},
      {"\n\t", "\"\\u000a\\u0009\""},
      {"\xF0\x9F\x8C\xB3", "\"\\ud83c\\udf33\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JsonString(c.in), c.out);
    EXPECT_EQ(Value::Parse(JsonString(c.in)).String(), c.in);
  }
}

}  // namespace
}  // namespace evidor::refhost
