// POSIX paths: "/" separates, a path is its own address.
#include "platform/desk/file_paths.h"

namespace evidor::desk::paths {

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  // A path without "/" names no folder, so its folder is the current one, ".".
  if (slash == std::string::npos) return ".";
  return path.substr(0, slash);
}

std::string Join(const std::string& dir, const std::string& name) { return dir + "/" + name; }

bool IsInside(const std::string& file, const std::string& dir) {
  std::string prefix = dir;
  // The added "/" keeps "/a/bc" from counting as inside "/a/b". The folder itself fails too, being
  // shorter than its own prefix.
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  return file.compare(0, prefix.size(), prefix) == 0;
}

std::string AddressPathOf(const std::string& path) { return path; }

std::string FileOfAddressPath(const std::string& address) { return address; }

}  // namespace evidor::desk::paths
