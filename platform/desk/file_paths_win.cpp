// Windows paths: "\" separates (a page may write "/" too), names ignore case, and a path
// begins with a drive ("C:\Mapy\Tisk.htm"). In a desk address the drive follows a "/"
// ("/C:/Mapy/Tisk.htm"), so that a browser reads it as a path and not as a scheme "c:".
#include "platform/desk/file_paths.h"

namespace evidor::desk::paths {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "C:\…" or "C:/…".
bool HasDrive(const std::string& path, std::size_t at) {
  return path.size() >= at + 3 && IsLetter(path[at]) && path[at + 1] == ':' &&
         IsSeparator(path[at + 2]);
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Replaced(std::string text, char from, char to) {
  for (char& c : text) {
    if (c == from) c = to;
  }
  return text;
}

}  // namespace

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return ".";
  return path.substr(0, slash);
}

std::string Join(const std::string& dir, const std::string& name) { return dir + "\\" + name; }

bool IsInside(const std::string& file, const std::string& dir) {
  std::string prefix = dir;
  if (prefix.empty() || !IsSeparator(prefix.back())) prefix += '\\';
  if (file.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    bool same = IsSeparator(prefix[i]) ? IsSeparator(file[i])
                                       : LowerAscii(prefix[i]) == LowerAscii(file[i]);
    if (!same) return false;
  }
  return true;
}

std::string AddressPathOf(const std::string& path) {
  if (!HasDrive(path, 0)) return path;
  return "/" + Replaced(path, '\\', '/');
}

std::string FileOfAddressPath(const std::string& address) {
  if (address.empty() || address[0] != '/' || !HasDrive(address, 1)) return address;
  return Replaced(address.substr(1), '/', '\\');
}

}  // namespace evidor::desk::paths
