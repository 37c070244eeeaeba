// The command table and the message dispatch, with commands made for the test.
#include "plugin/plugin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plugin/commands.h"

namespace evidor {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What the recording command saw.
struct Seen {
  std::vector<std::vector<std::string>> args;
  std::vector<std::uint32_t> messages;
  std::vector<std::string> texts;
  int created = 0;
  int destroyed = 0;
};
// Shared by every test through the recording command; DispatchTest::SetUp resets it.
Seen seen;

// Records what it receives for the messages the tests send. Its results show the seven-bit
// masking: 0x1ff gives 0x7f and 0x80 gives 0.
class TRecordingCmd : public TPluginCmd {
 public:
  static constexpr const char* kClassName = "TRecordingCmd";
  static bool GetMenuItem(TPluginMenuRecord& record) {
    record.Kind = 0x181;  // only the low seven bits of a result reach the host
    return true;
  }
  TRecordingCmd() { ++seen.created; }
  ~TRecordingCmd() override { ++seen.destroyed; }

  bool ExecuteArgs(std::intptr_t, const std::vector<std::string>& Args) override {
    seen.args.push_back(Args);
    return true;
  }
  std::int32_t HandleMessage(std::uint32_t Msg, std::intptr_t, char*) override {
    seen.messages.push_back(Msg);
    return 0x12345;
  }
  std::int32_t QueryValue40() override { return 0x1ff; }
  std::int32_t QueryValue50() override { return 0x80; }
  std::string GetText100(std::intptr_t) override { return "Žluťoučký kůň"; }
  void SetText200(std::intptr_t, const std::string& Text) override { seen.texts.push_back(Text); }
};

// A class name with non-ASCII letters, to show that name lookup folds only A-Z.
class TČíslo : public TPluginCmd {
 public:
  static constexpr const char* kClassName = "TČíslo";
  static bool GetMenuItem(TPluginMenuRecord&) { return false; }
};

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    seen = Seen{};
    // Index 0 holds the separator and index 1 the recording command, which Send always addresses.
    cmds.RegisterCommand(ClassOf<TSeparator>());
    cmds.RegisterCommand(ClassOf<TRecordingCmd>());
  }
  std::int32_t Send(std::uint32_t msg, std::intptr_t param = 0, char* buffer = nullptr) {
    return DispatchMessage(cmds, 1, msg, param, buffer);
  }
  TPluginCmds cmds;
};

TEST_F(DispatchTest, ArgumentsEndAtTheFirstEmptyOne) {
  struct Case {
    const char* text;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"x, ,y", {"x"}},
      {"a, b,c", {"a", "b", "c"}},
      {"a,,b", {"a"}},
      {"", {}},
      {",a", {}},
      {" \t jedna ; dva ,\ttri\n", {"jedna ; dva", "tri"}},
      {"Nastaven\xed", {"Nastavení"}},  // windows-1250 from the host
      {"a,b,", {"a", "b"}},
  };
  for (const Case& c : cases) {
    std::string buffer = c.text;
    // ExecuteArgs returns true, which reaches the host as 1.
    EXPECT_EQ(Send(kMsgExecuteArgs, 0, buffer.data()), 1) << c.text;
    ASSERT_FALSE(seen.args.empty());
    EXPECT_EQ(seen.args.back(), c.want) << c.text;
  }
  // A null buffer reads as an empty text, so the command still runs, with no arguments.
  EXPECT_EQ(Send(kMsgExecuteArgs, 0, nullptr), 1);
  EXPECT_THAT(seen.args.back(), IsEmpty());
}

TEST_F(DispatchTest, ResultsAreMaskedToSevenBitsExceptForOtherMessages) {
  EXPECT_EQ(Send(kMsgQueryValue40), 0x7f);
  EXPECT_EQ(Send(kMsgQueryValue50), 0);
  // Not initialised here: dispatch zeros the record before the command fills it.
  TPluginMenuRecord record;
  EXPECT_EQ(Send(kMsgGetMenuItem, reinterpret_cast<std::intptr_t>(&record)), 1);
  // Kind is stored in the record unmasked; only the returned value is masked, so true becomes 1.
  EXPECT_EQ(record.Kind, 0x181);
  // Anything else reaches HandleMessage as it came, and its result goes back whole.
  EXPECT_EQ(Send(0x0002002b), 0x12345);
  EXPECT_EQ(Send(0x0005000b), 0x12345);  // low bits 11
  EXPECT_THAT(seen.messages, ElementsAre(0x0002002bU, 0x0005000bU));
}

TEST_F(DispatchTest, TextsCrossTheBufferInWindows1250) {
  char buffer[64];
  // Filled with 'x' so the comparison passes only if the NUL is copied as well.
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(Send(kMsgGetText100, 0, buffer), 0);
  // The UTF-8 text from GetText100 arrives in the buffer as windows-1250 bytes ending with NUL.
  EXPECT_STREQ(buffer, "\x8elu\x9dou\xe8k\xfd k\xf9\xf2");
  std::string in = "P\xf8\xedli\x9a";
  // The buffer holds windows-1250 bytes; the command receives the converted UTF-8 text.
  EXPECT_EQ(Send(kMsgSetText200, 0, in.data()), 0);
  EXPECT_THAT(seen.texts, ElementsAre("Příliš"));
  EXPECT_EQ(Send(kMsgGetText100, 0, nullptr), 0);  // no buffer, nothing written
}

TEST_F(DispatchTest, CommandObjectsAreMadeOnceAndFreedWithTheTable) {
  {
    // A table of its own, so the object's destruction can be observed when it goes out of scope.
    TPluginCmds table;
    table.RegisterCommand(ClassOf<TRecordingCmd>());
    // No object exists until CommandInstance asks for one.
    EXPECT_EQ(table.ExistingInstance(0), nullptr);
    TPluginCmd& first = table.CommandInstance(0);
    EXPECT_EQ(&table.CommandInstance(0), &first);
    EXPECT_EQ(table.ExistingInstance(0), &first);
    EXPECT_EQ(seen.created, 1);
  }
  // The table's destructor freed the one object it made.
  EXPECT_EQ(seen.destroyed, 1);
}

TEST_F(DispatchTest, IndexesOutsideTheTableRaiseTheListIndexError) {
  struct Case {
    std::int32_t index;
    const char* message;
  };
  // The fixture holds two commands, so 2 is one past the end and -1 is below the start; the
  // message shows the index as it was given.
  for (const Case& c : {Case{2, "List index out of bounds (2)"},
                        Case{-1, "List index out of bounds (-1)"}}) {
    try {
      cmds.CommandInstance(c.index);
      ADD_FAILURE() << c.index;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_THROW(cmds.CommandClass(c.index), Error);
    // ExistingInstance checks the index even though it never creates an object.
    EXPECT_THROW(cmds.ExistingInstance(c.index), Error);
  }
  // Index 2 is out of range, so QueryFlag80 raises instead of answering 0 as it does for a command
  // not yet created.
  EXPECT_THROW(DispatchMessage(cmds, 0x0002, kMsgQueryFlag80, 0, nullptr), Error);
}

TEST(CommandNameTest, ExtensionOfTheLibraryFileIsReplaced) {
  struct Case {
    const char* path;
    const char* cls;
    const char* want;
  };
  // The folder is removed before the extension, so the dot in v1.2 is ignored; only the last dot
  // is cut from Evidor.x.so.
  const Case cases[] = {
      {"/opt/host/plugins/Evidor.so", "TEvidorCmd", "Evidor.EvidorCmd"},
      {"Evidor.so", "TSeparator", "Evidor.Separator"},
      {"/opt/host/Evidor", "TEvidorSetCmd", "Evidor.EvidorSetCmd"},
      {"/opt/v1.2/Evidor", "TEvidorCmd", "Evidor.EvidorCmd"},
      {"./Evidor.x.so", "TEvidorCmd", "Evidor.x.EvidorCmd"},
  };
  for (const Case& c : cases) EXPECT_EQ(CommandNameFor(c.path, c.cls), c.want) << c.path;
}

TEST(CommandNameTest, NamesCompareFoldingOnlyAsciiLetters) {
  TPluginCmds table;
  table.RegisterCommand(ClassOf<TSeparator>());
  table.RegisterCommand(ClassOf<TČíslo>());
  // The name depends on the path of the running module, so the test takes its prefix from the
  // computed name rather than from a fixed text.
  const std::string name = ClassOf<TČíslo>().CommandName();
  const std::string suffix = "Číslo";
  // The suffix must follow the dot; base keeps that dot.
  ASSERT_EQ(name.substr(name.size() - suffix.size() - 1), "." + suffix);
  const std::string base = name.substr(0, name.size() - suffix.size());
  std::string upper_base = base;
  // Uppercases only the ASCII letters of the prefix, which the comparison must fold back.
  for (char& c : upper_base) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  EXPECT_EQ(table.IndexOfCommand(upper_base + "ČÍSLO"), -1);  // Č í are not folded
  // The only letters that differ in case from Číslo are S, L and O, and those fold, so the second
  // command is found at index 1.
  EXPECT_EQ(table.IndexOfCommand(upper_base + "ČíSLO"), 1);
  // Lower-case č differs from Č and is not folded.
  EXPECT_EQ(table.IndexOfCommand(base + "číslo"), -1);
}

}  // namespace
}  // namespace evidor
