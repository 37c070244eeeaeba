// The "mapa" links and the start on a picked object, played on the demo workspace in the
// reference host's map view with the user on the scripted desk.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <set>

#include "platform/desk/scripted_desk.h"
#include "platform/desk/web_browser.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "refhost/host_model.h"
#include "refhost/test_support.h"
#include "refhost/workspace.h"
#include "viewer/evidor_cmd.h"
#include "viewer/evidor_dlg.h"

namespace evidor::refhost {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::BoxFeature;
using testing::Collection;
using testing::TempWorkspace;

std::vector<std::string> Column(const std::filesystem::path& db, const std::string& sql) {
  sqlite3* h = nullptr;
  std::vector<std::string> out;
  EXPECT_EQ(sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
  while (sqlite3_step(st) == SQLITE_ROW) {
    const unsigned char* t = sqlite3_column_text(st, 0);
    out.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
  }
  sqlite3_finalize(st);
  sqlite3_close(h);
  return out;
}

std::set<int> Numbers(const std::filesystem::path& db, const std::string& sql) {
  std::set<int> out;
  for (const std::string& s : Column(db, sql)) out.insert(std::atoi(s.c_str()));
  return out;
}

class MapDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    demo = EnsureDemoWorkspace(ws.dir() / "demo");
    view = MakeHostObject<MapView>();
    view->SetPixelSize(800, 500);
    for (const auto& file : demo.maps) AddMap(file);
    app = MakeHostObject<App>(view);
    desk.application().on_exception = [this](const std::exception& e) {
      errors.push_back(e.what());
    };
  }

  Ref<MapDocument> AddMap(const std::filesystem::path& file) {
    auto doc =
        MakeHostObject<MapDocument>(std::make_shared<const MapData>(LoadMapFile(file.string())));
    view->AddMap(doc);
    return doc;
  }
  std::filesystem::path Inventory(const std::string& name) const {
    return demo.root / "Evidor" / (name + ".mdb");
  }
  // Index of the demo map of this base name in the view.
  std::size_t MapIndex(const std::string& base) const {
    for (std::size_t i = 0; i < demo.maps.size(); ++i) {
      if (demo.maps[i].stem() == base) return i;
    }
    throw Error("no map " + base);
  }
  void Activate(const std::string& base) {
    view->SetActiveMap(view->maps()[MapIndex(base)].get());
  }
  // The view's map object with this number becomes current, as the user's click does.
  void PickObject(const std::string& base, int eco) {
    const std::size_t m = MapIndex(base);
    const auto& features = view->maps()[m]->data().features;
    for (std::size_t i = 0; i < features.size(); ++i) {
      if (features[i].eco == eco) {
        view->Pick(m, i);
        return;
      }
    }
    throw Error("no object " + std::to_string(eco));
  }

  std::multiset<int> SelectedNumbers() {
    std::multiset<int> out;
    for (const Ref<Obj>& o : view->selection().items()) out.insert(o->Eco());
    return out;
  }
  std::set<int> SelectedSet() {
    std::multiset<int> m = SelectedNumbers();
    return {m.begin(), m.end()};
  }
  std::string ActiveMapName() {
    return std::filesystem::path(view->ActiveMap()->FileName()).stem().string();
  }
  // The selection is shown whole, with the ZoneZoom margin (10 %), its centre in the
  // middle, and the first selected object is current.
  void ExpectZoomedToSelection() {
    ASSERT_GT(view->selection().Count(), 0);
    MapExtent e = view->selection().Extent(0);
    Bounds b = view->VisibleBounds();
    const double mx = (e.x2 - e.x1) / 10;
    EXPECT_LE(b.x1, e.x1 - mx + 1e-6);
    EXPECT_GE(b.x2, e.x2 + mx - 1e-6);
    EXPECT_LE(b.y1, e.y1);
    EXPECT_GE(b.y2, e.y2);
    EXPECT_NEAR(view->state().cx, (e.x1 + e.x2) / 2, 1e-6);
    EXPECT_NEAR(view->state().cy, (e.y1 + e.y2) / 2, 1e-6);
    EXPECT_GE(view->Zoom(), 5000) << "the demo's MinZoom";
    ASSERT_TRUE(view->CurrentObject());
    EXPECT_TRUE(SameObject(view->CurrentObject().get(), view->selection().Item(0).get()));
  }

  static desk::WebBrowser& Browser(desk::Form& f) {
    auto* b = f.FindAs<desk::WebBrowser>("WebBrowser1");
    if (b == nullptr) throw Error("no browser in " + f.name());
    return *b;
  }
  // Anything while a page is on screen; the page (UTF-8) is handed over too.
  void OnPage(std::function<void(desk::WebBrowser& b, const std::string& page)> action) {
    desk.Do([action](desk::Form& f) {
      desk::WebBrowser& b = Browser(f);
      action(b, text::Cp1250ToUtf8(*b.page()));
    }, "HtmlForm");
  }
  void ClosePage() { desk.CloseWindow("HtmlForm"); }
  // The form of the page submitted with "Uložit" and the given text inputs.
  void Save(std::vector<std::pair<std::string, std::string>> inputs,
            std::function<void(const std::string& page)> check) {
    desk.Do([inputs, check](desk::Form& f) {
      desk::WebBrowser& b = Browser(f);
      check(text::Cp1250ToUtf8(*b.page()));
      desk::PageDocument doc;
      for (const auto& [name, value] : inputs) {
        desk::PageElement e;
        e.name = name;
        e.kind = "text";
        e.value = value;
        doc.elements.push_back(e);
      }
      desk::PageElement ok;
      ok.name = "OK";
      ok.kind = "submit";
      ok.value = "Uložit";
      doc.elements.push_back(ok);
      doc.submitter = "OK";
      b.SubmitForm(doc);
    }, "HtmlForm");
  }
  // The texts of the message boxes shown, in order.
  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> out;
    for (const auto& s : desk.shown()) {
      if (s.at_show.name == "HtmlForm") continue;
      for (const auto& c : s.at_show.controls) {
        if (c.kind == desk::ControlKind::Label && !c.caption.empty()) out.push_back(c.caption);
      }
    }
    return out;
  }

  TempWorkspace ws;
  DemoWorkspace demo;
  Ref<MapView> view;
  Ref<App> app;
  desk::ScriptedDesk desk;
  desk::ScopedDesk scope{desk};
  std::vector<std::string> errors;
};

// "Obce" has ECO: the list's "zobrazit v mapě" selects every listed object, a row's
// link one object; both zoom to what they selected.
TEST_F(MapDisplayTest, ListAndRowLinksOfAnInventoryWithEco) {
  const std::set<int> listed =
      Numbers(Inventory("Obce"), "select ECO from Objekty where ECO is not null");
  const std::string second =
      Column(Inventory("Obce"), "select ECO from Objekty where ECO is not null order by ID")[1];
  ASSERT_FALSE(listed.count(kDemoObceWithoutRecord));
  Activate("Obce");
  OnPage([&](desk::WebBrowser& b, const std::string& page) {
    EXPECT_THAT(page, HasSubstr("href=\"mapa;\""));
    EXPECT_THAT(page, HasSubstr("href=\"mapa;" + second + "\""));
    const std::size_t pushed = view->state().history.size();
    b.ClickLink("mapa;");
    EXPECT_EQ(SelectedSet(), listed) << "the object without a record stays out";
    EXPECT_EQ(view->selection().Count(), static_cast<int>(listed.size()));
    EXPECT_EQ(view->state().history.size(), pushed + 1);
    ExpectZoomedToSelection();
    const double wide = view->state().upp;

    b.ClickLink("mapa;" + second);
    EXPECT_THAT(SelectedNumbers(), ElementsAre(std::atoi(second.c_str())));
    ExpectZoomedToSelection();
    EXPECT_LT(view->state().upp, wide) << "one town is shown closer than all";
  });
  ClosePage();
  EXPECT_TRUE(RunViewerCommand(*app, *view));
  EXPECT_TRUE(desk.ScriptDone());
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_TRUE(MessageTexts().empty());
  EXPECT_EQ(ActiveMapName(), "Obce");
}

// "EvdDopZn" has no ECO: its objects reach the map through the sections in "Useky".
TEST_F(MapDisplayTest, ListAndRowLinksOfAnInventoryWithoutEcoGoThroughUseky) {
  const auto db = Inventory("EvdDopZn");
  const std::set<int> listed = Numbers(
      db, "select ECO from Useky where OBJ_ID in (select ID from Objekty)");
  ASSERT_FALSE(listed.empty());
  const std::set<int> ofFirst = Numbers(db, "select ECO from Useky where OBJ_ID=1");
  ASSERT_EQ(ofFirst, (std::set<int>{5001, 5002}));
  Activate("EvdDopZn");
  OnPage([&](desk::WebBrowser& b, const std::string& page) {
    EXPECT_THAT(page, HasSubstr("href=\"mapa;-2147483647\""));
    EXPECT_THAT(page, HasSubstr("href=\"mapa;-1\""));
    b.ClickLink("mapa;-2147483647");
    EXPECT_EQ(SelectedSet(), listed) << "the section of a deleted object stays out";
    ExpectZoomedToSelection();

    b.ClickLink("mapa;-1");
    EXPECT_EQ(SelectedSet(), ofFirst);
    ExpectZoomedToSelection();
    // An empty argument uses what the last rebuild left.
    b.ClickLink("mapa;");
    EXPECT_EQ(SelectedSet(), ofFirst);
  });
  // The list still leads on after the rebuilds, and the next rebuild walks it whole.
  OnPage([&](desk::WebBrowser& b, const std::string& page) {
    EXPECT_THAT(page, HasSubstr("SEZNAM"));
    b.ClickLink("mapa;-2147483647");
    EXPECT_EQ(SelectedSet(), listed);
    b.ClickLink("record;1");
  });
  OnPage([&](desk::WebBrowser&, const std::string& page) {
    EXPECT_THAT(page, HasSubstr("PODROBNÝ VÝPIS"));
    EXPECT_THAT(page, HasSubstr("Pardubická"));
  });
  ClosePage();
  EXPECT_TRUE(RunViewerCommand(*app, *view));
  EXPECT_TRUE(desk.ScriptDone());
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_TRUE(MessageTexts().empty());
}

// The inventory's map is not the active one: every map of its name is activated in turn,
// the later stays; of several objects with the number only the first is selected.
TEST_F(MapDisplayTest, TwoMapsOfTheInventorysNameAndANumberCarriedTwice) {
  auto other = ws.Write("Jine/obce.geojson",
                        Collection({BoxFeature(1002, 0, 0, 100, 100), BoxFeature(1002, 500, 500,
                                                                                 700, 600)}));
  Ref<MapDocument> later = AddMap(other);
  Activate("EvdDopZn");
  OnPage([&](desk::WebBrowser& b, const std::string&) {
    b.ClickLink("mapa;1002");
    EXPECT_EQ(view->ActiveMap()->FileName(), later->FileName()) << "names ignore letter case";
    ASSERT_EQ(view->selection().Count(), 1);
    EXPECT_TRUE(view->selection().Contains(later.get(), 0));
    ExpectZoomedToSelection();
  });
  ClosePage();
  TEvidorDlg dlg;
  EXPECT_EQ(dlg.Run(Inventory("Obce").string(), "", 0, app.get()), "");
  EXPECT_TRUE(desk.ScriptDone());
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// No map of the inventory's name: an error, the selection stays. Nothing found: the
// selection is gone, the view stays and the user is told.
TEST_F(MapDisplayTest, MissingMapAndNothingFound) {
  Activate("EvdDopZn");
  PickObject("EvdDopZn", 5001);
  const Ref<Obj> before = view->selection().Item(0);
  TEvidorDlg dlg;

  // Only the sign map is open under another name than the inventory's.
  auto lone = MakeHostObject<MapView>();
  lone->AddMap(view->maps()[MapIndex("EvdDopZn")]);
  lone->Pick(0, 0);
  auto loneApp = MakeHostObject<App>(lone);
  const double upp = lone->state().upp;
  OnPage([&](desk::WebBrowser& b, const std::string&) { b.ClickLink("mapa;"); });
  desk.PressEnter();  // "Nenalezena mapa Obce."
  ClosePage();
  EXPECT_EQ(dlg.Run(Inventory("Obce").string(), "", 0, loneApp.get()), "");
  EXPECT_EQ(lone->selection().Count(), 1);
  EXPECT_DOUBLE_EQ(lone->state().upp, upp);

  // A list that shows no record leaves nothing to select.
  const double cx = view->state().cx;
  const std::size_t pushed = view->state().history.size();
  OnPage([&](desk::WebBrowser& b, const std::string&) { b.ClickLink("mapa;"); });
  desk.PressEnter();  // "Objekt nenalezen."
  OnPage([&](desk::WebBrowser& b, const std::string&) { b.ClickLink("mapa;424242"); });
  desk.PressEnter();
  ClosePage();
  EXPECT_EQ(dlg.Run(Inventory("Obce").string(), "ECO=-5", 0, app.get()), "");
  EXPECT_EQ(view->selection().Count(), 0);
  EXPECT_DOUBLE_EQ(view->state().cx, cx);
  EXPECT_EQ(view->state().history.size(), pushed) << "no zoom without a selection";
  EXPECT_TRUE(SameObject(view->CurrentObject().get(), before.get()));
  EXPECT_TRUE(desk.ScriptDone());
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_THAT(MessageTexts(),
              ElementsAre("Nenalezena mapa Obce.", "Objekt nenalezen.", "Objekt nenalezen."));
}

// A zoom setting stored as text is an error of the link; what was selected stays.
TEST_F(MapDisplayTest, ZoomSettingOfAnotherTypeIsAnError) {
  registry::Key::Create(registry::Root::CurrentUser, kSettingsKey).WriteString("ZoneZoom", "10");
  Activate("Obce");
  OnPage([&](desk::WebBrowser& b, const std::string&) {
    b.ClickLink("mapa;1001");
    EXPECT_THAT(SelectedNumbers(), ElementsAre(1001));
    EXPECT_EQ(errors.size(), 1u);
  });
  ClosePage();
  TEvidorDlg dlg;
  EXPECT_EQ(dlg.Run(Inventory("Obce").string(), "", 0, app.get()), "");
  EXPECT_TRUE(desk.ScriptDone());
  EXPECT_EQ(errors.size(), 1u);
}

// The viewer started on a picked object: its record, or the new-record form with its
// number when it has none.
TEST_F(MapDisplayTest, StartOnAPickedObjectOfAnInventoryWithEco) {
  const auto db = Inventory("Obce");
  const std::string name = Column(db, "select [Název] from Objekty where ECO=1003").at(0);
  PickObject("Obce", 1003);
  Activate("EvdDopZn");  // the object's own map decides, not the active one
  OnPage([&](desk::WebBrowser&, const std::string& page) {
    EXPECT_THAT(page, HasSubstr("PODROBNÝ VÝPIS"));
    EXPECT_THAT(page, HasSubstr(name));
  });
  ClosePage();
  EXPECT_TRUE(RunViewerCommand(*app, *view));

  PickObject("Obce", kDemoObceWithoutRecord);
  Save({{"id2", "Nová obec z mapy"}}, [](const std::string& page) {
    EXPECT_THAT(page, HasSubstr("Vložení"));
    EXPECT_THAT(page, HasSubstr("value=\"" + std::to_string(kDemoObceWithoutRecord) + "\""));
  });
  OnPage([&](desk::WebBrowser&, const std::string& page) {
    EXPECT_THAT(page, HasSubstr("PODROBNÝ VÝPIS"));
    EXPECT_THAT(page, HasSubstr("Nová obec z mapy"));
  });
  ClosePage();
  EXPECT_TRUE(RunViewerCommand(*app, *view));
  EXPECT_THAT(Column(db, "select [Název] from Objekty where ECO=" +
                             std::to_string(kDemoObceWithoutRecord)),
              ElementsAre("Nová obec z mapy"));
  EXPECT_TRUE(desk.ScriptDone());
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(MapDisplayTest, StartOnAPickedSectionOfAnInventoryWithoutEco) {
  const auto db = Inventory("EvdDopZn");
  PickObject("EvdDopZn", 5003);
  OnPage([&](desk::WebBrowser&, const std::string& page) {
    EXPECT_THAT(page, HasSubstr("PODROBNÝ VÝPIS"));
    EXPECT_THAT(page, HasSubstr("Školní"));
  });
  ClosePage();
  EXPECT_TRUE(RunViewerCommand(*app, *view));

  // A section without a record: the user chooses the object it belongs to.
  PickObject("EvdDopZn", kDemoSignWithoutRecord);
  desk.PressEnter();  // "Objekt nenalezen. Vyberte záznam, …"
  OnPage([&](desk::WebBrowser& b, const std::string& page) {
    EXPECT_THAT(page, HasSubstr("SEZNAM"));
    b.ClickLink("record;2");
  });
  Save({}, [](const std::string& page) {
    EXPECT_THAT(page, HasSubstr("value=\"" + std::to_string(kDemoSignWithoutRecord) + "\""));
  });
  OnPage([&](desk::WebBrowser&, const std::string& page) {
    EXPECT_THAT(page, HasSubstr("Školní"));
  });
  ClosePage();
  EXPECT_TRUE(RunViewerCommand(*app, *view));
  EXPECT_THAT(Column(db, "select OBJ_ID from Useky where ECO=" +
                             std::to_string(kDemoSignWithoutRecord)),
              ElementsAre("2"));
  EXPECT_TRUE(desk.ScriptDone());
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_THAT(MessageTexts(), ElementsAre(std::string(kObjectNotFoundPick) + "."));
}

}  // namespace
}  // namespace evidor::refhost
