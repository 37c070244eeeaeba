// The shell on Windows: documents open with the program Windows associates with them
// (ShellExecuteW, verb "open"), or with the program the settings name; programs start
// with CreateProcessW, each argument quoted by the rules the C runtime parses them with,
// so no character of a file name can change what runs.
#include "platform/shell/shell.h"

#include <windows.h>
#include <shellapi.h>


#include "platform/error.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"

namespace evidor::shell {

namespace {

std::wstring Wide(std::string_view utf8) {
  std::u16string u = text::Utf8ToUtf16(utf8);
  return std::wstring(u.begin(), u.end());
}

std::string SystemMessage(DWORD code) {
  wchar_t* message = nullptr;
  std::string out;
  if (FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                         FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr) != 0 &&
      message != nullptr) {
    std::wstring w = message;
    LocalFree(message);
    out = text::Utf16ToUtf8(std::u16string(w.begin(), w.end()));
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' ||
                          out.back() == '.')) {
    out.pop_back();
  }
  return out.empty() ? "chyba " + std::to_string(code) : out;
}

// One argument as CommandLineToArgvW and the C runtime read it back.
void AppendQuoted(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  for (auto it = arg.begin();; ++it) {
    std::size_t backslashes = 0;
    while (it != arg.end() && *it == L'\\') {
      ++it;
      ++backslashes;
    }
    if (it == arg.end()) {
      line.append(backslashes * 2, L'\\');
      break;
    }
    if (*it == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    line += *it;
  }
  line += L'"';
}

}  // namespace

void StartProgram(const std::string& program, const std::vector<std::string>& arguments) {
  std::wstring line;
  AppendQuoted(line, Wide(program));
  for (const std::string& a : arguments) {
    line += L' ';
    AppendQuoted(line, Wide(a));
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // The program is named apart from the command line when it is a path, so that a path
  // with blanks cannot be read as another program; a bare name is looked up on PATH.
  const std::wstring name = Wide(program);
  const bool is_path = name.find_first_of(L"\\/:") != std::wstring::npos;
  if (!CreateProcessW(is_path ? name.c_str() : nullptr, line.data(), nullptr, nullptr, FALSE,
                      0, nullptr, nullptr, &startup, &process)) {
    throw Error("Program " + program + " nelze spustit: " + SystemMessage(GetLastError()));
  }
  // The program runs on by itself.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

// Empty: the program Windows associates with the document.
std::string DocumentOpener() {
  auto key = registry::Key::Open(registry::Root::CurrentUser, kOpenerKey);
  if (key) {
    std::optional<std::string> program = key->ReadString(kOpenerValue);
    if (program && !program->empty()) return *program;
  }
  return "";
}

void DesktopShell::OpenDocument(const std::string& path) {
  const std::string opener = DocumentOpener();
  if (!opener.empty()) {
    StartProgram(opener, {path});
    return;
  }
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  const std::wstring file = Wide(path);
  info.lpFile = file.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) {
    throw Error("Dokument " + path + " nelze otevřít: " + SystemMessage(GetLastError()));
  }
}

}  // namespace evidor::shell
