// The main window on the scripted desk: the links of the layer list and the identify
// tool, a click on empty map, and the window that fills the screen (the browser tab).
#include "refhost/main_window.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/desk/scripted_desk.h"
#include "platform/text/text.h"
#include "refhost/test_support.h"

namespace evidor::refhost {
namespace {

using testing::BoxFeature;
using testing::Collection;
using testing::PointFeature;
using testing::TempWorkspace;

// Each test sets up one map with two features (a point with number 1 and a box with number 2) on a
// 1280x800 scripted screen, and a window that writes its page into "host" under the temporary
// workspace.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto file = ws.Write("Obce.geojson",
                         Collection({PointFeature(1, 0, 0), BoxFeature(2, 5, 5, 10, 10)}));
    view = MakeHostObject<MapView>();
    view->AddMap(MakeHostObject<MapDocument>(
        std::make_shared<const MapData>(LoadMapFile(file.string()))));
    app = MakeHostObject<App>(view);
    std::filesystem::create_directories(ws.dir() / "host");
    desk.SetScreen({1280, 800}, {0, 0, 1280, 800});
    window = std::make_unique<MainWindow>(app, ws.dir() / "host");
    window->Show();
  }
  // The window writes its page in CP1250; the page is read back and converted to UTF-8 so that the
  // Czech texts match.
  std::string Page() {
    std::ifstream in(window->page_file(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return text::Cp1250ToUtf8(s.str());
  }

  TempWorkspace ws;
  desk::ScriptedDesk desk;
  desk::ScopedDesk current{desk};
  Ref<MapView> view;
  Ref<App> app;
  std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, AClickOnEmptyMapClearsTheCurrentObjectAndTheSelection) {
  // Feature 1 of map 0 is the box; the "obj;none" link that follows stands for a click on empty
  // map.
  window->HandleLink("obj;0;1");
  ASSERT_TRUE(view->CurrentObject());
  window->HandleLink("obj;none");
  EXPECT_FALSE(view->CurrentObject());
  EXPECT_EQ(view->Selection()->Count(), 0);
  EXPECT_EQ(Page().find("Aktuální objekt"), std::string::npos);
}

TEST_F(MainWindowTest, TheIdentifyToolShowsTheAttributesWithoutPicking) {
  window->HandleLink("tool;info");
  EXPECT_NE(Page().find("data-tool=\"info\""), std::string::npos);
  window->HandleLink("ident;0;1");
  std::string page = Page();
  EXPECT_NE(page.find("id=\"identify\""), std::string::npos);
  EXPECT_NE(page.find("<th>EČO</th><td>2</td>"), std::string::npos);
  EXPECT_FALSE(view->CurrentObject()) << "identifying is not picking";
  // The map has only two features, so index 9 fails the range check in Act and the message lands
  // in the status line.
  window->HandleLink("ident;0;9");
  EXPECT_NE(window->status().find("není"), std::string::npos);
  window->HandleLink("tool;pick");
  EXPECT_EQ(Page().find("id=\"identify\""), std::string::npos);
}

TEST_F(MainWindowTest, TheLayerListHidesMovesAndLabelsMaps) {
  auto lines = ws.Write("Useky.geojson",
                        Collection({"{\"type\":\"Feature\",\"properties\":{\"ECO\":3},\"geometry\":"
                                    "{\"type\":\"LineString\",\"coordinates\":[[0,0],[9,9]]}}"}));
  view->AddMap(MakeHostObject<MapDocument>(
      std::make_shared<const MapData>(LoadMapFile(lines.string()))));
  window->HandleLink("vis;1;0");
  EXPECT_FALSE(view->layer(1).visible);
  EXPECT_NE(Page().find("data-m=\"1\" title=\"Zobrazit\"><span"), std::string::npos)
      << "its box unchecked";
  window->HandleLink("vis;1;1");
  EXPECT_TRUE(view->layer(1).visible);
  // Moving layer 1 down swaps the two layers in the drawing order.
  window->HandleLink("order;1;down");
  EXPECT_EQ(view->drawing_order(), (std::vector<std::size_t>{1, 0}));
  window->HandleLink("label;0;0");
  EXPECT_EQ(view->layer(0).label_field, 0);
  window->HandleLink("label;0;-1");
  EXPECT_EQ(view->layer(0).label_field, -1);
  // Field 7 does not exist; the failure appears in the status line, and the earlier -1 stays.
  window->HandleLink("label;0;7");
  EXPECT_FALSE(window->status().empty());
  EXPECT_EQ(view->layer(0).label_field, -1);
}

TEST_F(MainWindowTest, TheWindowFillsTheScreenAndFollowsItWhileMaximized) {
  desk::Form& form = window->form();
  EXPECT_EQ(form.window_state, desk::WindowState::Maximized);
  EXPECT_EQ(form.left, 0);
  EXPECT_EQ(form.width, 1280);
  EXPECT_EQ(form.height, 800);
  // The form sits at 0,0, so the shrink to 900x600 leaves the remembered placement {8,8,1000,700}
  // unchanged.
  desk.SetScreen({900, 600}, {0, 0, 900, 600});
  window->Redraw();
  EXPECT_EQ(form.width, 900);
  EXPECT_EQ(form.height, 600);
  // Restored by the user: its own placement again, and the screen no longer moves it.
  form.window_state = desk::WindowState::Normal;
  // The form still covers the 900x600 screen exactly, so FollowScreen restores the remembered
  // placement.
  window->Redraw();
  EXPECT_EQ(form.left, 8);
  EXPECT_EQ(form.width, 1000);
  desk.SetScreen({1280, 800}, {0, 0, 1280, 800});
  window->Redraw();
  EXPECT_EQ(form.width, 1000);
}

}  // namespace
}  // namespace evidor::refhost
