// The module in a Windows host: the host knows nothing of the desk, so the module makes
// its own when the host initialises it. The browser desk's start address carries its
// one-time token; it is handed to the default browser in a start page that only the
// user can read, never on a command line.
#include "plugin/module_host.h"

#include <windows.h>
#include <sddl.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/desk/browser_desk.h"
#include "platform/desk/console_desk.h"
#include "platform/desk/desk.h"
#include "platform/error.h"
#include "platform/text/text.h"

namespace evidor {

namespace {

std::unique_ptr<desk::Desk> module_desk;

std::string Narrow(std::wstring_view wide) {
  return text::Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

std::wstring TempFolder() {
  wchar_t buffer[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
  if (n == 0 || n > MAX_PATH) throw Error("Nelze zjistit složku dočasných souborů");
  return std::wstring(buffer, n);
}

// A new folder in the temporary folder that only its owner (and the system) may enter.
std::wstring PrivateFolder() {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
          L"D:P(A;OICI;FA;;;OW)(A;OICI;FA;;;SY)", SDDL_REVISION_1, &descriptor, nullptr)) {
    throw Error("Nelze vytvořit soukromou složku pro úvodní stránku");
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  const std::wstring base = TempFolder() + L"evidor-start-" +
                            std::to_wstring(GetCurrentProcessId()) + L"-";
  std::wstring folder;
  for (unsigned attempt = 0; attempt < 100 && folder.empty(); ++attempt) {
    std::wstring candidate = base + std::to_wstring(GetTickCount()) + L"-" +
                             std::to_wstring(attempt);
    if (CreateDirectoryW(candidate.c_str(), &attributes)) folder = candidate;
  }
  LocalFree(descriptor);
  if (folder.empty()) throw Error("Nelze vytvořit soukromou složku pro úvodní stránku");
  return folder;
}

// The page that forwards the browser to the start address.
std::wstring WriteStartPage(const std::string& address) {
  const std::wstring file = PrivateFolder() + L"\\evidor.htm";
  HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw Error("Úvodní stránku nelze vytvořit");
  const std::string page =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
      "<meta name=\"referrer\" content=\"no-referrer\">"
      "<meta http-equiv=\"refresh\" content=\"0;url=" + address + "\">"
      "<title>Evidor</title></head>\n<body><p><a href=\"" + address +
      "\">Evidor</a></p></body></html>\n";
  DWORD written = 0;
  const BOOL ok = WriteFile(h, page.data(), static_cast<DWORD>(page.size()), &written, nullptr);
  CloseHandle(h);
  if (!ok || written != page.size()) throw Error("Úvodní stránku nelze zapsat");
  return file;
}

std::unique_ptr<desk::Desk> MakeBrowserDesk() {
  // The desk keeps its temporary files where TMPDIR says; on Windows that is the
  // user's temporary folder.
  const char* tmp = std::getenv("TMPDIR");
  if (tmp == nullptr || *tmp == '\0') {
    std::wstring folder = TempFolder();
    if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    _wputenv_s(L"TMPDIR", folder.c_str());
  }
  auto browser = std::make_unique<desk::BrowserDesk>();
  const std::wstring page = WriteStartPage(browser->StartAddress());
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", page.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result <= 32) {
    // No browser could be started: the user can still open the page by hand.
    std::fprintf(stderr, "Evidor: %s\n", Narrow(page).c_str());
  }
  return browser;
}

}  // namespace

std::string HostProgramDirectory() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return "";
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::string() : Narrow(path.substr(0, slash));
}

void EnsureModuleDesk() {
  if (desk::HasCurrent()) return;
  const char* kind = std::getenv("EVIDOR_DESK");
  if (kind != nullptr && std::string(kind) == "console") {
    module_desk = std::make_unique<desk::ConsoleDesk>();
  } else {
    module_desk = MakeBrowserDesk();
  }
  desk::SetCurrent(module_desk.get());
}

void ReleaseModuleDesk() noexcept {
  if (!module_desk) return;
  if (desk::HasCurrent() && &desk::Current() == module_desk.get()) desk::SetCurrent(nullptr);
  module_desk.reset();
}

}  // namespace evidor
