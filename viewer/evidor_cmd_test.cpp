// The viewer command with a scripted host: which inventory it opens, the map-pick
// start, and the chain from one inventory to the next.
#include "viewer/evidor_cmd.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "host/fake_host.h"
#include "viewer/viewer_test_support.h"

namespace evidor {
namespace {

using fake_host::FakeAlias;
using fake_host::FakeDoc;
using fake_host::FakeLayer;
using fake_host::FakeObj;
using fake_host::FakeView;

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Answers only "Evidor", and only while evidor is set. ResolvePath records each path it is asked
// for and always answers tree_dir, so a test can check which directory the command asked about.
class FakeAliases : public HostObject<IAliases> {
 public:
  Ref<IAlias> Find(const std::string& name) override {
    return name == "Evidor" && !evidor.empty() ? MakeHostObject<FakeAlias>(evidor)
                                               : Ref<IAlias>();
  }
  std::string ResolvePath(const std::string& path) override {
    resolved.push_back(path);
    return tree_dir;
  }
  std::string evidor;
  std::string tree_dir;
  std::vector<std::string> resolved;
};

// Returns def for any name not set in values, such as the command's false default for
// "Evd.TreeType".
class FakeSettings : public HostObject<ISettings> {
 public:
  HostValue GetValue(const std::string& name, const HostValue& def) override {
    auto it = values.find(name);
    return it == values.end() ? def : it->second;
  }
  void SetValue(const std::string& name, const HostValue& v) override { values[name] = v; }
  std::map<std::string, HostValue> values;
};

// MapViews gives nothing; the command under test reads only aliases and settings.
class FakeApp : public HostObject<IApp> {
 public:
  Ref<IAliases> Aliases() override { return aliases; }
  Ref<ISettings> Settings() override { return settings; }
  Ref<IMapViews> MapViews() override { return nullptr; }
  void Refresh() override {}
  Ref<FakeAliases> aliases = MakeHostObject<FakeAliases>();
  Ref<FakeSettings> settings = MakeHostObject<FakeSettings>();
};

// Each test starts with the alias pointing at the test's root and an active map whose base name
// leads to Obce.mdb.
class ViewerCommandTest : public testing::ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    app_->aliases->evidor = root_;
    view_->active = MakeHostObject<FakeDoc>("/maps/Obce.x.map");
  }
  Ref<FakeApp> app_ = MakeHostObject<FakeApp>();
  Ref<FakeView> view_ = MakeHostObject<FakeView>();
};

TEST_F(ViewerCommandTest, OpensTheMapsInventoryAndFollowsADatabaseLink) {
  BuildObce();
  Release();
  BuildPlain();
  Release();
  // The first page's link names the Plain inventory with a condition, so RunViewerCommand loops
  // back to open it and a second page follows.
  Click("evd;Plain;DRUH=1,POCET=5", [](const std::string& page) {
    EXPECT_THAT(page, HasSubstr("Lipová"));
    EXPECT_THAT(page, HasSubstr("Na Výsluní"));
  });
  OnPage([](desk::Form& f, const std::string& page) {
    EXPECT_THAT(page, HasSubstr("SEZNAM MAJETEK"));
    EXPECT_THAT(page, HasSubstr("Dubová"));
    EXPECT_THAT(page, Not(HasSubstr("Lipnice")));  // DRUH=1; the condition ends at ","
    f.CloseBox();
  });
  EXPECT_TRUE(RunViewerCommand(*app_, *view_));
  // The alias directory gets a trailing slash from AddBackslash.
  EXPECT_EQ(EvidorDataDir, root_ + "/");
  EXPECT_EQ(PagesShown(), 2);
  EXPECT_TRUE(fdesk_.ScriptDone());
}

TEST_F(ViewerCommandTest, StartsOnTheCurrentObjectOfItsOwnLayer) {
  BuildObce();
  Release();
  // The active map names another file, so finding Obce proves the command used the current
  // object's layer document first.
  view_->active = MakeHostObject<FakeDoc>("/maps/Jina.map");
  Ref<IMapLayer> layer = MakeHostObject<FakeLayer>(MakeHostObject<FakeDoc>("/maps/Obce.gpr"));
  view_->current = MakeHostObject<FakeObj>(102, layer);
  OnPage([](desk::Form& f, const std::string& page) {
    EXPECT_THAT(page, HasSubstr("PODROBNÝ VÝPIS"));
    EXPECT_THAT(page, HasSubstr("Na Výsluní"));
    f.CloseBox();
  });
  EXPECT_TRUE(RunViewerCommand(*app_, *view_));
  view_->current = nullptr;
}

TEST_F(ViewerCommandTest, TreeSettingTakesTheInventoryFromBesideTheMap) {
  BuildObce();
  Release();
  // The alias directory does not exist, so Obce.mdb can only be found in the resolved directory
  // beside the map.
  app_->aliases->evidor = "/nonexistent/evidor";
  app_->aliases->tree_dir = root_;
  app_->settings->values["Evd.TreeType"] = true;
  view_->active = MakeHostObject<FakeDoc>("Mapy:/okres/Obce.map");
  ClosePage();
  EXPECT_TRUE(RunViewerCommand(*app_, *view_));
  // DirectoryPart keeps the host's prefix and the trailing slash.
  EXPECT_THAT(app_->aliases->resolved, ElementsAre("Mapy:/okres/"));
  EXPECT_EQ(PagesShown(), 1);
}

TEST_F(ViewerCommandTest, MissingAliasOrInventoryIsReported) {
  // An empty evidor makes Find return null; each message box needs an Enter to close.
  app_->aliases->evidor.clear();
  fdesk_.PressEnter();
  EXPECT_TRUE(RunViewerCommand(*app_, *view_));
  app_->aliases->evidor = root_;
  fdesk_.PressEnter();
  EXPECT_TRUE(RunViewerCommand(*app_, *view_));
  // The second run finds the alias but no Obce.mdb under root_, since this test builds no
  // inventory.
  EXPECT_THAT(MessageTexts(), ElementsAre("Nenalezen alias \"Evidor\".",
                                          "Nelze otevřít soubor " + root_ + "/Obce.mdb."));
}

TEST_F(ViewerCommandTest, NoMapOpenIsReportedAndOpensNothing) {
  // With no current object and no active map, the file name stays empty.
  view_->active = nullptr;
  fdesk_.PressEnter();
  EXPECT_TRUE(RunViewerCommand(*app_, *view_));
  EXPECT_THAT(MessageTexts(),
              ElementsAre("Není otevřena žádná mapa. Otevřete mapu a evidenci spusťte znovu."));
}

}  // namespace
}  // namespace evidor
