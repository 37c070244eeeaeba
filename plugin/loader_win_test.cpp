// A Windows test host: loads Evidor.dll with LoadLibrary, as the host application does,
// and drives every export found with GetProcAddress by its plain name. The module
// brings its own desk here; the console desk (EVIDOR_DESK=console) tells on standard
// error what the user would see, and that is what these tests read.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/host.h"
#include "platform/error.h"
#include "plugin/plugin_api.h"
#include "plugin/menu_record_test_support.h"

namespace evidor {
namespace {

using ::testing::HasSubstr;
using evidor::testing::ExpectedRecord;
using evidor::testing::FirstDifference;

// The build's library; the environment may point at another build of it.
std::wstring LibraryPath() {
  const char* dir = std::getenv("EVIDOR_BUILD_DIR");
  std::string path = std::string(dir && *dir ? dir : EVIDOR_BUILD_DIR) + "/Evidor.dll";
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return std::wstring(path.begin(), path.end());
}

class TestApp : public HostObject<IApp> {
 public:
  Ref<IAliases> Aliases() override { throw Error("Hostitel nemá aliasy"); }
  Ref<ISettings> Settings() override { throw Error("Hostitel nemá nastavení"); }
  Ref<IMapViews> MapViews() override { throw Error("Hostitel nemá mapová okna"); }
  void Refresh() override {}
};

class TestAlias : public HostObject<IAlias> {
 public:
  std::string Directory() override { return "C:\\Evidor"; }
};

struct Plugin {
  HMODULE handle = nullptr;
  InitializePluginFn InitializePlugin = nullptr;
  GetCommandCountFn GetCommandCount = nullptr;
  GetCommandNameFn GetCommandName = nullptr;
  GetCommandIndexFn GetCommandIndex = nullptr;
  MessageProcFn MessageProc = nullptr;
  FinalizePluginFn FinalizePlugin = nullptr;
  SetThemeFn SetTheme = nullptr;
  FindPluginResourceFn FindPluginResource = nullptr;
};

template <class Fn>
void Resolve(HMODULE handle, const char* name, Fn& fn) {
  FARPROC symbol = GetProcAddress(handle, name);
  ASSERT_NE(symbol, nullptr) << name << " is not exported by its plain name";
  fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(symbol));
}

class WindowsLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _putenv_s("EVIDOR_DESK", "console");
    p.handle = LoadLibraryW(LibraryPath().c_str());
    ASSERT_NE(p.handle, nullptr) << "LoadLibrary failed: " << GetLastError();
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
    if (p.handle == nullptr) return;
    if (!finalized) p.FinalizePlugin();
    Unload();
  }

  void Unload() {
    ASSERT_TRUE(FreeLibrary(p.handle));
    p.handle = nullptr;
    // The library really goes: a host can load it afresh.
    EXPECT_EQ(GetModuleHandleW(LibraryPath().c_str()), nullptr) << "Evidor.dll stayed loaded";
  }

  void Finalize() {
    p.FinalizePlugin();
    finalized = true;
  }

  std::array<unsigned char, 580> MenuRecord(std::uint32_t index, std::uint32_t msg,
                                            std::int32_t* result) {
    std::array<unsigned char, 580> record;
    record.fill(0xcc);  // whatever the host's memory held
    *result = p.MessageProc(index, msg, reinterpret_cast<std::intptr_t>(record.data()),
                            nullptr);
    return record;
  }

  Plugin p;
  bool finalized = false;
};

TEST_F(WindowsLoaderTest, ExportsAreUndecoratedStdcallFunctions) {
  // Only the plain names: a host looks them up as the host application's headers name
  // them, and __stdcall's "@N" decoration would hide them.
  for (const char* decorated : {"_MessageProc@16", "MessageProc@16", "_GetCommandCount@0"}) {
    EXPECT_EQ(GetProcAddress(p.handle, decorated), nullptr) << decorated;
  }
  // A __stdcall callee pops its arguments: the stack is the same after as before.
  EXPECT_EQ(p.GetCommandCount(), 3);
  EXPECT_EQ(p.MessageProc(1, kMsgState, 0, nullptr), 1);
}

TEST_F(WindowsLoaderTest, CommandsHaveTheirNamesAndIndexesInEveryLetterCase) {
  ASSERT_EQ(p.GetCommandCount(), 3);
  const char* names[] = {"Evidor.EvidorSetCmd", "Evidor.Separator", "Evidor.EvidorCmd"};
  for (std::int32_t i = 0; i < 3; ++i) {
    char buffer[256];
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
  for (const char* unknown : {"Evidor.Nic", "EvidorCmd", "Evidor.EvidorCmd ", "", "Evidor"}) {
    EXPECT_EQ(p.GetCommandIndex(unknown), -1) << unknown;
  }
}

// A Windows host cannot catch the module's errors: the index error is reported and the
// name comes back empty.
TEST_F(WindowsLoaderTest, CommandNameOutOfRangeIsReportedAndGivesNoName) {
  for (std::int32_t index : {3, -1}) {
    char buffer[64] = "untouched";
    ::testing::internal::CaptureStderr();
    p.GetCommandName(index, buffer);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_STREQ(buffer, "") << index;
    EXPECT_THAT(err, HasSubstr("List index out of bounds (" + std::to_string(index) + ")"));
  }
}

TEST_F(WindowsLoaderTest, MenuRecordsAreExactToTheByte) {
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
}

TEST_F(WindowsLoaderTest, OnlyTheLow16BitsOfIndexAndMessageCount) {
  std::int32_t result = -1;
  const auto got = MenuRecord(0x00010002, 0x7fff000a, &result);
  EXPECT_EQ(result, 1);
  const auto want = ExpectedRecord(1, "Evidory|Evidor...", "Evidor...|", "MODULY", "EVIDOR");
  EXPECT_EQ(got, want) << FirstDifference(got, want);
  EXPECT_EQ(p.MessageProc(0xffff0001, 0x0003001e, 0, nullptr), 1);  // 30 on index 1
}

TEST_F(WindowsLoaderTest, MenuRecordCreatesNoCommandAndMessage80NeedsOne) {
  std::int32_t result = -1;
  MenuRecord(1, kMsgGetMenuItem, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(p.MessageProc(1, kMsgQueryFlag80, 0, nullptr), 0);  // not created yet
  EXPECT_EQ(p.MessageProc(1, kMsgNotify90, 0, nullptr), 0);
  EXPECT_EQ(p.MessageProc(1, kMsgState, 0, nullptr), 1);  // creates it
  EXPECT_EQ(p.MessageProc(1, kMsgQueryFlag80, 0, nullptr), 1);
}

TEST_F(WindowsLoaderTest, DefaultOperationsAnswerForEveryCommand) {
  struct Case {
    std::uint32_t msg;
    std::int32_t want;
  };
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
    for (std::uint32_t msg : {kMsgGetText100, kMsgGetText300}) {
      char buffer[16];
      std::memset(buffer, 'x', sizeof buffer);
      EXPECT_EQ(p.MessageProc(index, msg, 0, buffer), 0);
      EXPECT_EQ(buffer[0], '\0') << "index " << index << ", message " << msg;
    }
  }
}

// After binding, failures reach the user in the module's error box ("Chyba", a final
// "."), and MessageProc gives 0. (Errors raised by the host's own objects are not among
// them: an error of the module's language cannot pass between two Windows modules that
// each carry their own runtime.)
TEST_F(WindowsLoaderTest, FailingMessagesAreShownInTheErrorBoxAndGiveZero) {
  const auto app = MakeHostObject<TestApp>();
  p.InitializePlugin(app.get());
  struct Case {
    std::uint32_t index;
    std::uint32_t msg;
    const char* buffer;
    const char* shown;
  };
  const Case cases[] = {
      {3, kMsgState, nullptr, "List index out of bounds (3)."},
      {2, kMsgExecute, nullptr, "Chybí okno mapy hostitelské aplikace."},  // no map view
      {1, kMsgExecute, nullptr, "Execute."},  // the separator cannot be run
      {2, kMsgExecuteArgs, "x, ,y", "ExecuteArgs."},
      {0, kMsgGetMenuItem, nullptr, "nabídky."},  // no record to fill
  };
  for (const Case& c : cases) {
    std::string buffer = c.buffer ? c.buffer : "";
    ::testing::internal::CaptureStderr();
    const std::int32_t result =
        p.MessageProc(c.index, c.msg, 0, c.buffer ? buffer.data() : nullptr);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0) << "index " << c.index << ", message " << c.msg;
    EXPECT_THAT(err, HasSubstr("Chyba:")) << err;
    EXPECT_THAT(err, HasSubstr(c.shown)) << err;
  }
  EXPECT_EQ(p.MessageProc(1, kMsgState, 0, nullptr), 1);  // the module still answers
}

TEST_F(WindowsLoaderTest, CommandsBeforeInitializeFailWithoutHarmAndAreReported) {
  ::testing::internal::CaptureStderr();
  for (std::uint32_t index = 0; index < 3; ++index) {
    EXPECT_EQ(p.MessageProc(index, kMsgExecute, 0, nullptr), 0) << index;
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("operaci Execute"));  // the separator
  EXPECT_EQ(p.MessageProc(1, kMsgState, 0, nullptr), 1);
}

TEST_F(WindowsLoaderTest, InitializeReportsAnObjectThatIsNoApplicationAndKeepsNothing) {
  const auto alias = MakeHostObject<TestAlias>();
  ::testing::internal::CaptureStderr();
  p.InitializePlugin(alias.get());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("IApp"));
  EXPECT_EQ(alias->RefCount(), 1);  // nothing kept, nothing lost
  EXPECT_EQ(p.GetCommandCount(), 3);
}

TEST_F(WindowsLoaderTest, HostAppIsHeldUntilUnload) {
  const auto app = MakeHostObject<TestApp>();
  p.InitializePlugin(app.get());
  EXPECT_EQ(app->RefCount(), 2);
  p.SetTheme("OfficeXP");
  Finalize();
  EXPECT_EQ(app->RefCount(), 2);  // FinalizePlugin keeps the application
  p.SetTheme("Default");          // allowed after FinalizePlugin
  Unload();
  EXPECT_EQ(app->RefCount(), 1);
}

TEST_F(WindowsLoaderTest, SetThemeAcceptsAnyTextAtAnyTime) {
  ::testing::internal::CaptureStderr();
  for (const char* theme : {"Default", "Xito", "Nic takov\xe9ho", "", "office11xp"}) {
    p.SetTheme(theme);
  }
  p.SetTheme(nullptr);
  const auto app = MakeHostObject<TestApp>();
  p.InitializePlugin(app.get());
  p.SetTheme("Zezio");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");  // nothing to tell the user
}

std::vector<unsigned char> BitmapFile() {
  std::ifstream file(std::string(EVIDOR_SOURCE_DIR) + "/res/EVIDOR.bmp", std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The picture the menu record names is a bitmap resource of the library: Windows finds
// it, and it holds the picture of res/EVIDOR.bmp (without the file header).
TEST_F(WindowsLoaderTest, EvidorIsAWindowsBitmapResource) {
  const std::vector<unsigned char> bmp = BitmapFile();
  ASSERT_GT(bmp.size(), 14U);
  HRSRC found = FindResourceW(p.handle, L"EVIDOR", MAKEINTRESOURCEW(2) /* RT_BITMAP */);
  ASSERT_NE(found, nullptr);
  const DWORD size = SizeofResource(p.handle, found);
  const auto* data = static_cast<const unsigned char*>(LockResource(LoadResource(p.handle, found)));
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(size, bmp.size() - 14);
  EXPECT_EQ(std::memcmp(data, bmp.data() + 14, size), 0);

  HBITMAP bitmap = LoadBitmapW(p.handle, L"EVIDOR");
  ASSERT_NE(bitmap, nullptr);
  BITMAP info{};
  ASSERT_NE(GetObjectW(bitmap, sizeof info, &info), 0);
  EXPECT_EQ(info.bmWidth, 16);
  EXPECT_EQ(info.bmHeight, 16);
  DeleteObject(bitmap);
}

TEST_F(WindowsLoaderTest, FindPluginResourceGivesTheWholeBitmapFile) {
  const std::vector<unsigned char> bmp = BitmapFile();
  std::uint32_t size = 1;
  const unsigned char* data = p.FindPluginResource("BITMAP", "evidor", &size);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(size, bmp.size());
  EXPECT_EQ(std::memcmp(data, bmp.data(), size), 0);
  for (auto [type, name] : {std::pair{"BITMAP", "NIC"}, std::pair{"ICON", "EVIDOR"}}) {
    size = 1;
    EXPECT_EQ(p.FindPluginResource(type, name, &size), nullptr) << type << " " << name;
    EXPECT_EQ(size, 0U);
  }
}

}  // namespace
}  // namespace evidor
