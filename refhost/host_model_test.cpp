/*
 * Tests of the host object model. A fixture writes a three-object GeoJSON map into a temporary
 * workspace, loads it into a MapDocument, adds it to a 100 by 100 pixel MapView and wraps that
 * view in an App. Each test drives the model through the interfaces the module calls (collections,
 * selection, zoom, history, aliases, settings) and checks the outcome through host-side accessors
 * such as state(), selection() and drawing_order(). Tests that read settings or aliases first
 * write their values under the current user's registry keys. A helper builds further maps, with or
 * without a declared coordinate system, to test layers and transformation.
 */
#include "refhost/host_model.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/registry/registry.h"
#include "refhost/test_support.h"
#include "viewer/map_display.h"

namespace evidor::refhost {
namespace {

using testing::BoxFeature;
using testing::Collection;
using testing::PointFeature;
using testing::TempWorkspace;

class HostModelTest : public ::testing::Test {
 protected:
  // The view is given its pixel size before the map is added. Because this is the only map added,
  // it becomes the active map, and several tests rely on that.
  void SetUp() override {
    // Three objects; ECO 7 twice, in file order.
    auto file = ws.Write("Mapy/Obce.geojson",
                         Collection({BoxFeature(7, 0, 0, 100, 50), PointFeature(8, 200, 100),
                                     BoxFeature(7, 300, 300, 310, 310)}));
    // The loaded MapData is held as shared const data; MapDocument only reads it through the
    // shared pointer.
    doc = MakeHostObject<MapDocument>(std::make_shared<const MapData>(LoadMapFile(file.string())));
    view = MakeHostObject<MapView>();
    view->SetPixelSize(100, 100);
    view->AddMap(doc);
    app = MakeHostObject<App>(view);
  }

  // A count of -1 takes every object from index 0 on. Each call creates new object references, so
  // two calls give different Obj pointers for the same features.
  Ref<IObjectsCollection> All() {
    Ref<IObjectsCollection> c = CreateObjectsCollection(app.get());
    doc->CollectObjects(0, -1, c.get());
    return c;
  }

  // These are the two integer settings that the module's zoom reads from the Settings key. Both
  // are written each time, so each test states the full pair it depends on.
  void WriteZoomSettings(std::int32_t zone, std::int32_t min) {
    auto key = registry::Key::Create(registry::Root::CurrentUser, kSettingsKey);
    key.WriteInteger("ZoneZoom", zone);
    key.WriteInteger("MinZoom", min);
  }

  TempWorkspace ws;
  Ref<MapDocument> doc;
  Ref<MapView> view;
  Ref<App> app;
};

// The point at (200, 100) lies inside the box that the two boxes span, so the extent of all three
// objects is 0..310 on both axes.
TEST_F(HostModelTest, ObjectsKnowTheirNumberLayerAndDocument) {
  Ref<IObjectsCollection> c = All();
  ASSERT_EQ(c->Count(), 3);
  EXPECT_EQ(c->Item(0)->Eco(), 7);
  EXPECT_EQ(c->Item(1)->Eco(), 8);
  // Layer() returns a plain IUnknown. CastHost narrows it so the test can reach the document that
  // owns the object.
  Ref<IMapLayer> layer = CastHost<IMapLayer>(c->Item(1)->Layer().get(), "IMapLayer");
  EXPECT_EQ(layer->Document()->FileName(), doc->FileName());
  EXPECT_EQ(view->ActiveMap()->FileName(), doc->FileName());
  // Valid indices are 0..2, so index 3 throws.
  EXPECT_THROW(c->Item(3), Error);
  MapExtent e = c->Extent(0);
  EXPECT_DOUBLE_EQ(e.x1, 0);
  EXPECT_DOUBLE_EQ(e.y1, 0);
  EXPECT_DOUBLE_EQ(e.x2, 310);
  EXPECT_DOUBLE_EQ(e.y2, 310);
  // A part of the map: from index 1, one object.
  Ref<IObjectsCollection> part = CreateObjectsCollection(app.get());
  // Starting at index 1 with a count of 1 gives only the point, whose ECO is 8.
  doc->CollectObjects(1, 1, part.get());
  ASSERT_EQ(part->Count(), 1);
  EXPECT_EQ(part->Item(0)->Eco(), 8);
}

// Each change to the view increases serial by one. While an update is open, changes are held back
// and drawn once when it ends.
TEST_F(HostModelTest, SelectionDrawsOnceAtTheEndOfAnUpdateAndKeepsObjectsOnce) {
  Ref<IObjectsCollection> c = All();
  Ref<SelectedObjects> sel = view->Selection();
  std::uint64_t before = view->state().serial;
  sel->BeginUpdate();
  sel->Clear();
  sel->Add(c->Item(0).get());
  sel->Add(All()->Item(0).get());  // the same feature through another reference
  sel->Add(c->Item(2).get());
  EXPECT_EQ(view->state().serial, before) << "nothing is drawn inside an update";
  sel->EndUpdate();
  // Clear and three Adds all happened inside the update, yet serial rose only once.
  EXPECT_EQ(view->state().serial, before + 1);
  // The second Add named feature 0 again through another reference, so only two objects are kept.
  EXPECT_EQ(sel->Count(), 2);
  MapExtent e = sel->Extent(0);
  EXPECT_DOUBLE_EQ(e.x1, 0);
  EXPECT_DOUBLE_EQ(e.x2, 310);
  EXPECT_TRUE(view->selection().Contains(doc.get(), 2));
  // Feature 1 was never added, so the lookup must not report it.
  EXPECT_FALSE(view->selection().Contains(doc.get(), 1));
  // An unbalanced EndUpdate does no harm.
  sel->EndUpdate();
  // The extra EndUpdate leaves the depth at 0 rather than making it negative.
  EXPECT_EQ(view->selection().UpdateDepth(), 0);
  sel->Clear();
  EXPECT_EQ(sel->Count(), 0);
  // An empty selection reports an all-zero extent.
  MapExtent none = sel->Extent(0);
  EXPECT_EQ(none.x1, 0);
  EXPECT_EQ(none.x2, 0);
}

TEST_F(HostModelTest, CurrentObjectAndPick) {
  EXPECT_FALSE(view->CurrentObject());
  // Pick makes feature 1 of map 0 (the point, ECO 8) the current object and the only selected one.
  view->Pick(0, 1);
  ASSERT_TRUE(view->CurrentObject());
  EXPECT_EQ(view->CurrentObject()->Eco(), 8);
  EXPECT_EQ(view->Selection()->Count(), 1);
  view->SetCurrentObject(nullptr);
  EXPECT_FALSE(view->CurrentObject());
  // Map 0 has features 0..2 and there is only one map, so both of these picks are out of range.
  EXPECT_THROW(view->Pick(0, 3), Error);
  EXPECT_THROW(view->Pick(1, 0), Error);

  // A click on empty map: neither a current object nor a selection is left.
  view->Pick(0, 2);
  // The serial is read after the pick, so the check below sees the change made by ClearPick alone.
  std::uint64_t serial = view->state().serial;
  view->ClearPick();
  EXPECT_FALSE(view->CurrentObject());
  EXPECT_EQ(view->Selection()->Count(), 0);
  EXPECT_GT(view->state().serial, serial);
  EXPECT_FALSE(view->selection().Contains(doc.get(), 2)) << "the lookup forgets it too";
}

TEST_F(HostModelTest, ZoomToRectAndDeviceToMap) {
  // The rectangle is 200 units wide and 100 high on 100 pixels. The larger ratio, 2 units per
  // pixel, is used so the whole rectangle fits, and the centre becomes (100, 50).
  view->ZoomToRect(200, 100, 0, 0);  // corners in any order
  EXPECT_DOUBLE_EQ(view->state().upp, 2);  // 200 units over 100 pixels
  // Pixel (0, 0) is the top-left corner: x = 100 - 50 * 2 = 0 and y = 50 + 50 * 2 = 150. Pixel (4,
  // 4) is 8 units to the right and 8 units down.
  MapPoint a = view->DeviceToMap(0, 0);
  MapPoint b = view->DeviceToMap(4, 4);
  EXPECT_DOUBLE_EQ(a.x, 0);
  EXPECT_DOUBLE_EQ(a.y, 150);
  EXPECT_DOUBLE_EQ(b.x - a.x, 8);
  EXPECT_DOUBLE_EQ(b.y - a.y, -8) << "pixel rows grow downwards";
  // A rectangle without area only moves the centre.
  view->ZoomToRect(50, 60, 50, 60);
  EXPECT_DOUBLE_EQ(view->state().upp, 2);
  EXPECT_DOUBLE_EQ(view->state().cx, 50);
  EXPECT_DOUBLE_EQ(view->state().cy, 60);
  // A NaN corner is rejected instead of producing a NaN view.
  EXPECT_THROW(view->ZoomToRect(0, 0, std::nan(""), 1), Error);
}

TEST_F(HostModelTest, ZoomIsAScaleAndHistoryGoesBack) {
  // Zoom 1000 gives 1000 * 0.00028 = 0.28 map units per pixel.
  view->SetZoom(1000);
  EXPECT_EQ(view->Zoom(), 1000);
  EXPECT_NEAR(view->state().upp, 0.28, 1e-12);
  EXPECT_THROW(view->SetZoom(0), Error);
  double cx = view->state().cx;
  // Push saves the centre and scale at zoom 1000.
  view->ViewHistory()->Push();
  view->ZoomToRect(0, 0, 1000, 1000);
  // 1000 units over 100 pixels is 10 units per pixel, and 10 / 0.00028 = 35714.28, reported as
  // 35714.
  EXPECT_EQ(view->Zoom(), 35714);
  EXPECT_TRUE(view->Back());
  EXPECT_EQ(view->Zoom(), 1000);
  EXPECT_DOUBLE_EQ(view->state().cx, cx);
  // The only saved view was used by the first Back, so the history is now empty.
  EXPECT_FALSE(view->Back());
}

TEST_F(HostModelTest, TwoMapsOfOneNameAreBothKnownAndActivatedInTurn) {
  auto other = ws.Write("Jine/Obce.geojson", Collection({PointFeature(1, 5, 5)}));
  auto second = MakeHostObject<MapDocument>(
      std::make_shared<const MapData>(LoadMapFile(other.string())));
  // The second map has the same base name, Obce, but comes from another folder.
  view->AddMap(second);
  Ref<IMapDocuments> maps = view->Maps();
  ASSERT_EQ(maps->Count(), 2);
  EXPECT_EQ(view->ActiveMap()->FileName(), doc->FileName()) << "the first map stays active";
  // Each map is activated in turn, so the last one in the list stays active.
  for (std::int32_t i = 0; i < maps->Count(); ++i) view->SetActiveMap(maps->Item(i).get());
  EXPECT_EQ(view->ActiveMap()->FileName(), second->FileName());
  // This document comes from the same file but was never added to the view. SetActiveMap goes by
  // the document, not by the file name, so it throws.
  auto stranger = MakeHostObject<MapDocument>(
      std::make_shared<const MapData>(LoadMapFile(other.string())));
  EXPECT_THROW(view->SetActiveMap(stranger.get()), Error);
}

// The module's zoom over this view: ZoneZoom 10 on a selection 200 units wide widens it by
// 20 units on either side, then by four pixels.
TEST_F(HostModelTest, ZoomToExtentWithZoneZoomAndMinZoom) {
  // With ZoneZoom 10 the 200 by 100 rectangle grows by 20 units in x and 10 in y. Four pixels are
  // added at the exact rectangle's 2 units per pixel, giving 256 by 104 units. The width decides:
  // 256 / 100 = 2.56 units per pixel, and 2.56 / 0.00028 = 9142.86, reported as 9143.
  WriteZoomSettings(10, 0);
  view->SetZoom(777);
  ZoomToExtent(view.get(), 0, 0, 200, 100);
  // Exact rectangle first: 2 units a pixel, so 4 pixels are 8 units; then
  // (-20 - 8, 220 + 8) across, and y shrinks by the host's negative pixel step:
  // (-10 + 8, 110 - 8).
  EXPECT_DOUBLE_EQ(view->state().cx, 100);
  EXPECT_DOUBLE_EQ(view->state().cy, 50);
  EXPECT_DOUBLE_EQ(view->state().upp, 256.0 / 100);
  EXPECT_EQ(view->Zoom(), 9143) << "MinZoom 0 leaves the zoom as the rectangle gave it";
  ASSERT_EQ(view->state().history.size(), 1u);
  EXPECT_NEAR(view->state().history[0].upp, 777 * kPixelSize, 1e-12) << "pushed before zooming";

  // The same rectangle again would give zoom 9143, which is below MinZoom, so 20000 is used
  // instead.
  WriteZoomSettings(0, 20000);
  ZoomToExtent(view.get(), 0, 0, 200, 100);
  EXPECT_EQ(view->Zoom(), 20000) << "raised to MinZoom";
}

TEST_F(HostModelTest, ZoomToSelectionUsesTheSelectionsExtent) {
  // Both settings are reset so that only the four-pixel margin applies.
  WriteZoomSettings(0, 0);
  Ref<IObjectsCollection> c = All();
  view->Selection()->Add(c->Item(0).get());  // 0..100 x 0..50
  ZoomToSelection(view.get());
  EXPECT_DOUBLE_EQ(view->state().cx, 50);
  // The box is 100 by 50 units, so the exact fit is 1 unit per pixel. Four units on each side give
  // 108 by 58 units, and the width decides: 108 / 100 = 1.08.
  EXPECT_DOUBLE_EQ(view->state().upp, 1.08);  // 100 units + 4 pixels of 1 unit each side
  view->Selection()->Clear();
  double upp = view->state().upp;
  ZoomToSelection(view.get());
  EXPECT_DOUBLE_EQ(view->state().upp, upp) << "an empty selection changes nothing";
}

TEST_F(HostModelTest, AliasesAndSettingsLiveInTheRegistry) {
  auto aliases = registry::Key::Create(registry::Root::CurrentUser, kAliasesKey);
  aliases.WriteString("Evidor", "/data/evidor");
  aliases.WriteString("Pracovní", "/data/prace");
  Ref<IAliases> a = app->Aliases();
  ASSERT_TRUE(a->Find("EVIDOR"));
  EXPECT_EQ(a->Find("evidor")->Directory(), "/data/evidor");
  ASSERT_TRUE(a->Find("PRACOVNÍ")) << "Czech letters compare ignoring case too";
  EXPECT_FALSE(a->Find("Ikony"));
  // The alias name is replaced by its directory, and the rest of the path, trailing slash
  // included, is kept.
  EXPECT_EQ(a->ResolvePath("%Evidor%/Obce/"), "/data/evidor/Obce/");
  EXPECT_EQ(a->ResolvePath("/mapy/Obce/"), "/mapy/Obce/");
  EXPECT_EQ(a->ResolvePath("%Nic%/x"), "%Nic%/x");

  Ref<ISettings> s = app->Settings();
  // While the value is unset, the default false comes back.
  EXPECT_FALSE(HostValueAsBool(s->GetValue("Evd.TreeType", false)));
  s->SetValue("Evd.TreeType", true);
  HostValue v = s->GetValue("Evd.TreeType", false);
  // A boolean is stored as a double word and read back as a bool, not as an integer.
  ASSERT_TRUE(std::holds_alternative<bool>(v));
  EXPECT_TRUE(std::get<bool>(v));
  // HostValueAsBool also turns the text "True" into true.
  s->SetValue("Evd.ZnackySort", std::string("True"));
  EXPECT_TRUE(HostValueAsBool(s->GetValue("Evd.ZnackySort", false)));
  // 2.5 has a fraction, so it is stored as text, yet it reads back as a double.
  s->SetValue("Meritko", 2.5);
  EXPECT_DOUBLE_EQ(std::get<double>(s->GetValue("Meritko", 0.0)), 2.5);
  // Another session of the host reads what this one wrote.
  EXPECT_TRUE(HostValueAsBool(MakeHostObject<Settings>()->GetValue("Evd.TreeType", false)));
}

// A map as GeoJSON in the system named by `crs` (none: RFC 7946's WGS84).
Ref<MapDocument> Document(const TempWorkspace& ws, const std::string& name,
                          const std::string& crs, const std::string& features) {
  // A non-empty crs is written as an OGC URN name. For example, "EPSG::5514" becomes
  // "urn:ogc:def:crs:EPSG::5514". An empty crs leaves the member out.
  std::string json = "{\"type\":\"FeatureCollection\"," +
                     (crs.empty() ? std::string()
                                  : "\"crs\":{\"type\":\"name\",\"properties\":{\"name\":"
                                    "\"urn:ogc:def:crs:" + crs + "\"}},") +
                     "\"features\":[" + features + "]}";
  auto file = ws.Write(name, json);
  return MakeHostObject<MapDocument>(std::make_shared<const MapData>(LoadMapFile(file.string())));
}

TEST(HostModelSystems, TheViewTakesTheFirstDeclaredSystemAndTransformsTheOtherMaps) {
  TempWorkspace ws;
  auto area = Document(ws, "Obce.geojson", "EPSG::5514",
                       BoxFeature(1, -690000, -1080000, -670000, -1060000));
  // The point map declares no system, so its coordinates are longitude and latitude.
  auto point = Document(ws, "Body.geojson", "", PointFeature(5, 15.3897, 49.9109));
  auto view = MakeHostObject<MapView>();
  view->SetPixelSize(200, 200);
  view->AddMap(area);
  view->AddMap(point);
  // The area map declares a system and is added first, so its system becomes the view's.
  EXPECT_EQ(SrsName(view->srs_wkt()), "EPSG:5514");
  const Bounds& b = point->data().bounds;
  // When the point map was added, its data was replaced by a copy transformed into the view's
  // system, so its bounds now fall inside the area's metre-scale range.
  EXPECT_TRUE(b.Intersects(area->data().bounds)) << b.x1 << " " << b.y1;
  // The module's calls stay in the view's system: the selection's extent too.
  view->Pick(1, 0);
  MapExtent e = view->Selection()->Extent(0);
  EXPECT_LT(e.x1, -600000);
  view->ZoomToAll();
  EXPECT_LT(view->state().cx, -600000);

  // The host setting fixes the system whatever the first map declares.
  registry::Key::Create(registry::Root::CurrentUser, kSettingsKey)
      .WriteString(kViewSrsSetting, "EPSG:4326");
  // This view is created after the setting is written, so the setting decides its system. The area
  // map is transformed into longitude and latitude even though it declares a metre-based system.
  auto fixed = MakeHostObject<MapView>();
  auto area2 = Document(ws, "Obce2.geojson", "EPSG::5514",
                        BoxFeature(1, -690000, -1080000, -670000, -1060000));
  fixed->AddMap(area2);
  EXPECT_NEAR(area2->data().bounds.x1, 15.3, 0.3);
  EXPECT_NEAR(area2->data().bounds.y1, 49.9, 0.3);
}

TEST_F(HostModelTest, LayersKeepVisibilityOrderAndTheirLabelInTheSettings) {
  // Areas (Obce) go below lines, lines below points, whatever the order they came in.
  auto points = Document(ws, "Lampy.geojson", "", PointFeature(3, 5, 5));
  auto lines = Document(ws, "Useky.geojson", "",
                        "{\"type\":\"Feature\",\"properties\":{\"ECO\":4,\"name\":\"Hlavni\"},"
                        "\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[0,0],[9,9]]}}");
  view->AddMap(points);
  view->AddMap(lines);
  // From bottom to top the order is areas (0), lines (2), points (1), even though the points map
  // was added before the lines.
  EXPECT_EQ(view->drawing_order(), (std::vector<std::size_t>{0, 2, 1}));
  // Moving the lines map up swaps it with the points map above it.
  view->MoveLayer(2, true);
  EXPECT_EQ(view->drawing_order(), (std::vector<std::size_t>{0, 1, 2}));
  // A map already at the top or bottom stays where it is, and an index past the last map throws.
  view->MoveLayer(2, true);  // on top already
  EXPECT_EQ(view->drawing_order(), (std::vector<std::size_t>{0, 1, 2}));
  view->MoveLayer(0, false);
  EXPECT_EQ(view->drawing_order(), (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_THROW(view->MoveLayer(5, true), Error);

  // Valid map indices are 0..2, so index 3 throws.
  view->SetLayerVisible(1, false);
  EXPECT_FALSE(view->layer(1).visible);
  EXPECT_THROW(view->SetLayerVisible(3, true), Error);

  // "name" labels the lines by default; the user's choice outlives the session.
  const MapData& data = lines->data();
  // The lines map starts out labelled by its "name" attribute.
  EXPECT_EQ(data.fields[static_cast<std::size_t>(view->layer(2).label_field)], "name");
  view->SetLabelField(2, -1);
  view->SetLabelField(0, FieldIndex(doc->data(), "ECO"));
  EXPECT_EQ(view->layer(2).label_field, -1);
  // Field 9 is not an index into the lines map's fields, so it throws.
  EXPECT_THROW(view->SetLabelField(2, 9), Error);
  // A fresh view reads label choices from the settings by map base name. Copies of the same data
  // therefore get ECO for the areas map and no labels for the lines map.
  auto next = MakeHostObject<MapView>();
  next->AddMap(MakeHostObject<MapDocument>(std::make_shared<const MapData>(doc->data())));
  next->AddMap(MakeHostObject<MapDocument>(std::make_shared<const MapData>(data)));
  EXPECT_EQ(next->layer(0).label_field, FieldIndex(doc->data(), "ECO"));
  EXPECT_EQ(next->layer(1).label_field, -1) << "no labels, chosen over the default \"name\"";
}

TEST_F(HostModelTest, RefreshReachesTheWindow) {
  int redraws = 0;
  app->on_refresh = [&] { ++redraws; };
  // Refresh calls on_refresh once per call.
  app->Refresh();
  EXPECT_EQ(redraws, 1);
  // The active view reached through IApp is the very MapView the App was built with.
  EXPECT_EQ(CastHost<IApp>(app.get(), "IApp")->MapViews()->ActiveView().get(),
            static_cast<IMapView*>(view.get()));
}

}  // namespace
}  // namespace evidor::refhost
