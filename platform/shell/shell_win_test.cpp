#include "platform/shell/shell.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/error.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"

namespace evidor::shell {
namespace {

// This test program is its own stand-in opener: started with EVIDOR_SHELL_TEST_RECORD
// naming a file, it writes the arguments it got there (UTF-8, one a line) and ends
// before any test runs.
[[maybe_unused]] const bool recorded_and_exited = [] {
  wchar_t file[MAX_PATH];
  if (GetEnvironmentVariableW(L"EVIDOR_SHELL_TEST_RECORD", file, MAX_PATH) == 0) return false;
  int argc = 0;
  // The process's own command line is parsed the way the C runtime parses it, so the record shows
  // exactly how the argument quoting in StartProgram was read back; argv[0], the program itself,
  // is skipped.
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::string lines;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    lines += text::Utf16ToUtf8(std::u16string(arg.begin(), arg.end())) + "\n";
  }
  // Writing to a ".part" file and then renaming it means Recorded never sees a half-written
  // record: the record file either does not exist or is complete.
  const std::wstring part = std::wstring(file) + L".part";
  HANDLE h = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(h, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
  CloseHandle(h);
  MoveFileExW(part.c_str(), file, MOVEFILE_REPLACE_EXISTING);
  // Ending here, before gtest's main, keeps the started copy from running the test suite itself.
  ExitProcess(0);
}();

// Full path of the running test executable, used as the opener named in the settings.
std::wstring ThisProgram() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::wstring(path, n);
}

std::string Narrow(const std::wstring& w) {
  return text::Utf16ToUtf8(std::u16string(w.begin(), w.end()));
}

class WindowsShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id in the name keeps concurrent test runs from reading each other's records.
    record_ = std::wstring(temp) + L"evidor-shell-" + std::to_wstring(GetCurrentProcessId()) +
              L".txt";
    DeleteFileW(record_.c_str());
    registry::DeleteKey(registry::Root::CurrentUser, kOpenerKey);
  }
  void TearDown() override {
    registry::DeleteKey(registry::Root::CurrentUser, kOpenerKey);
    SetEnvironmentVariableW(L"EVIDOR_SHELL_TEST_RECORD", nullptr);
    DeleteFileW(record_.c_str());
  }

  // What the stand-in opener recorded, waiting for it to finish (up to 60 s).
  std::string Recorded() const {
    // Up to 600 tries 100 ms apart; the first time the file opens, its whole contents are
    // returned.
    for (int i = 0; i < 600; ++i) {
      std::ifstream in(Narrow(record_), std::ios::binary);
      if (in) return std::string(std::istreambuf_iterator<char>(in), {});
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "<nothing recorded>";
  }

  std::wstring record_;
};

TEST_F(WindowsShellTest, WithoutASettingWindowsChoosesTheProgram) {
  // With the key deleted in SetUp there is no setting, so the opener is empty and ShellExecuteExW
  // is used.
  EXPECT_EQ(DocumentOpener(), "");
  registry::Key::Create(registry::Root::CurrentUser, kOpenerKey)
      .WriteString(kOpenerValue, "C:\\Programy\\prohlížeč.exe");
  EXPECT_EQ(DocumentOpener(), "C:\\Programy\\prohlížeč.exe");
}

// The path reaches the program as one argument, whatever characters it holds.
TEST_F(WindowsShellTest, TheProgramNamedInTheSettingsGetsThePathAsOneArgument) {
  registry::Key::Create(registry::Root::CurrentUser, kOpenerKey)
      .WriteString(kOpenerValue, Narrow(ThisProgram()));
  SetEnvironmentVariableW(L"EVIDOR_SHELL_TEST_RECORD", record_.c_str());
  // Blanks, ";", "&", "^", "%PATH%" and runs of backslashes not followed by a quote must all come
  // through unchanged as a single argument.
  const std::string path = "C:\\Data\\Dopravní značky\\a b;c&d^e %PATH% \\\\x\\.pdf";
  DesktopShell().OpenDocument(path);
  // Exactly one line means exactly one argument arrived.
  EXPECT_EQ(Recorded(), path + "\n");
}

TEST_F(WindowsShellTest, ProgramsThatCannotStartAndDocumentsThatCannotOpenAreErrors) {
  EXPECT_THROW(StartProgram("C:\\nonexistent\\evidor-open.exe", {"x"}), Error);
  try {
    // No opener is set here, so this goes through ShellExecuteExW; the file does not exist, and
    // the error must name it.
    DesktopShell().OpenDocument("C:\\nonexistent\\evidor\\smlouva.pdf");
    FAIL() << "no error raised";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("smlouva.pdf"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace evidor::shell
