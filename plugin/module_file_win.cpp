/*
 * Finds this library's own file on Windows: it asks which module holds a local object's address,
 * reads that module's file name into a buffer that doubles until the name fits, and returns the
 * path as UTF-8.
 */
#include "plugin/plugin.h"

#include <windows.h>

#include <string>

#include "platform/error.h"
#include "platform/text/text.h"

namespace evidor {
namespace {
// Any object of this library; Windows maps its address back to the library's module.
const char module_anchor = 0;
}  // namespace

std::string ModuleFileName() {
  HMODULE module = nullptr;
  // The reference count is left unchanged, so this handle needs no FreeLibrary.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&module_anchor), &module)) {
    throw Error("Nelze zjistit soubor knihovny modulu");
  }
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) throw Error("Nelze zjistit soubor knihovny modulu");
    // A count equal to the buffer size means the name was cut short: 260 of 260 grows to 520 and
    // the call is retried.
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  return text::Utf16ToUtf8(std::u16string(path.begin(), path.end()));
}

}  // namespace evidor
