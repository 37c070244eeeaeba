// The settings command with a scripted host and desk: the dialog's layout, the two
// options stored however it is closed, the column choices written into the catalogue,
// and where the inventory is looked for.
#include "settings/evidor_set_dlg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "db/aliases.h"
#include "db/link_table.h"
#include "db/schema.h"
#include "db/sql_build.h"
#include "host/fake_host.h"
#include "platform/data/catalog.h"
#include "platform/data/data.h"
#include "platform/data/jet_types.h"
#include "platform/desk/scripted_desk.h"
#include "util/desk_test_support.h"

namespace evidor {
namespace {

using fake_host::FakeAlias;
using fake_host::FakeDoc;
using fake_host::FakeLayer;
using fake_host::FakeObj;
using fake_host::FakeView;

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using Items = std::vector<desk::CheckListBox::Item>;

// ---- the host --------------------------------------------------------------------

class FakeViews : public HostObject<IMapViews> {
 public:
  // A single view whose active map and current object each test sets directly.
  Ref<IMapView> ActiveView() override { return view; }
  Ref<FakeView> view = MakeHostObject<FakeView>();
};

// "Mapy:" stands for the map tree.
class FakeAliases : public HostObject<IAliases> {
 public:
  // An empty evidor directory stands for a host without the "Evidor" alias.
  Ref<IAlias> Find(const std::string& name) override {
    return name == "Evidor" && !evidor.empty() ? MakeHostObject<FakeAlias>(evidor)
                                               : Ref<IAlias>();
  }
  // Records every path asked for so tests can check whether the tree was used. substr(5) drops the
  // five characters of "Mapy:", so "Mapy:/okres/Obce.mdb" becomes tree + "/okres/Obce.mdb"; other
  // paths pass through unchanged.
  std::string ResolvePath(const std::string& path) override {
    resolved.push_back(path);
    return path.rfind("Mapy:", 0) == 0 ? tree + path.substr(5) : path;
  }
  std::string evidor;
  std::string tree;
  std::vector<std::string> resolved;
};

class FakeSettings : public HostObject<ISettings> {
 public:
  // An unset name returns the caller's default, which is how "nothing stored yet" is simulated.
  HostValue GetValue(const std::string& name, const HostValue& def) override {
    auto it = values.find(name);
    return it == values.end() ? def : it->second;
  }
  // Keeps every write in call order as "name=1" or "name=0", so tests check both the order and the
  // Boolean meaning of what was stored.
  void SetValue(const std::string& name, const HostValue& v) override {
    values[name] = v;
    stored.push_back(name + "=" + (HostValueAsBool(v) ? "1" : "0"));
  }
  std::map<std::string, HostValue> values;
  std::vector<std::string> stored;
};

class FakeFileDialog : public HostObject<IOpenFileDialog> {
 public:
  explicit FakeFileDialog(std::string chosen) : chosen_(std::move(chosen)) {}
  // An empty chosen name makes the dialog report a cancel.
  bool Execute() override { return !chosen_.empty(); }
  std::string FileName() override { return chosen_; }
  void SetTitle(const std::string&) override {}
  void SetFilter(const std::string&) override {}
  void SetOptions(std::int32_t) override {}
  void SetOwner(HostWindowHandle) override {}

 private:
  std::string chosen_;
};

class FakeApp : public HostObject<IApp, IHostClasses> {
 public:
  Ref<IAliases> Aliases() override { return aliases; }
  Ref<ISettings> Settings() override { return settings; }
  Ref<IMapViews> MapViews() override { return views; }
  void Refresh() override {}
  Ref<IObjectsCollection> CreateObjectsCollection() override { return {}; }
  // Each call gets a dialog that returns chosen_file, which the linking test fills with
  // "table;Access;path".
  Ref<IOpenFileDialog> CreateOpenFileDialog() override {
    return MakeHostObject<FakeFileDialog>(chosen_file);
  }
  Ref<FakeAliases> aliases = MakeHostObject<FakeAliases>();
  Ref<FakeSettings> settings = MakeHostObject<FakeSettings>();
  Ref<FakeViews> views = MakeHostObject<FakeViews>();
  std::string chosen_file;
};

// ---- fixture ---------------------------------------------------------------------

// Columns of the object table; POZN (position 2) is a memo.
const std::vector<std::string> kObjectColumns = {"ID", "NAZEV", "POZN", "POCET", "DRUH"};

// Each test gets its own root named after the process id and test name, cleared first so that
// files left by a failed run do not leak in. The registry directory and both alias targets live
// under it.
class SettingsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = (fs::temp_directory_path() /
             ("evidor_setdlg_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                .string();
    fs::remove_all(root_);
    fs::create_directories(root_ + "/evidor");
    fs::create_directories(root_ + "/mapy/okres");
    ::setenv("EVIDOR_REGISTRY_DIR", root_.c_str(), 1);
    app_->aliases->evidor = root_ + "/evidor";  // no trailing "/": the dialog adds it
    app_->aliases->tree = root_ + "/mapy";
    // This default map's base name is "Obce", so the alias-directory inventory is
    // root/evidor/Obce.mdb, the path EvidorInventory returns.
    app_->views->view->active = MakeHostObject<FakeDoc>("/maps/Obce.2019.map");
  }
  void TearDown() override {
    ::unsetenv("EVIDOR_REGISTRY_DIR");
    fs::remove_all(root_);
  }

  // An inventory with the object table's catalogue row; `withRow` false leaves the
  // catalogue empty.
  static void MakeInventory(const std::string& path, const std::string& showItems,
                            const std::string& sortItems, bool withRow = true) {
    data::Connection::CreateDatabase(path);
    data::Connection c;
    c.OpenFile(path);
    // The catalogue gets the columns the dialog reads; ShowItems and SortItems hold the
    // field-index texts under test.
    data::CreateTable(c, "_Tables",
                      {{"Title", "TEXT(100)"},
                       {"Name", "TEXT(100)"},
                       {"Table", "TEXT(100)"},
                       {"ShowItems", "TEXT(100)"},
                       {"SortItems", "TEXT(100)"},
                       {"FileItems", "TEXT(100)"},
                       {"Ciselniky", "MEMO"},
                       {"Parametry", "MEMO"},
                       {"Odkazy", "MEMO"}});
    // The object table's columns in the order of kObjectColumns, with POZN a memo so the sort list
    // skips it.
    data::CreateTable(c, "Objekty",
                      {{"ID", "COUNTER"},
                       {"NAZEV", "TEXT(50)"},
                       {"POZN", "MEMO"},
                       {"POCET", "LONG"},
                       {"DRUH", "LONG"}});
    c.Execute("insert into [Objekty] ([NAZEV],[POCET],[DRUH]) values ('Lipová',5,1)");
    if (withRow) {
      // Name and Table are both "Objekty", the row the dialog's filter must find; the two index
      // texts are inserted exactly as given.
      c.Execute("insert into [_Tables] ([Title],[Name],[Table],[ShowItems],[SortItems]) "
                "values ('Majetek','Objekty','Objekty','" + showItems + "','" + sortItems +
                "')");
    }
  }

  std::string EvidorInventory() const { return root_ + "/evidor/Obce.mdb"; }

  // The object table's row read afresh, as the list reads it.
  static TCatalogueRow ObjectRow(const std::string& path) {
    // A separate connection, so the check sees only what the dialog actually posted.
    data::Connection c;
    c.OpenFile(path);
    data::Dataset d(&c);
    d.SetCommandText(kCatalogueSelect);
    d.SetFilter(TableRowFilter(kObjectTable));
    d.SetFiltered(true);
    d.Open();
    EXPECT_FALSE(d.IsEmpty());
    return ReadCatalogueRow(d);
  }

  // Names of the object list's columns the list shows with this catalogue row.
  static std::vector<std::string> ListedColumns(const std::string& path) {
    const TFieldIndexSet set = ParseIndexSet(ObjectRow(path).ShowItems);
    data::Connection c;
    c.OpenFile(path);
    data::Dataset d(&c);
    d.SetCommandText(ObjectListSelect(""));
    d.Open();
    std::vector<std::string> names;
    for (int p = 0; p < d.FieldCount() && p < 256; ++p)
      if (set.test(static_cast<std::size_t>(p))) names.push_back(d.Fields(p).FieldName());
    return names;
  }

  bool Run() { return ExecuteSettingsCommand(app_.get(), 7); }

  // The nth showing of a form; forms are recorded as they open, outer ones first.
  static const desk::ShownForm* ShownIn(const desk::ScriptedDesk& desk,
                                        const std::string& name, int nth = 0) {
    // nth counts down over matching forms only, so nth 1 is the second showing of that name.
    for (const auto& s : desk.shown())
      if (s.at_show.name == name && nth-- == 0) return &s;
    return nullptr;
  }
  const desk::ShownForm* Shown(const std::string& name, int nth = 0) const {
    return ShownIn(desk_, name, nth);
  }
  // The field dialog's list as it opened the nth time.
  static Items Listed(const desk::ScriptedDesk& desk, int nth = 0) {
    const desk::ShownForm* s = ShownIn(desk, "FieldsDialog", nth);
    if (s == nullptr) {
      ADD_FAILURE() << "field dialog not shown";
      return {};
    }
    return s->at_show.Find("FieldListBox")->items;
  }

  std::string root_;
  Ref<FakeApp> app_ = MakeHostObject<FakeApp>();
  testing::CheckedDesk desk_;
  desk::ScopedDesk scoped_{desk_};
};

// ---- the dialog ------------------------------------------------------------------

TEST_F(SettingsDialogTest, LayoutCaptionsAndTabOrder) {
  std::vector<std::string> tabOrder;
  desk::Position position = desk::Position::Designed;
  // Runs as the form is shown; stable_sort keeps creation order among controls with equal
  // tab_order.
  desk_.Do([&](desk::Form& f) {
    std::vector<const desk::Control*> cs;
    for (const auto& c : f.controls()) cs.push_back(c.get());
    std::stable_sort(cs.begin(), cs.end(), [](const desk::Control* a, const desk::Control* b) {
      return a->tab_order < b->tab_order;
    });
    for (const desk::Control* c : cs) tabOrder.push_back(c->name());
    position = f.position;
  });
  desk_.PressEscape("EvidorDlg");
  EXPECT_TRUE(Run());
  const desk::ShownForm* s = Shown("EvidorDlg");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->at_show.class_name, "TEvidorDlg");
  // The map "/maps/Obce.2019.map" contributes only "Obce".
  EXPECT_EQ(s->at_show.caption, "Evidor Obce");
  EXPECT_EQ(s->at_show.border_style, desk::BorderStyle::Dialog);
  EXPECT_EQ(s->at_show.client, (desk::Size{371, 71}));
  EXPECT_EQ(s->at_show.font, (desk::Font{"Tahoma", 8}));
  EXPECT_EQ(position, desk::Position::ScreenCenter);
  EXPECT_THAT(tabOrder,
              ElementsAre("SortCB", "TreeCB", "BtnVisible", "BtnSort", "AddBtn", "BtnClose"));

  struct Expected {
    const char* name;
    desk::ControlKind kind;
    const char* caption;
    int left, top, width, height;
  };
  const Expected table[] = {
      {"SortCB", desk::ControlKind::CheckBox, "&Třídit dopravní značky podle názvu", 8, 8,
       193, 17},
      {"TreeCB", desk::ControlKind::CheckBox, "Stromová struktura", 232, 8, 126, 17},
      {"BtnVisible", desk::ControlKind::Button, "Položky...", 8, 31, 75, 25},
      {"BtnSort", desk::ControlKind::Button, "Třídit podle...", 89, 31, 75, 25},
      {"AddBtn", desk::ControlKind::Button, "Propojit tabulku...", 170, 31, 107, 25},
      {"BtnClose", desk::ControlKind::Button, "Zavřít", 283, 31, 75, 25},
  };
  for (const Expected& e : table) {
    SCOPED_TRACE(e.name);
    const desk::ControlSnapshot* c = s->at_show.Find(e.name);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, e.kind);
    EXPECT_EQ(c->caption, e.caption);
    // Rect holds right and bottom edges, so width and height are added to left and top.
    EXPECT_EQ(c->bounds, (desk::Rect{e.left, e.top, e.left + e.width, e.top + e.height}));
    const bool close = std::string(e.name) == "BtnClose";
    EXPECT_EQ(c->is_default, close);
    EXPECT_EQ(c->is_cancel, close);
    EXPECT_EQ(c->modal_result, close ? desk::mrOk : desk::mrNone);
  }
  EXPECT_EQ(s->result, desk::mrOk);  // Esc presses "Zavřít"
}

TEST_F(SettingsDialogTest, CaptionNamesTheMapOfTheCurrentObject) {
  // The current object's layer document outranks the active map, and its name "Silnice.v2.gpr" is
  // shortened to "Silnice".
  app_->views->view->active = MakeHostObject<FakeDoc>("/maps/Jina.map");
  app_->views->view->current = MakeHostObject<FakeObj>(
      1, MakeHostObject<FakeLayer>(MakeHostObject<FakeDoc>("Mapy:/okres/Silnice.v2.gpr")));
  desk_.CloseWindow();
  Run();
  EXPECT_EQ(Shown("EvidorDlg")->at_show.caption, "Evidor Silnice");
}

// ---- the two options -------------------------------------------------------------

TEST_F(SettingsDialogTest, OptionsShownAndStoredHoweverTheDialogIsClosed) {
  enum class Close { Button, Enter, Escape, CloseBox };
  struct Case {
    const char* what;
    std::map<std::string, HostValue> before;
    bool clickSort, clickTree;
    Close close;
    bool shownSort, shownTree;  // the marks as the dialog opens
    std::vector<std::string> stored;
  };
  const Case cases[] = {
      {"nothing stored yet, Zavřít", {}, false, false, Close::Button, false, false,
       {"Evd.ZnackySort=0", "Evd.TreeType=0"}},
      {"both set, Enter", {{"Evd.ZnackySort", true}, {"Evd.TreeType", true}}, false, false,
       Close::Enter, true, true, {"Evd.ZnackySort=1", "Evd.TreeType=1"}},
      {"numbers and texts taken as Boolean, Esc after clicks",
       {{"Evd.ZnackySort", std::int32_t{-1}}, {"Evd.TreeType", std::string("False")}}, true,
       true, Close::Escape, true, false, {"Evd.ZnackySort=0", "Evd.TreeType=1"}},
      {"close box after one click", {{"Evd.ZnackySort", std::string("0")}}, true, false,
       Close::CloseBox, false, false, {"Evd.ZnackySort=1", "Evd.TreeType=0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::CheckedDesk desk;
    desk::ScopedDesk scoped{desk};
    app_->settings->values = c.before;
    app_->settings->stored.clear();
    if (c.clickSort) desk.ClickCheckBox("SortCB");
    if (c.clickTree) desk.ClickCheckBox("TreeCB");
    switch (c.close) {
      case Close::Button: desk.ClickButton("BtnClose"); break;
      case Close::Enter: desk.PressEnter(); break;
      case Close::Escape: desk.PressEscape(); break;
      case Close::CloseBox: desk.CloseWindow(); break;
    }
    EXPECT_TRUE(Run());
    ASSERT_EQ(desk.shown().size(), 1u);
    EXPECT_EQ(desk.shown()[0].at_show.Find("SortCB")->checked, c.shownSort);
    EXPECT_EQ(desk.shown()[0].at_show.Find("TreeCB")->checked, c.shownTree);
    EXPECT_EQ(app_->settings->stored, c.stored);
    // A value first read as text is stored back as a Boolean.
    EXPECT_TRUE(std::holds_alternative<bool>(app_->settings->values["Evd.TreeType"]));
  }
}

// ---- the column choices ----------------------------------------------------------

TEST_F(SettingsDialogTest, ColumnChoiceWrittenIntoTheCatalogueRow) {
  struct Case {
    const char* what;
    const char* button;
    std::string show, sort;  // the row before
    std::vector<int> clicks;  // item checks clicked in the field dialog
    bool selectAll;
    const char* close;        // button of the field dialog, "" for the close box
    Items listed;             // the field dialog as it opens
    std::string showAfter, sortAfter;
  };
  // Case one: the row "1,3" marks NAZEV and POCET, clicks mark ID and POZN, and 0,1,2,3 becomes
  // "0..3". In the sort cases POZN is not listed, so list index 2 is POCET and a stored memo
  // position 2 disappears on writing.
  const Case cases[] = {
      {"visible columns, two more marked", "BtnVisible", "1,3", "", {0, 2}, false, "OKBtn",
       Items{{"ID", false}, {"NAZEV", true}, {"POZN", false}, {"POCET", true},
             {"DRUH", false}},
       "0..3", ""},
      {"visible columns, one unmarked", "BtnVisible", "0..4", "1", {1}, false, "OKBtn",
       Items{{"ID", true}, {"NAZEV", true}, {"POZN", true}, {"POCET", true}, {"DRUH", true}},
       "0,2..4", "1"},
      {"sort columns skip the memo, no range across it", "BtnSort", "1", "", {}, true,
       "OKBtn", Items{{"ID", false}, {"NAZEV", false}, {"POCET", false}, {"DRUH", false}},
       "1", "0,1,3,4"},
      {"sort columns with a stored memo position", "BtnSort", "", "1..3", {0}, false,
       "OKBtn", Items{{"ID", false}, {"NAZEV", true}, {"POCET", true}, {"DRUH", false}},
       "", "0,1,3"},
      {"Storno changes nothing", "BtnVisible", "1,3", "4", {0, 1}, false, "CancelBtn",
       Items{{"ID", false}, {"NAZEV", true}, {"POZN", false}, {"POCET", true},
             {"DRUH", false}},
       "1,3", "4"},
      {"close box changes nothing", "BtnSort", "1,3", "4", {0}, false, "",
       Items{{"ID", false}, {"NAZEV", false}, {"POCET", false}, {"DRUH", true}}, "1,3", "4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a new inventory so that earlier writes cannot affect it.
    fs::remove(EvidorInventory());
    MakeInventory(EvidorInventory(), c.show, c.sort);
    testing::CheckedDesk desk;
    desk::ScopedDesk scoped{desk};
    desk.ClickButton(c.button, "EvidorDlg");
    // The order is the field order: dragging does nothing here.
    desk.DragItem("FieldListBox", 0, 2, "FieldsDialog");
    for (int i : c.clicks) desk.ClickItemCheck("FieldListBox", i, "FieldsDialog");
    if (c.selectAll) desk.ClickButton("SelectAllBtn", "FieldsDialog");
    // An empty button name closes the field dialog through its close box.
    if (*c.close != '\0') {
      desk.ClickButton(c.close, "FieldsDialog");
    } else {
      desk.CloseWindow("FieldsDialog");
    }
    desk.PressEscape("EvidorDlg");
    EXPECT_TRUE(Run());
    // Exactly the settings dialog and one field dialog; an error message would add a third form.
    ASSERT_EQ(desk.shown().size(), 2u);
    EXPECT_EQ(Listed(desk), c.listed);
    // Every scripted step was consumed, so no click was left waiting on a form that never opened.
    EXPECT_TRUE(desk.ScriptDone());
    const TCatalogueRow row = ObjectRow(EvidorInventory());
    EXPECT_EQ(row.ShowItems, c.showAfter);
    EXPECT_EQ(row.SortItems, c.sortAfter);
  }
}

TEST_F(SettingsDialogTest, ChosenColumnsAreWhatTheListShowsAndWhatTheNextPressReads) {
  MakeInventory(EvidorInventory(), "1", "");
  // First press: the row "1" plus clicks on 3 and 4 stores "1,3,4". The second press starts from
  // that and unmarks 1, leaving "3,4". The sort press is cancelled and writes nothing.
  desk_.ClickButton("BtnVisible", "EvidorDlg")
      .ClickItemCheck("FieldListBox", 3, "FieldsDialog")
      .ClickItemCheck("FieldListBox", 4, "FieldsDialog")
      .ClickButton("OKBtn", "FieldsDialog");
  // The same dialog presses again: the database is opened afresh and the row reread.
  desk_.ClickButton("BtnVisible", "EvidorDlg")
      .ClickItemCheck("FieldListBox", 1, "FieldsDialog")
      .ClickButton("OKBtn", "FieldsDialog");
  desk_.ClickButton("BtnSort", "EvidorDlg").ClickButton("CancelBtn", "FieldsDialog");
  desk_.ClickButton("BtnClose", "EvidorDlg");
  Run();
  EXPECT_EQ(Listed(desk_, 1),
            (Items{{"ID", false}, {"NAZEV", true}, {"POZN", false}, {"POCET", true},
                   {"DRUH", true}}));
  // The field dialog stands centred over the settings dialog.
  const desk::Rect outer = Shown("EvidorDlg")->at_show.bounds;
  const desk::Rect inner = Shown("FieldsDialog")->at_show.bounds;
  // Centres are compared through edge sums, with one pixel of tolerance for odd sizes.
  EXPECT_NEAR(inner.left + inner.right, outer.left + outer.right, 1);
  EXPECT_NEAR(inner.top + inner.bottom, outer.top + outer.bottom, 1);
  EXPECT_EQ(ObjectRow(EvidorInventory()).ShowItems, "3,4");
  EXPECT_THAT(ListedColumns(EvidorInventory()), ElementsAre("POCET", "DRUH"));

  // The next run of the command reads what the last one stored.
  testing::CheckedDesk desk;
  desk::ScopedDesk scoped{desk};
  // A new desk and a new command run, so the marks can only come from the stored row.
  desk.ClickButton("BtnVisible", "EvidorDlg").CloseWindow("FieldsDialog").CloseWindow();
  Run();
  EXPECT_EQ(Listed(desk),
            (Items{{"ID", false}, {"NAZEV", false}, {"POZN", false}, {"POCET", true},
                   {"DRUH", true}}));
}

TEST_F(SettingsDialogTest, PositionsAbove255ListedUnmarkedAndWrittenWhenMarked) {
  // The stored text covers 0..300, but only positions 0..255 fit the set.
  MakeInventory(EvidorInventory(), "0..300", "");
  {
    // The object table with 258 columns.
    data::Connection c;
    c.OpenFile(EvidorInventory());
    c.Execute("drop table [Objekty]");
    // An ID column plus C1..C257 gives 258 fields, two past the set's last position.
    std::vector<data::JetColumn> columns = {{"ID", "COUNTER"}};
    for (int i = 1; i <= 257; ++i) columns.push_back({"C" + std::to_string(i), "LONG"});
    data::CreateTable(c, "Objekty", columns);
  }
  desk_.ClickButton("BtnVisible", "EvidorDlg")
      .ClickItemCheck("FieldListBox", 257, "FieldsDialog")
      .ClickButton("OKBtn", "FieldsDialog")
      .PressEscape("EvidorDlg");
  Run();
  const Items listed = Listed(desk_);
  ASSERT_EQ(listed.size(), 258u);
  EXPECT_TRUE(listed[255].checked);
  EXPECT_FALSE(listed[256].checked);
  EXPECT_FALSE(listed[257].checked);
  // 256 stays unmarked and closes the run at 255, and the clicked 257 follows after a comma:
  // "0..255,257".
  EXPECT_EQ(ObjectRow(EvidorInventory()).ShowItems, "0..255,257");
}

TEST_F(SettingsDialogTest, ChoiceWithoutACatalogueRowIsRefusedWithAMessage) {
  MakeInventory(EvidorInventory(), "", "", false);
  std::vector<std::string> errors;
  // The refusal reaches the desk's exception handler instead of ending the command, so the options
  // are still stored afterwards.
  desk_.application().on_exception = [&errors](const std::exception& e) {
    errors.push_back(e.what());
  };
  desk_.ClickButton("BtnVisible", "EvidorDlg")
      .ClickItemCheck("FieldListBox", 1, "FieldsDialog")
      .ClickButton("OKBtn", "FieldsDialog")
      .ClickCheckBox("TreeCB", "EvidorDlg")
      .PressEscape("EvidorDlg");
  EXPECT_TRUE(Run());
  EXPECT_EQ(Listed(desk_).size(), kObjectColumns.size());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0], ::testing::HasSubstr("nemá řádek tabulky Objekty"));
  EXPECT_THAT(app_->settings->stored, ElementsAre("Evd.ZnackySort=0", "Evd.TreeType=1"));
  data::Connection c;
  c.OpenFile(EvidorInventory());
  data::Dataset d(&c);
  d.SetCommandText(kCatalogueSelect);
  d.Open();
  // The catalogue stays without rows: the refusal wrote nothing.
  EXPECT_TRUE(d.IsEmpty());
}

// ---- where the inventory is ------------------------------------------------------

TEST_F(SettingsDialogTest, InventoryLocatedByTheTreeSetting) {
  struct Case {
    const char* what;
    bool tree;
    std::string map;           // the active map
    std::string layerMap;      // the current object's map, "" for none
    std::string inventory;     // under the test's root
    std::vector<std::string> resolved;
  };
  // Without the tree option no path is resolved and the name loses everything from its first dot.
  // With it, only a final extension is swapped for ".mdb", and the current object's map decides
  // over the active one.
  const Case cases[] = {
      {"alias directory, base name cut at the first dot", false, "Mapy:/okres/Obce.2019.map",
       "", "/evidor/Obce.mdb", {}},
      {"tree, last extension replaced", true, "Mapy:/okres/Obce.2019.map", "",
       "/mapy/okres/Obce.2019.mdb", {"Mapy:/okres/Obce.2019.mdb"}},
      {"tree, the current object's map wins", true, "Mapy:/Jina.map", "Mapy:/okres/Silnice.gpr",
       "/mapy/okres/Silnice.mdb", {"Mapy:/okres/Silnice.mdb"}},
      {"tree, a dot in a directory only", true, "Mapy:/okres.v2/Obce", "",
       "/mapy/okres.v2/Obce.mdb", {"Mapy:/okres.v2/Obce.mdb"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string inventory = root_ + c.inventory;
    fs::create_directories(fs::path(inventory).parent_path());
    // Every case stores "1", and the script clicks item 0, so the expected result "0,1" shows
    // which file received the write.
    MakeInventory(inventory, "1", "");
    app_->settings->values = {{"Evd.TreeType", c.tree}};
    app_->aliases->resolved.clear();
    app_->views->view->active = MakeHostObject<FakeDoc>(c.map);
    app_->views->view->current =
        c.layerMap.empty() ? Ref<Obj>()
                           : Ref<Obj>(MakeHostObject<FakeObj>(1, MakeHostObject<FakeLayer>(
                                 MakeHostObject<FakeDoc>(c.layerMap))));
    testing::CheckedDesk desk;
    desk::ScopedDesk scoped{desk};
    desk.ClickButton("BtnVisible", "EvidorDlg")
        .ClickItemCheck("FieldListBox", 0, "FieldsDialog")
        .ClickButton("OKBtn", "FieldsDialog")
        .PressEscape("EvidorDlg");
    Run();
    EXPECT_TRUE(desk.ScriptDone());
    EXPECT_EQ(app_->aliases->resolved, c.resolved);
    EXPECT_EQ(ObjectRow(inventory).ShowItems, "0,1");
    // Removing the file stops a later case from finding this inventory instead of its own.
    fs::remove(inventory);
  }
}

TEST_F(SettingsDialogTest, LinkingGoesIntoTheInventoryFoundThroughTheTree) {
  const std::string inventory = root_ + "/mapy/okres/Obce.mdb";
  MakeInventory(inventory, "", "");
  const std::string other = root_ + "/Jine.mdb";
  data::Connection::CreateDatabase(other);
  {
    data::Connection c;
    c.OpenFile(other);
    c.Execute("create table Lampy (ID COUNTER, CISLO TEXT(10))");
  }
  app_->settings->values = {{"Evd.TreeType", true}};
  app_->views->view->active = MakeHostObject<FakeDoc>("Mapy:/okres/Obce.map");
  // The fake file dialog returns this text as the chosen file, naming the table, the database type
  // and its file.
  app_->chosen_file = "Lampy;Access;" + other;
  desk_.ClickButton("AddBtn", "EvidorDlg").PressEscape("EvidorDlg");
  Run();
  data::Catalog cat;
  cat.SetActiveConnection(GetConnectionString("Access;" + inventory));
  std::vector<std::string> tables;
  ListCatalogTables(cat, tables);
  EXPECT_THAT(tables, ::testing::Contains("Lampy"));
  // The alias-directory inventory was never looked for, so no file was created there.
  EXPECT_FALSE(fs::exists(root_ + "/evidor/Obce.mdb"));
}

// ---- failures --------------------------------------------------------------------

TEST_F(SettingsDialogTest, MissingAliasOrInventoryIsReportedAndOptionsStillStored) {
  struct Case {
    const char* what;
    bool alias;
    const char* content;  // of the inventory file, none when null
    std::string message;
  };
  const Case cases[] = {
      {"no alias", false, nullptr, "Nenalezen alias \"Evidor\"."},
      {"no inventory", true, nullptr, "Nelze otevřít soubor "},
      {"no database in the file", true, "není databáze", "Nelze otevřít soubor "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(EvidorInventory());
    if (c.content != nullptr) std::ofstream(EvidorInventory()) << c.content;
    app_->aliases->evidor = c.alias ? root_ + "/evidor" : "";
    app_->settings->values.clear();
    app_->settings->stored.clear();
    testing::CheckedDesk desk;
    desk::ScopedDesk scoped{desk};
    // The SortCB click comes before the failing press, so its stored 1 shows that the options
    // survive the error. Enter dismisses the message form.
    desk.ClickCheckBox("SortCB")
        .ClickButton("BtnSort", "EvidorDlg")
        .PressEnter("MessageForm")
        .PressEscape("EvidorDlg");
    EXPECT_TRUE(Run());
    ASSERT_EQ(desk.shown().size(), 2u);
    const desk::ShownForm* message = ShownIn(desk, "MessageForm");
    ASSERT_NE(message, nullptr);
    const std::string text = message->at_show.Find("Message")->caption;
    EXPECT_EQ(text.substr(0, c.message.size()), c.message);
    if (c.alias) {
      // The message text ends with a period that kSetCannotOpenFile does not contain.
      EXPECT_EQ(text, "Nelze otevřít soubor " + EvidorInventory() + ".");
    }
    EXPECT_THAT(app_->settings->stored, ElementsAre("Evd.ZnackySort=1", "Evd.TreeType=0"));
    // A failed open creates no inventory file.
    if (c.content == nullptr) {
      EXPECT_FALSE(fs::exists(EvidorInventory()));
    } else {
      std::ifstream in(EvidorInventory());
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.content);
    }
  }
}

}  // namespace
}  // namespace evidor
