/*
 * Implements the browser control's navigation and page bookkeeping. Navigate and ClickLink run
 * before-navigate and then Load, which reads the whole file into a shared string and only on
 * success replaces location, stream, version, document and pending updates together;
 * NavigateWritten does the same reset for a page fed through a stream. InsideAllowedDirs gates
 * ClickLink by comparing resolved real paths. Page versions come from one process-wide atomic
 * counter.
 */
#include "platform/desk/web_browser.h"

#include <sys/stat.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/desk/file_paths.h"
#include "platform/error.h"

namespace evidor::desk {

namespace {

// Atomic and shared by every control, so no two page readings get the same number; it starts at 1
// so that 0 can mean no page yet.
std::uint64_t NextPageVersion() {
  static std::atomic<std::uint64_t> next{1};
  return next++;
}

std::string RealPath(const std::string& path) {
  // A NUL inside the path would cut c_str short and resolve a different path, so such paths, like
  // empty ones, give "", the same as a path realpath cannot resolve.
  if (path.empty() || path.find('\0') != std::string::npos) return "";
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer) == nullptr) return "";
  return buffer;
}

}  // namespace

bool PageElement::IsTextInput() const {
  return kind == "text" || kind == "hidden" || kind == "password" || kind == "search" ||
         kind == "email" || kind == "tel" || kind == "url" || kind == "number" ||
         kind == "date" || kind == "file";
}

const PageElement* PageDocument::Item(const std::string& name) const {
  // Linear and first match wins, so of two elements sharing a name the earlier one in document
  // order is found.
  for (const auto& e : elements) {
    if (e.name == name || e.id == name) return &e;
  }
  return nullptr;
}

PageElement* PageDocument::Item(const std::string& name) {
  for (auto& e : elements) {
    if (e.name == name || e.id == name) return &e;
  }
  return nullptr;
}

bool InsideAllowedDirs(const std::string& path, const std::vector<std::string>& dirs,
                       std::string* real) {
  std::string file = RealPath(path);
  if (file.empty()) return false;
  struct stat st {};
  // The stat is of the resolved path, so a symbolic link counts by its target; directories and
  // other non-regular files are refused.
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  for (const auto& d : dirs) {
    std::string dir = RealPath(d);
    // A directory that cannot be resolved is skipped rather than failing the whole check.
    if (dir.empty()) continue;
    if (paths::IsInside(file, dir)) {
      if (real != nullptr) *real = file;
      return true;
    }
  }
  return false;
}

WebBrowser::WebBrowser(std::string name) : Control(ControlKind::Browser, std::move(name)) {}

void WebBrowser::Navigate(const std::string& path) {
  bool cancel = false;
  if (on_before_navigate) on_before_navigate(*this, path, cancel);
  if (!cancel) Load(path);
}

void WebBrowser::NavigateWritten(const std::string& path, std::shared_ptr<PageStream> stream) {
  location_ = path;
  page_ = nullptr;
  stream_ = std::move(stream);
  page_version_ = NextPageVersion();
  document_ = PageDocument{};
  updates_.clear();
}

std::shared_ptr<const std::string> WebBrowser::page() const {
  // A page read whole wins; otherwise the stream's content so far; null when there is neither.
  if (page_ || !stream_) return page_;
  return stream_->content();
}

void WebBrowser::ClickLink(const std::string& href, PageDocument document) {
  document_ = std::move(document);
  std::string address = paths::Join(paths::DirectoryOf(location_), href);
  bool cancel = false;
  if (on_before_navigate) on_before_navigate(*this, address, cancel);
  // Before-navigate sees every address, including ones the allowed-directory check then refuses.
  if (!cancel && InsideAllowedDirs(address, allowed_dirs)) Load(address);
}

void WebBrowser::SubmitForm(PageDocument document) {
  document_ = std::move(document);
  bool cancel = false;
  if (on_new_window) on_new_window(*this, cancel);
}

void WebBrowser::SetElementValue(const std::string& name, const std::string& value) {
  // The update is queued even when no element matches the name.
  if (PageElement* e = document_.Item(name)) e->value = value;
  updates_.emplace_back(name, value);
}

std::vector<std::pair<std::string, std::string>> WebBrowser::TakeElementUpdates() {
  // exchange leaves the list empty, so each update is handed out once.
  return std::exchange(updates_, {});
}

void WebBrowser::Load(const std::string& path) {
  if (on_download_begin) on_download_begin(*this);
  std::shared_ptr<std::string> content;
  {
    struct stat st {};
    std::ifstream in;
    // Only regular files are opened, so a directory path leaves content null and ends in the
    // error.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      in.open(path, std::ios::binary);
    }
    if (in.is_open()) {
      std::ostringstream buffer;
      buffer << in.rdbuf();
      if (!in.bad()) content = std::make_shared<std::string>(std::move(buffer).str());
    }
  }
  // Download complete runs even when reading failed, before the throw; the old page and version
  // stay because nothing is replaced until content exists.
  if (on_download_complete) on_download_complete(*this);
  if (!content) throw Error("Stránku " + path + " nelze načíst");
  location_ = path;
  page_ = std::move(content);
  stream_ = nullptr;
  page_version_ = NextPageVersion();
  document_ = PageDocument{};
  updates_.clear();
}

}  // namespace evidor::desk
