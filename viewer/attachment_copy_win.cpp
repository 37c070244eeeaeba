// Copies of attached files on Windows: copied to a new hidden name beside the target,
// created exclusively, then moved over the target, so an interrupted copy never leaves
// a half-written attachment under the target's name.
#include <windows.h>

#include <string>

#include "platform/error.h"
#include "platform/text/text.h"
#include "util/string_helpers.h"
#include "viewer/attachments.h"

namespace evidor {

namespace {

std::wstring Wide(const std::string& utf8) {
  std::u16string u = text::Utf8ToUtf16(utf8);
  return std::wstring(u.begin(), u.end());
}

// ".evidor-part.<pid>.<n>": a copy of a process that is gone is removed by the next one.
constexpr const wchar_t* kPartPrefix = L".evidor-part.";

bool ProcessAlive(DWORD pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  const bool alive = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return alive;
}

void RemoveLeftoverParts(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + kPartPrefix + L"*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = found.cFileName;
    const std::wstring rest = name.substr(std::wstring(kPartPrefix).size());
    const DWORD pid = static_cast<DWORD>(std::wcstoul(rest.c_str(), nullptr, 10));
    if (pid == 0 || pid == GetCurrentProcessId() || ProcessAlive(pid)) continue;
    DeleteFileW((folder + name).c_str());
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

}  // namespace

void CopyAttachment(const std::string& source, const std::string& target) {
  const std::string directory = DirectoryOf(target);
  std::wstring folder = Wide(directory == "." ? std::string() : directory);
  if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  RemoveLeftoverParts(folder);
  const auto fail = [&] {
    throw Error("Nelze zkopírovat soubor '" + source + "' do '" + target + "'");
  };
  const std::wstring from = Wide(source);
  const DWORD attributes = GetFileAttributesW(from.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) fail();

  static LONG counter = 0;
  std::wstring part;
  for (int attempt = 0; attempt < 100 && part.empty(); ++attempt) {
    std::wstring name = folder + kPartPrefix + std::to_wstring(GetCurrentProcessId()) + L"." +
                        std::to_wstring(GetTickCount()) + L"." +
                        std::to_wstring(InterlockedIncrement(&counter));
    // Created exclusively: never an existing file, never through a planted link.
    if (CopyFileExW(from.c_str(), name.c_str(), nullptr, nullptr, nullptr,
                    COPY_FILE_FAIL_IF_EXISTS)) {
      part = name;
    } else if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
      fail();
    }
  }
  if (part.empty()) fail();
  // A file from a read-only medium arrives writable.
  const DWORD copied = GetFileAttributesW(part.c_str());
  if (copied != INVALID_FILE_ATTRIBUTES && (copied & FILE_ATTRIBUTE_READONLY)) {
    SetFileAttributesW(part.c_str(), copied & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  }
  if (!MoveFileExW(part.c_str(), Wide(target).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileW(part.c_str());
    fail();
  }
}

}  // namespace evidor
