/*
 * Implements the POSIX calls declared in posix_compat.h on top of the Windows API and the C
 * runtime. getrandom draws from the system's preferred generator. realpath opens the path, asks
 * Windows for its final name and strips the long-path prefix. mkdir picks a private access list or
 * inherited security from the mode's group and other bits. mkdtemp names folders from getrandom
 * and retries mkdir while names collide. Text goes to the wide Windows calls as UTF-8 converted to
 * UTF-16.
 */
#include "platform/win32/posix_compat.h"

#include <windows.h>
#include <bcrypt.h>
#include <sddl.h>

#include <cerrno>
#include <cstdlib>

#include <cstring>
#include <string>

#include "platform/text/text.h"

ssize_t getrandom(void* buffer, std::size_t length, unsigned int) {
  // One call takes at most 0x7fffffff bytes, which fits a ULONG; a longer request is filled only
  // that far, and that shorter count is returned.
  if (length > 0x7fffffff) length = 0x7fffffff;
  const NTSTATUS status =
      BCryptGenRandom(nullptr, static_cast<PUCHAR>(buffer), static_cast<ULONG>(length),
                      BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  // NTSTATUS values of zero and above are success codes.
  return status >= 0 ? static_cast<ssize_t>(length) : -1;
}

char* realpath(const char* path, char* resolved) {
  // An empty path is refused in the same way as a missing one.
  if (path == nullptr || *path == '\0' || resolved == nullptr) return nullptr;
  const std::u16string u = evidor::text::Utf8ToUtf16(path);
  const std::wstring wide(u.begin(), u.end());
  // Access 0 asks only for a handle, the share flags let other openers carry on, and
  // FILE_FLAG_BACKUP_SEMANTICS is what allows a directory to be opened.
  HANDLE file = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  std::wstring final(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  // A buffer that is too small makes the call return the size it needs, terminator included, so a
  // second call with n + 1 elements fits; on success it returns the length without the terminator.
  if (n >= final.size()) {
    final.resize(n + 1);
    n = GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  CloseHandle(file);
  if (n == 0 || n >= final.size()) return nullptr;
  final.resize(n);
  // "\\?\C:\..." -> "C:\...", "\\?\UNC\server\share" -> "\\server\share".
  if (final.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    final = L"\\" + final.substr(7);
  } else if (final.rfind(L"\\\\?\\", 0) == 0) {
    final = final.substr(4);
  }
  const std::string utf8 = evidor::text::Utf16ToUtf8(std::u16string(final.begin(), final.end()));
  // The result and its terminator must fit the caller's PATH_MAX buffer.
  if (utf8.size() + 1 > PATH_MAX) return nullptr;
  std::memcpy(resolved, utf8.c_str(), utf8.size() + 1);
  return resolved;
}

namespace {

// wchar_t is 16 bits on Windows, so the UTF-16 units copy across one for one.
std::wstring Wide(const char* utf8) {
  const std::u16string u = evidor::text::Utf8ToUtf16(utf8);
  return std::wstring(u.begin(), u.end());
}

}  // namespace

int mkdir(const char* path, int mode) {
  const std::wstring wide = Wide(path);
  BOOL made = FALSE;
  // For example, mode 0700 takes the private branch, while 0755 lets the folder inherit its
  // parent's access list.
  if ((mode & 077) == 0) {
    // Full access for the owner and the system, nothing inherited from above.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            L"D:P(A;OICI;FA;;;OW)(A;OICI;FA;;;SY)", SDDL_REVISION_1, &descriptor, nullptr)) {
      errno = EACCES;
      return -1;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    made = CreateDirectoryW(wide.c_str(), &attributes);
    LocalFree(descriptor);
  } else {
    made = CreateDirectoryW(wide.c_str(), nullptr);
  }
  if (made) return 0;
  const DWORD error = GetLastError();
  // Any other Windows error becomes EIO.
  errno = error == ERROR_ALREADY_EXISTS ? EEXIST
          : error == ERROR_PATH_NOT_FOUND ? ENOENT
          : error == ERROR_ACCESS_DENIED  ? EACCES
                                          : EIO;
  return -1;
}

char* mkdtemp(char* pattern) {
  const std::size_t n = std::strlen(pattern);
  if (n < 6 || std::strcmp(pattern + n - 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return nullptr;
  }
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // Each attempt tries a fresh name; only EEXIST leads to another attempt, and after 100
  // collisions or a failed getrandom the result is nullptr.
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) break;
    // A byte of 200 gives 200 % 36 = 20, the letter u.
    for (int i = 0; i < 6; ++i) pattern[n - 6 + i] = kLetters[random[i] % 36];
    if (mkdir(pattern, 0700) == 0) return pattern;
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

int setenv(const char* name, const char* value, int overwrite) {
  if (name == nullptr || *name == '\0' || std::strchr(name, '=') != nullptr) {
    errno = EINVAL;
    return -1;
  }
  // With overwrite 0, an existing variable is kept and the call still reports success.
  if (!overwrite && std::getenv(name) != nullptr) return 0;
  return _putenv_s(name, value) == 0 ? 0 : -1;
}

int unsetenv(const char* name) {
  if (name == nullptr || *name == '\0' || std::strchr(name, '=') != nullptr) {
    errno = EINVAL;
    return -1;
  }
  // _putenv_s with an empty value removes the variable from the environment.
  return _putenv_s(name, "") == 0 ? 0 : -1;
}
