// A test host: loads Evidor.so with dlopen, as the host application does, and drives
// every export through the loader. The scripted desk lives in the shared platform
// library, so what the module shows is recorded here.
#include <dlfcn.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/host.h"
#include "platform/desk/scripted_desk.h"
#include "platform/error.h"
#include "plugin/plugin_api.h"
#include "plugin/menu_record_test_support.h"

namespace evidor {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using evidor::testing::ExpectedRecord;
using evidor::testing::FirstDifference;

// The build's library; the environment may point at another build of it.
std::string LibraryPath() {
  // A set, non-empty EVIDOR_BUILD_DIR wins; an unset or empty one falls back to the compile-time
  // EVIDOR_BUILD_DIR.
  const char* dir = std::getenv("EVIDOR_BUILD_DIR");
  return std::string(dir && *dir ? dir : EVIDOR_BUILD_DIR) + "/Evidor.so";
}

// The host's application object as far as the boundary needs it: binding works, and
// every call into its object model fails as a failing host call does.
class TestApp : public HostObject<IApp> {
 public:
  Ref<IAliases> Aliases() override { throw Error("Hostitel nemá aliasy"); }
  // Its text is what the settings command shows when it fails in
  // FailingCommandsAreShownAndGiveZero.
  Ref<ISettings> Settings() override { throw Error("Hostitel nemá nastavení"); }
  Ref<IMapViews> MapViews() override { throw Error("Hostitel nemá mapová okna"); }
  void Refresh() override {}
};

// A host object that is not an application.
class TestAlias : public HostObject<IAlias> {
 public:
  std::string Directory() override { return "/tmp"; }
};

// The loaded library and its exports.
struct Plugin {
  void* handle = nullptr;
  InitializePluginFn InitializePlugin = nullptr;
  GetCommandCountFn GetCommandCount = nullptr;
  GetCommandNameFn GetCommandName = nullptr;
  GetCommandIndexFn GetCommandIndex = nullptr;
  MessageProcFn MessageProc = nullptr;
  FinalizePluginFn FinalizePlugin = nullptr;
  SetThemeFn SetTheme = nullptr;
  FindPluginResourceFn FindPluginResource = nullptr;
};

// A missing export records a fatal failure naming the symbol along with dlerror's text, and leaves
// fn null.
template <class Fn>
void Resolve(void* handle, const char* name, Fn& fn) {
  void* symbol = dlsym(handle, name);
  ASSERT_NE(symbol, nullptr) << name << ": " << dlerror();
  fn = reinterpret_cast<Fn>(symbol);
}

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW resolves every symbol at load time, so an unresolved dependency fails here;
    // RTLD_LOCAL keeps the library's symbols out of the global scope.
    p.handle = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(p.handle, nullptr) << dlerror();
    Resolve(p.handle, "InitializePlugin", p.InitializePlugin);
    Resolve(p.handle, "GetCommandCount", p.GetCommandCount);
    Resolve(p.handle, "GetCommandName", p.GetCommandName);
    Resolve(p.handle, "GetCommandIndex", p.GetCommandIndex);
    Resolve(p.handle, "MessageProc", p.MessageProc);
    Resolve(p.handle, "FinalizePlugin", p.FinalizePlugin);
    Resolve(p.handle, "SetTheme", p.SetTheme);
    Resolve(p.handle, "FindPluginResource", p.FindPluginResource);
  }

  void TearDown() override {
    // The handle is null when SetUp could not load the library or the test already unloaded it.
    if (p.handle == nullptr) return;
    // A host calls FinalizePlugin before unloading; tests that called Finalize themselves skip it
    // here.
    if (!finalized) p.FinalizePlugin();
    Unload();
  }

  void Unload() {
    ASSERT_EQ(dlclose(p.handle), 0) << dlerror();
    p.handle = nullptr;
    // The library really goes: a host can load it afresh.
    void* still = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(still, nullptr) << "Evidor.so stayed loaded after dlclose";
    // The extra reference taken by that dlopen is given back.
    if (still) dlclose(still);
  }

  void Finalize() {
    p.FinalizePlugin();
    finalized = true;
  }

  // Binds the module to a host whose main window is owned by `owner`.
  Ref<TestApp> InitializeWithHost(desk::WindowHandle owner) {
    // The title starts with "Tervan 7", so BindToHost adopts `owner` as the application window.
    desk.AddWindow("TTervanMainForm", "Tervan 7 - Obce", owner);
    auto app = MakeHostObject<TestApp>();
    // InitializePlugin keeps its own reference in HostApp, so with the returned app the count is
    // 2.
    p.InitializePlugin(app.get());
    return app;
  }

  std::array<unsigned char, 580> MenuRecord(std::uint32_t index, std::uint32_t msg,
                                            std::int32_t* result) {
    std::array<unsigned char, 580> record;
    // Any byte the module does not write stays 0xcc and shows up in the comparison.
    record.fill(0xcc);  // whatever the host's memory held
    *result = p.MessageProc(index, msg, reinterpret_cast<std::intptr_t>(record.data()),
                            nullptr);
    return record;
  }

  // The desk is declared before `scoped`, which makes it current; TearDown unloads the library
  // before either is destroyed, so unloading still sees this desk.
  desk::ScriptedDesk desk;
  desk::ScopedDesk scoped{desk};
  Plugin p;
  bool finalized = false;
};

// The messages the user saw, as "caption: text".
std::vector<std::string> Messages(const desk::ScriptedDesk& d) {
  std::vector<std::string> out;
  for (const desk::ShownForm& f : d.shown()) {
    const desk::ControlSnapshot* label = f.at_show.Find("Message");
    // A shown form without a "Message" control reads as "<no text>".
    out.push_back(f.at_show.caption + ": " + (label ? label->caption : "<no text>"));
  }
  return out;
}

TEST_F(LoaderTest, CommandsHaveTheirNamesAndIndexesInEveryLetterCase) {
  ASSERT_EQ(p.GetCommandCount(), 3);
  const char* names[] = {"Evidor.EvidorSetCmd", "Evidor.Separator", "Evidor.EvidorCmd"};
  for (std::int32_t i = 0; i < 3; ++i) {
    char buffer[256];
    // Prefilling with 'x' proves that GetCommandName wrote the terminator.
    std::memset(buffer, 'x', sizeof buffer);
    p.GetCommandName(i, buffer);
    EXPECT_STREQ(buffer, names[i]);

    std::string upper = names[i], lower = names[i];
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(p.GetCommandIndex(names[i]), i);
    EXPECT_EQ(p.GetCommandIndex(upper.c_str()), i) << upper;
    EXPECT_EQ(p.GetCommandIndex(lower.c_str()), i) << lower;
  }
  // A name must match whole: a trailing space, a missing "Evidor." prefix, an unknown name and the
  // empty text all give -1.
  for (const char* unknown : {"Evidor.Nic", "EvidorCmd", "Evidor.EvidorCmd ", "", "Evidor"}) {
    EXPECT_EQ(p.GetCommandIndex(unknown), -1) << unknown;
  }
}

// On this build the error crosses the export as an Error, and the buffer shows that nothing was
// written before it was raised.
TEST_F(LoaderTest, CommandNameOutOfRangeRaisesTheListIndexError) {
  char buffer[64] = "untouched";
  try {
    p.GetCommandName(3, buffer);
    FAIL() << "no error raised";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (3)");
  }
  EXPECT_THROW(p.GetCommandName(-1, buffer), Error);
  EXPECT_STREQ(buffer, "untouched");
}

// Each of the 580 bytes is compared, so a field that is not set must come back as zero bytes, not
// as the 0xcc filler.
TEST_F(LoaderTest, MenuRecordsAreExactToTheByte) {
  struct Case {
    std::uint32_t index;
    std::array<unsigned char, 580> want;
  };
  const Case cases[] = {
      // "Nastavení" in windows-1250: í is 0xED.
      {0, ExpectedRecord(1, "Evidory|Nastaven\xed", "", "MODULY", "")},
      {1, ExpectedRecord(0, "Evidory|-", "", "", "")},
      {2, ExpectedRecord(1, "Evidory|Evidor...", "Evidor...|", "MODULY", "EVIDOR")},
  };
  for (const Case& c : cases) {
    std::int32_t result = -1;
    const auto got = MenuRecord(c.index, kMsgGetMenuItem, &result);
    EXPECT_EQ(result, 1) << "index " << c.index;
    EXPECT_EQ(got, c.want) << "index " << c.index << ", " << FirstDifference(got, c.want);
  }
  // No error box was shown for any record.
  EXPECT_TRUE(desk.shown().empty());
}

TEST_F(LoaderTest, OnlyTheLow16BitsOfIndexAndMessageCount) {
  std::int32_t result = -1;
  // The low halves are 2 and 0x000a, and the result is index 2's full menu record.
  const auto got = MenuRecord(0x00010002, 0x7fff000a, &result);
  EXPECT_EQ(result, 1);
  const auto want = ExpectedRecord(1, "Evidory|Evidor...", "Evidor...|", "MODULY", "EVIDOR");
  EXPECT_EQ(got, want) << FirstDifference(got, want);
  EXPECT_EQ(p.MessageProc(0xffff0001, 0x0003001e, 0, nullptr), 1);  // 30 on index 1
}

// Filling a menu record leaves the command object uncreated; kMsgQueryFlag80 answers 0 until
// kMsgState has created it.
TEST_F(LoaderTest, MenuRecordCreatesNoCommandAndMessage80NeedsOne) {
  std::int32_t result = -1;
  MenuRecord(1, kMsgGetMenuItem, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(p.MessageProc(1, kMsgQueryFlag80, 0, nullptr), 0);  // not created yet
  EXPECT_EQ(p.MessageProc(1, kMsgNotify90, 0, nullptr), 0);
  EXPECT_EQ(p.MessageProc(1, kMsgState, 0, nullptr), 1);  // creates it
  EXPECT_EQ(p.MessageProc(1, kMsgQueryFlag80, 0, nullptr), 1);
  EXPECT_TRUE(desk.shown().empty());
}

TEST_F(LoaderTest, DefaultOperationsAnswerForEveryCommand) {
  struct Case {
    std::uint32_t msg;
    std::int32_t want;
  };
  // The unknown numbers 11, 0, 0xffff and 0x12345 (low half 0x2345) answer 0, like the
  // notifications.
  const Case cases[] = {
      {kMsgState, 1},      {kMsgQueryValue40, 0}, {kMsgQueryValue50, 0}, {kMsgNotify60, 0},
      {kMsgNotify70, 0},   {kMsgQueryFlag80, 1},  {kMsgNotify90, 0},     {kMsgSetText200, 0},
      {11, 0},             {0, 0},                {0xffff, 0},           {0x12345, 0},
  };
  for (std::uint32_t index = 0; index < 3; ++index) {
    for (const Case& c : cases) {
      char buffer[16] = "Text";
      EXPECT_EQ(p.MessageProc(index, c.msg, 7, buffer), c.want)
          << "index " << index << ", message " << c.msg;
    }
    // The text queries answer 0 and leave an empty string in the buffer.
    for (std::uint32_t msg : {kMsgGetText100, kMsgGetText300}) {
      char buffer[16];
      std::memset(buffer, 'x', sizeof buffer);
      EXPECT_EQ(p.MessageProc(index, msg, 0, buffer), 0);
      EXPECT_EQ(buffer[0], '\0') << "index " << index << ", message " << msg;
    }
  }
  EXPECT_TRUE(desk.shown().empty());
}

TEST_F(LoaderTest, IndexOutOfRangeIsShownInTheErrorBoxAndGivesZero) {
  const desk::WindowHandle owner = 7;
  const Ref<TestApp> app = InitializeWithHost(owner);
  // The Enter press is scripted before the box appears, so the box closes as soon as it is shown.
  desk.PressEnter();
  EXPECT_EQ(p.MessageProc(3, kMsgState, 0, nullptr), 0);

  // The shown text gains a final period after the error's own message.
  EXPECT_THAT(Messages(desk), ElementsAre("Chyba: List index out of bounds (3)."));
  ASSERT_EQ(desk.shown().size(), 1U);
  const desk::FormSnapshot& box = desk.shown()[0].at_show;
  // The box is owned by the window that BindToHost adopted.
  EXPECT_EQ(box.owner, owner);  // owned by the host's application window
  const auto buttons = box.OfKind(desk::ControlKind::Button);
  ASSERT_EQ(buttons.size(), 1U);
  EXPECT_EQ(buttons[0]->caption, "OK");
  EXPECT_THAT(desk.sounds(), ElementsAre(desk::Sound::Hand));
}

// Each case scripts one Enter press; together with ScriptDone and the count check, this shows that
// each failure opened exactly one box.
TEST_F(LoaderTest, FailingCommandsAreShownAndGiveZero) {
  InitializeWithHost(1);
  struct Case {
    std::uint32_t index;
    std::uint32_t msg;
    const char* buffer;
    const char* shown;
  };
  const Case cases[] = {
      {0, kMsgExecute, nullptr, "Hostitel nemá nastavení."},  // a failing host call
      {2, kMsgExecute, nullptr, "Chybí okno mapy hostitelské aplikace."},  // no map view
      {1, kMsgExecute, nullptr, "Execute."},  // the separator cannot be run
      {2, kMsgExecuteArgs, "x, ,y", "ExecuteArgs."},
      {0, kMsgExecuteArgs, "", "ExecuteArgs."},
      {0, kMsgGetMenuItem, nullptr, "nabídky."},  // no record to fill
  };
  for (const Case& c : cases) {
    desk.PressEnter();
    std::string buffer = c.buffer ? c.buffer : "";
    EXPECT_EQ(p.MessageProc(c.index, c.msg, 0, c.buffer ? buffer.data() : nullptr), 0)
        << "index " << c.index << ", message " << c.msg;
    ASSERT_FALSE(desk.shown().empty());
    EXPECT_EQ(desk.shown().back().at_show.caption, "Chyba");
    EXPECT_THAT(Messages(desk).back(), HasSubstr(c.shown));
  }
  EXPECT_EQ(desk.shown().size(), std::size(cases));
  EXPECT_TRUE(desk.ScriptDone());
}

// Without the application's handler (no InitializePlugin yet) a failure is still told:
// on standard error and in the desk's error box.
TEST_F(LoaderTest, CommandsBeforeInitializeFailWithoutHarmAndAreReported) {
  ::testing::internal::CaptureStderr();
  // Without InitializePlugin, HostApp is empty and no handler is installed, so Report writes to
  // standard error and opens the desk's error box itself.
  for (std::uint32_t index = 0; index < 3; ++index) {
    desk.PressEnter();
    EXPECT_EQ(p.MessageProc(index, kMsgExecute, 0, nullptr), 0) << index;
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The separator still answers kMsgState after the failures.
  EXPECT_EQ(p.MessageProc(1, kMsgState, 0, nullptr), 1);  // the module still answers
  ASSERT_EQ(desk.shown().size(), 3U);
  for (const std::string& m : Messages(desk)) {
    EXPECT_THAT(m, HasSubstr("Chyba: "));
    // Each shown text is also on standard error.
    EXPECT_THAT(err, HasSubstr("Evidor: " + m.substr(7, m.size() - 8))) << m;
  }
  EXPECT_TRUE(desk.ScriptDone());
}

TEST_F(LoaderTest, HostWindowIsFoundByClassAndTitle) {
  struct Window {
    const char* class_name;
    const char* title;
    desk::WindowHandle owner;
  };
  struct Case {
    const char* what;
    std::vector<Window> windows;
    desk::WindowHandle want;
  };
  const Case cases[] = {
      {"plain match", {{"TTervanMainForm", "Tervan 7", 11}}, 11},
      {"title case ignored", {{"TTervanMainForm", "TERVAN 7.1 – Obce", 12}}, 12},
      {"first of two wins",
       {{"TTervanMainForm", "Tervan 7 - A", 13}, {"TTervanMainForm", "Tervan 7 - B", 14}},
       13},
      {"other windows skipped",
       {{"Shell_TrayWnd", "", 1}, {"TApplication", "Tervan 7", 2},
        {"TTervanMainForm", "tervan 7.0", 15}},
       15},
      {"title too short", {{"TTervanMainForm", "Tervan", 16}}, 0},
      {"other version", {{"TTervanMainForm", "Tervan 8", 17}}, 0},
      {"class differs in case", {{"TtervanMainForm", "Tervan 7", 18}}, 0},
      {"no title", {{"TTervanMainForm", "", 19}}, 0},
      {"no windows", {}, 0},
  };
  // Each case gets its own scripted desk, current for its scope; the same loaded library rebinds
  // on every InitializePlugin.
  for (const Case& c : cases) {
    desk::ScriptedDesk d;
    desk::ScopedDesk use(d);
    for (const Window& w : c.windows) d.AddWindow(w.class_name, w.title, w.owner);
    const auto app = MakeHostObject<TestApp>();
    p.InitializePlugin(app.get());
    EXPECT_EQ(d.application().handle, c.want) << c.what;
    // The handler is installed even when no window matched and the handle stays 0.
    EXPECT_TRUE(static_cast<bool>(d.application().on_exception)) << c.what;
  }
}

TEST_F(LoaderTest, BindingSetsTheHelpFileAndIsRepeatedByEveryInitialize) {
  const auto app = InitializeWithHost(21);
  EXPECT_EQ(desk.application().handle, 21U);
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
  // The help file is expected in the directory of the running test program.
  EXPECT_EQ(desk.application().help_file, exe.parent_path().string() + "/Tervan.hlp");

  // After the first host window is replaced, a second InitializePlugin adopts the new owner 22.
  desk.RemoveWindow(desk.TopLevelWindows().front());
  desk.AddWindow("TTervanMainForm", "Tervan 7 - Obce", 22);
  p.InitializePlugin(app.get());
  EXPECT_EQ(desk.application().handle, 22U);
}

TEST_F(LoaderTest, InitializeWithoutAnApplicationBindsNothing) {
  desk.AddWindow("TTervanMainForm", "Tervan 7", 5);
  // With a null App, HostApp is emptied and BindToHost never runs, so no handle and no handler are
  // set; the commands stay registered.
  p.InitializePlugin(nullptr);
  EXPECT_EQ(desk.application().handle, 0U);
  EXPECT_FALSE(static_cast<bool>(desk.application().on_exception));
  EXPECT_EQ(p.GetCommandCount(), 3);
}

TEST_F(LoaderTest, InitializeRaisesForAnObjectThatIsNoApplication) {
  const auto alias = MakeHostObject<TestAlias>();
  try {
    // CastHost raises an Error naming IApp before BindToHost is reached.
    p.InitializePlugin(alias.get());
    FAIL() << "no error raised";
  } catch (const Error& e) {
    EXPECT_THAT(e.what(), HasSubstr("IApp"));
  }
  // The call's own reference, `hold`, is released while the error unwinds, so the count returns to
  // 1.
  EXPECT_EQ(alias->RefCount(), 1);  // nothing kept, nothing lost
  EXPECT_FALSE(static_cast<bool>(desk.application().on_exception));
}

TEST_F(LoaderTest, HostAppIsHeldUntilUnloadAndTheHandlerGoesWithTheLibrary) {
  const auto app = InitializeWithHost(3);
  // The two references are the test's and HostApp's.
  EXPECT_EQ(app->RefCount(), 2);
  p.SetTheme("OfficeXP");
  Finalize();
  // FinalizePlugin releases only the command table.
  EXPECT_EQ(app->RefCount(), 2);  // FinalizePlugin keeps the application
  p.SetTheme("Default");          // allowed after FinalizePlugin
  // The unload destroys Module: HostApp is reset, taking the count to 1, and UnhookErrorHandler
  // clears on_exception because it is ShowException.
  Unload();
  EXPECT_EQ(app->RefCount(), 1);
  // Errors of the host are not handed to code that is gone.
  EXPECT_FALSE(static_cast<bool>(desk.application().on_exception));
}

TEST_F(LoaderTest, SetThemeAcceptsAnyTextAtAnyTime) {
  for (const char* theme : {"Default", "Xito", "Nic takového", "", "office11xp"}) {
    // Unknown names, the empty text and a null pointer, before and after InitializePlugin, show no
    // error box.
    p.SetTheme(theme);
  }
  p.SetTheme(nullptr);
  InitializeWithHost(1);
  p.SetTheme("Zezio");
  EXPECT_TRUE(desk.shown().empty());
}

TEST_F(LoaderTest, BitmapResourceIsTheEvidorPicture) {
  // Presetting size to 1 proves that FindPluginResource writes the real size, or 0 when nothing is
  // found.
  std::uint32_t size = 1;
  // The lowercase name still finds the bitmap.
  const unsigned char* data = p.FindPluginResource("BITMAP", "evidor", &size);
  ASSERT_NE(data, nullptr);
  std::ifstream file(std::string(EVIDOR_SOURCE_DIR) + "/res/EVIDOR.bmp", std::ios::binary);
  const std::vector<unsigned char> bmp((std::istreambuf_iterator<char>(file)),
                                       std::istreambuf_iterator<char>());
  ASSERT_EQ(size, bmp.size());
  EXPECT_EQ(std::memcmp(data, bmp.data(), size), 0);

  // BMP fields are little-endian, so each value is assembled from its low byte up.
  auto u16 = [&](std::size_t at) { return data[at] | data[at + 1] << 8; };
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(u16(at) | u16(at + 2) << 16);
  };
  EXPECT_EQ(data[0], 'B');
  EXPECT_EQ(data[1], 'M');
  EXPECT_EQ(u32(2), size);          // file size
  EXPECT_EQ(u32(14), 40U);          // information header
  EXPECT_EQ(u32(18), 16U);          // width
  EXPECT_EQ(u32(22), 16U);          // height
  EXPECT_EQ(u16(28), 4);            // bits per pixel
  EXPECT_EQ(u32(30), 0U);           // not compressed
  // 14 + 40 + 64 = 118: the file header, the information header, then 16 palette entries of 4
  // bytes.
  EXPECT_EQ(u32(10), 14U + 40U + 16U * 4U);  // pixels after the 16-colour palette
  // 16 rows of 16 four-bit pixels take 8 bytes each, so the whole file is 118 + 128 = 246 bytes.
  EXPECT_EQ(size, 14U + 40U + 64U + 16U * 8U);

  // Both an unknown name and a wrong type give nullptr and a size of 0.
  for (auto [type, name] : {std::pair{"BITMAP", "NIC"}, std::pair{"ICON", "EVIDOR"}}) {
    size = 1;
    EXPECT_EQ(p.FindPluginResource(type, name, &size), nullptr) << type << " " << name;
    EXPECT_EQ(size, 0U);
  }
}

}  // namespace
}  // namespace evidor
