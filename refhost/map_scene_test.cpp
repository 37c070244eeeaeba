// The data the map page draws: culled to the view and to the screen's resolution, marked
// objects always drawn, hidden maps left out, labels while they can still be read.
#include "refhost/map_scene.h"

#include <gtest/gtest.h>

#include "platform/desk/json.h"
#include "refhost/test_support.h"

namespace evidor::refhost {
namespace {

using desk::json::Value;
using testing::BoxFeature;
using testing::Collection;
using testing::PointFeature;
using testing::TempWorkspace;

std::string Named(int eco, const std::string& name, const std::string& geometry) {
  return "{\"type\":\"Feature\",\"properties\":{\"ECO\":" + std::to_string(eco) +
         ",\"NAZEV\":\"" + name + "\"},\"geometry\":" + geometry + "}";
}

class MapSceneTest : public ::testing::Test {
 protected:
  Ref<MapDocument> Add(const std::string& name, const std::string& json) {
    auto doc = MakeHostObject<MapDocument>(
        std::make_shared<const MapData>(LoadMapFile(ws.Write(name, json).string())));
    view->AddMap(doc);
    return doc;
  }
  void SetUp() override {
    view = MakeHostObject<MapView>();
    view->SetPixelSize(100, 100);
  }
  Value Scene() { return Value::Parse(MapSceneJson(*view)); }
  // The map entry of the scene by name.
  static const Value* MapOf(const Value& scene, const std::string& name) {
    for (const Value& m : scene["maps"].Items()) {
      if (m["name"].String() == name) return &m;
    }
    return nullptr;
  }

  TempWorkspace ws;
  Ref<MapView> view;
};

TEST_F(MapSceneTest, ObjectsOutsideTheViewAreLeftOutAndCoordinatesArePixels) {
  Add("Lampy.geojson", Collection({PointFeature(1, 10, 10), PointFeature(2, 500, 500),
                                   PointFeature(3, 90, 80)}));
  view->SetView(50, 50, 1);
  Value scene = Scene();
  const Value* m = MapOf(scene, "Lampy");
  ASSERT_NE(m, nullptr);
  const auto& pts = (*m)["pts"].Items();
  // fi, eco, flags, x, y for the first and third; pixel rows grow downwards.
  ASSERT_EQ(pts.size(), 10u);
  EXPECT_EQ(pts[0].Int(), 0);
  EXPECT_EQ(pts[3].Int(), 10);
  EXPECT_EQ(pts[4].Int(), 90);
  EXPECT_EQ(pts[5].Int(), 2);
  EXPECT_EQ(pts[6].Int(), 3);
  EXPECT_EQ(pts[8].Int(), 90);
  EXPECT_EQ(pts[9].Int(), 20);
  EXPECT_DOUBLE_EQ(scene["view"]["upp"].Number(), 1);
}

TEST_F(MapSceneTest, OnePointPerCellButMarkedObjectsAlwaysAndTinyAreasAsPoints) {
  std::vector<std::string> features;
  for (int i = 0; i < 1000; ++i) features.push_back(PointFeature(i, 50 + i * 1e-4, 50));
  std::string json = "{\"type\":\"FeatureCollection\",\"features\":[";
  for (std::size_t i = 0; i < features.size(); ++i) json += (i ? "," : "") + features[i];
  json += "]}";
  auto lamps = Add("Lampy.geojson", json);
  auto areas = Add("Obce.geojson", Collection({BoxFeature(7, 20, 20, 20.2, 20.2),
                                               BoxFeature(8, 60, 60, 90, 90)}));
  view->SetView(50, 50, 1);
  view->selection().Add(lamps->ObjectAt(500).get());
  view->SetCurrentObject(areas->ObjectAt(1).get());
  Value scene = Scene();
  const auto& pts = (*MapOf(scene, "Lampy"))["pts"].Items();
  ASSERT_EQ(pts.size(), 10u) << "the first point of the cell and the selected one";
  EXPECT_EQ(pts[5].Int(), 500);
  EXPECT_EQ(pts[7].Int(), 1) << "flag: selected";

  const Value& obce = *MapOf(scene, "Obce");
  ASSERT_EQ(obce["pts"].Items().size(), 5u) << "an area smaller than a pixel is a dot";
  EXPECT_EQ(obce["pts"].Items()[1].Int(), 7);
  ASSERT_EQ(obce["objs"].Items().size(), 1u);
  const auto& area = obce["objs"].Items()[0].Items();
  EXPECT_EQ(area[1].Int(), 8);
  EXPECT_EQ(area[2].Int(), 2) << "flag: current";
  EXPECT_EQ(area[3].Int(), 2) << "kind: area";
  EXPECT_EQ(area[4].Items().size(), 10u) << "five corners, the ring closed";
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
  EXPECT_EQ(names(), (std::vector<std::string>{"Obce", "Lampy"}));
  view->SetLayerVisible(1, false);
  EXPECT_EQ(names(), (std::vector<std::string>{"Lampy"}));
}

TEST_F(MapSceneTest, LabelsOfTheChosenAttributeWhileFewObjectsShow) {
  Add("Obce.geojson", Collection({Named(1, "Kolín", "{\"type\":\"Point\",\"coordinates\":[50,50]}"),
                                  Named(2, "", "{\"type\":\"Point\",\"coordinates\":[60,60]}")}));
  view->SetView(50, 50, 1);
  Value scene = Scene();
  const auto& lab = (*MapOf(scene, "Obce"))["lab"].Items();
  ASSERT_EQ(lab.size(), 1u) << "an empty value has no label";
  EXPECT_EQ(lab[0].Items()[1].String(), "Kolín");
  view->SetLabelField(0, -1);
  EXPECT_TRUE((*MapOf(Scene(), "Obce"))["lab"].Items().empty());

  std::string json = "{\"type\":\"FeatureCollection\",\"features\":[";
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
