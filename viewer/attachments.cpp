// Attached files on disk: names confined to their folder, deletion. Copies are in
// attachment_copy.cpp (attachment_copy_win.cpp).
#include "viewer/attachments.h"

#include <filesystem>
#include <system_error>

#include "platform/error.h"
#include "platform/text/text.h"
#include "util/string_helpers.h"

namespace evidor {

namespace {

namespace fs = std::filesystem;

// True when `path`, with every link in it followed, still lies in `directory` (itself
// resolved, so a documents folder that is a link to another disk keeps working).
bool ResolvesInside(const std::string& directory, const std::string& path) {
  std::error_code ec;
  const fs::path real_dir = fs::weakly_canonical(directory.empty() ? "." : directory, ec);
  if (ec) return true;  // nothing there to lead anywhere; the file operation reports it
  const fs::path real = fs::weakly_canonical(path, ec);
  if (ec) return true;
  const fs::path rel = real.lexically_relative(real_dir);
  return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

std::string PathInside(const std::string& directory, const std::string& name) {
  std::string normal = ReplaceChar(name, '\\', '/');
  std::size_t start = 0;
  while (start <= normal.size()) {
    std::size_t end = normal.find('/', start);
    if (end == std::string::npos) end = normal.size();
    if (normal.compare(start, end - start, "..") == 0) {
      throw Error("Soubor " + name + " leží mimo složku " + directory);
    }
    start = end + 1;
  }
  const std::string joined = directory + normal;
  // A link inside the folder (to a file or a folder) must not lead out of it either.
  if (!ResolvesInside(directory, joined)) {
    throw Error("Soubor " + name + " leží mimo složku " + directory);
  }
  return joined;
}

void DeleteAttachment(const std::string& path) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return;
  if (!fs::remove(path, ec) || ec) throw Error("Nelze smazat soubor '" + path + "'");
}

std::string AttachmentName(const std::string& directory, const std::string& name) {
  std::error_code ec;
  // A file system that ignores case finds the file by any spelling of its name: the
  // name it is stored under is the one in the folder's list.
  const std::string wanted = text::Lower(name);
  std::string stored;
  for (const auto& entry : fs::directory_iterator(directory, ec)) {
    const std::string candidate = entry.path().filename().string();
    if (candidate == name) return name;
    if (stored.empty() && text::Lower(candidate) == wanted && IsRegularFile(directory + candidate))
      stored = candidate;
  }
  return stored.empty() ? name : stored;
}

bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

}  // namespace evidor
