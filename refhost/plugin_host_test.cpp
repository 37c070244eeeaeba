/*
 * Tests the host in two layers. The first layer runs without the real module: splitting menu
 * records, finding the module in prepared folder trees and failing on a missing library. The
 * second is the ModuleSession fixture, which loads the built module against a scripted desktop.
 * Each session writes a two-point map into a temporary workspace, builds the view, app and main
 * window, shows the window, and then loads and initializes the module. TearDown releases the
 * module before the window. The session tests check the menu and its rendered page, the window
 * ownership the module takes, its error box, and the commands carried by page links.
 */
#include "refhost/plugin_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/desk/scripted_desk.h"
#include "refhost/host_model.h"
#include "refhost/main_window.h"
#include "refhost/test_support.h"

namespace evidor::refhost {
namespace {

using testing::Collection;
using testing::PointFeature;
using testing::TempWorkspace;

// The session tests load the module from the directory named by EVIDOR_BUILD_DIR, not through
// FindModule.
std::string ModulePath() { return std::string(EVIDOR_BUILD_DIR) + "/Evidor.so"; }

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  // Reads the whole file as bytes; a file that cannot be opened gives an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(MenuRecord, SplitsThePathAndReadsWindows1250) {
  TPluginMenuRecord r;
  // Zeroed so the fields not set below read as empty, which leaves the group empty.
  std::memset(&r, 0, sizeof r);
  r.Kind = 1;
  // The source holds one byte for the letter, while the expectation below holds its UTF-8 form, so
  // the test checks the conversion as well as the split.
  std::strcpy(r.MenuPath, "Evidory|Nastaven\xED");  // "í" in windows-1250
  std::strcpy(r.BitmapName, "EVIDOR");
  MenuItem item = MenuItemFromRecord(0, r);
  EXPECT_EQ(item.submenu, "Evidory");
  EXPECT_EQ(item.caption, "Nastavení");
  EXPECT_EQ(item.bitmap, "EVIDOR");
  EXPECT_FALSE(item.separator);
  // Both separator conditions hold here at once: Kind 0 and the caption "-".
  r.Kind = 0;
  std::strcpy(r.MenuPath, "Evidory|-");
  EXPECT_TRUE(MenuItemFromRecord(1, r).separator);
}

TEST(PluginHost, AMissingLibraryIsAnError) {
  // dlopen fails on the absent path, so the constructor raises Error before any export is looked
  // up.
  EXPECT_THROW(PluginHost("/nonexistent/Evidor.so"), Error);
}

// The program finds its module in the build tree (beside itself) and in an installed
// tree (<prefix>/bin beside <prefix>/lib/evidor), never by the folder it was built in.
TEST(FindModule, BesideTheProgramOrInTheInstalledLibraryFolder) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // relative to the temporary root; "dir/" makes a folder
    const char* program_dir;
    const char* expected;  // relative to the root; "" when nothing is found
  };
  // The fourth case makes a folder named Evidor.so beside the program, which is not a regular
  // file, so the installed folder wins; the last puts the module in lib/ instead of lib/evidor/,
  // so neither candidate exists.
  const Case cases[] = {
      {"build tree", {"build/evidor", "build/Evidor.so"}, "build", "build/Evidor.so"},
      {"installed tree", {"usr/bin/evidor", "usr/lib/evidor/Evidor.so"}, "usr/bin",
       "usr/lib/evidor/Evidor.so"},
      {"beside the program wins", {"p/bin/Evidor.so", "p/lib/evidor/Evidor.so"}, "p/bin",
       "p/bin/Evidor.so"},
      {"a folder of that name is no module", {"q/bin/Evidor.so/", "q/lib/evidor/Evidor.so"},
       "q/bin", "q/lib/evidor/Evidor.so"},
      {"nowhere", {"r/bin/evidor", "r/lib/Evidor.so"}, "r/bin", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempWorkspace ws;
    for (const std::string& f : c.files) {
      // A trailing slash makes a folder; any other entry becomes a one-byte file, which is enough
      // for a regular file.
      if (f.back() == '/') {
        std::filesystem::create_directories(ws.dir() / f);
      } else {
        ws.Write(f, "x");
      }
    }
    // An empty expected string selects the branch that requires an Error.
    if (*c.expected) {
      EXPECT_EQ(FindModule(ws.dir() / c.program_dir), ws.dir() / c.expected);
    } else {
      try {
        FindModule(ws.dir() / c.program_dir);
        ADD_FAILURE() << "no module, yet found one";
      } catch (const Error& e) {
        const std::string what = e.what();
        // The message must name both candidates; for program_dir r/bin the second is
        // r/lib/evidor/Evidor.so only if ".." was folded by normalization.
        EXPECT_NE(what.find((ws.dir() / c.program_dir / "Evidor.so").string()), std::string::npos)
            << what;
        EXPECT_NE(what.find((ws.dir() / "r/lib/evidor/Evidor.so").string()), std::string::npos)
            << what;
      }
    }
  }
}

// The module loaded as the program loads it: the main window first, so that the module
// adopts it, then InitializePlugin and the menu records.
class ModuleSession : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two points, EČO 1 at (0,0) and EČO 2 at (10,10), make the single map the view holds; object
    // 1 is the one with EČO 2.
    auto file = ws.Write("Obce.geojson", Collection({PointFeature(1, 0, 0), PointFeature(2, 10, 10)}));
    view = MakeHostObject<MapView>();
    view->AddMap(MakeHostObject<MapDocument>(
        std::make_shared<const MapData>(LoadMapFile(file.string()))));
    app = MakeHostObject<App>(view);
    std::filesystem::create_directories(ws.dir() / "host");
    window = std::make_unique<MainWindow>(app, ws.dir() / "host");
    window->Show();
    plugin = std::make_unique<PluginHost>(ModulePath());
    plugin->Initialize(app.get());
  }
  void TearDown() override {
    // The module is released, and so finalized, before the window it was initialized with is
    // destroyed.
    plugin.reset();
    window.reset();
  }

  TempWorkspace ws;
  desk::ScriptedDesk desk;
  // current is built from desk and declared after it, so members destroyed in reverse order tear
  // it down first; ws, declared before both, outlives the module and the window.
  desk::ScopedDesk current{desk};
  Ref<MapView> view;
  Ref<App> app;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<PluginHost> plugin;
};

TEST_F(ModuleSession, MenuComesFromTheModulesRecords) {
  std::vector<MenuItem> menu = plugin->ReadMenu();
  // Three items: settings, a separator and the main command, all in one submenu.
  ASSERT_EQ(menu.size(), 3u);
  EXPECT_EQ(menu[0].caption, "Nastavení");
  EXPECT_EQ(menu[0].name, "Evidor.EvidorSetCmd");
  EXPECT_TRUE(menu[1].separator);
  EXPECT_EQ(menu[2].caption, "Evidor...");
  EXPECT_EQ(menu[2].name, "Evidor.EvidorCmd");
  EXPECT_EQ(menu[2].bitmap, "EVIDOR");
  for (const MenuItem& m : menu) EXPECT_EQ(m.submenu, "Evidory");

  // A bitmap file starts with "BM" and its two headers take 54 bytes, so a larger size means pixel
  // data follows; an unknown name gives an empty vector.
  std::vector<unsigned char> bmp = plugin->Resource(kResourceBitmap, "EVIDOR");
  ASSERT_GT(bmp.size(), 54u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_TRUE(plugin->Resource(kResourceBitmap, "NIC").empty());

  window->SetPlugin(plugin.get(), menu);
  std::string page = ReadFile(window->page_file());
  // Links carry the command index, so menu;0 and menu;2 appear, while index 1, the separator,
  // shows as <hr>.
  EXPECT_NE(page.find("href=\"menu;0\""), std::string::npos);
  EXPECT_NE(page.find("href=\"menu;2\""), std::string::npos);
  EXPECT_NE(page.find("Nastaven\xED"), std::string::npos) << "the page is windows-1250";
  EXPECT_NE(page.find("<hr>"), std::string::npos);
  EXPECT_NE(page.find("src=\"EVIDOR.bmp\""), std::string::npos);
  // SetPlugin writes the picture beside the page under its resource name, and its size must match
  // the module's bytes.
  EXPECT_EQ(ReadFile(ws.dir() / "host" / "EVIDOR.bmp").size(), bmp.size());
}

TEST_F(ModuleSession, TheModuleAdoptsTheMainWindowsOwner) {
  // rfind with position 0 tests that the caption begins with the given text.
  EXPECT_EQ(desk.application().handle, window->application_window().handle());
  EXPECT_EQ(window->form().class_name(), "TTervanMainForm");
  EXPECT_EQ(window->form().caption.rfind("Tervan 7", 0), 0u);
}

TEST_F(ModuleSession, ErrorsOfACommandAppearInTheModulesErrorBox) {
  // The OK answer is queued before the call, so the module's error box closes without a user.
  desk.Answer(desk::mrOk);
  // No command has index 3: the module reports it and answers 0.
  EXPECT_EQ(plugin->Execute(3, view.get()), 0);
  ASSERT_FALSE(desk.shown().empty());
  bool found = false;
  // Searches the controls of the last form as they were when it was shown for a caption containing
  // "(3).".
  for (const auto& c : desk.shown().back().at_show.controls) {
    if (c.caption.find("(3).") != std::string::npos) found = true;
  }
  EXPECT_TRUE(found) << "the message with its final full stop";
}

TEST_F(ModuleSession, PageLinksPickZoomAndSwitchMaps) {
  // obj;0;1 picks map 0, object 1, which is the point with EČO 2.
  window->HandleLink("obj;0;1");
  ASSERT_TRUE(view->CurrentObject());
  EXPECT_EQ(view->CurrentObject()->Eco(), 2);
  std::string page = ReadFile(window->page_file());
  // Object 1 (EČO 2) drawn as selected and current.
  std::size_t pts = page.find("\"pts\":\"");
  ASSERT_NE(pts, std::string::npos);
  // 7 skips the key "pts", its colon and the opening quote of the packed value.
  pts += 7;
  std::vector<long long> numbers =
      testing::UnpackPoints(page.substr(pts, page.find('"', pts) - pts));
  ASSERT_GE(numbers.size(), 4u);
  EXPECT_EQ(numbers[0], 0);  // the first point: object 0, EČO 1
  EXPECT_EQ(numbers[1], 1);
  // "mk" lists the marked point; only object 1 should carry it.
  EXPECT_NE(page.find("\"mk\":[1,3]"), std::string::npos);
  EXPECT_NE(page.find("Aktu\xE1ln\xED objekt: E\xC8O 2"), std::string::npos);

  // zoom;in halves the units per pixel and zoom;back returns to the previous value; view;x;y;upp
  // sets centre and scale directly.
  double upp = view->state().upp;
  window->HandleLink("zoom;in");
  EXPECT_DOUBLE_EQ(view->state().upp, upp / 2);
  window->HandleLink("zoom;back");
  EXPECT_DOUBLE_EQ(view->state().upp, upp);
  window->HandleLink("view;5;6;0.5");
  EXPECT_DOUBLE_EQ(view->state().cx, 5);
  EXPECT_DOUBLE_EQ(view->state().upp, 0.5);
  window->HandleLink("size;640;480");
  EXPECT_EQ(view->state().width, 640);

  // A broken link changes nothing and says why.
  window->HandleLink("view;x;6;0.5");
  EXPECT_DOUBLE_EQ(view->state().cx, 5);
  EXPECT_NE(window->status().find("Neplatné číslo"), std::string::npos);
  // Object 7 does not exist in the two-point map; the status must still explain the refusal.
  window->HandleLink("obj;7;0");
  EXPECT_FALSE(window->status().empty());
}

}  // namespace
}  // namespace evidor::refhost
