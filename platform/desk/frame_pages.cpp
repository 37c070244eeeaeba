/*
 * Keeps, for each window and control pair, the page the program last published and the version its
 * frame last reported. Set replaces the page while leaving the report in place. Find serves a
 * request only while it names a control's current page. Loaded records a frame's report and
 * returns the address to show again when the report differs. Retain drops the entries of windows
 * that are gone.
 */
#include "platform/desk/frame_pages.h"

#include "platform/desk/file_paths.h"

namespace evidor::desk {

// Each byte outside the plain set becomes %XX in upper-case hex; bytes are read as unsigned, so
// every byte of a multibyte character is escaped. "Mapy a data" becomes "Mapy%20a%20data".
std::string UrlPath(const std::string& path) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  // "//name/…" would name a host: its second slash goes escaped (the desk decodes it).
  if (out.compare(0, 2, "//") == 0) out.replace(1, 1, "%2F");
  return out;
}

std::string FramePages::Url(const std::string& path, std::uint64_t version) {
  return UrlPath(paths::AddressPathOf(path)) + "?evidor=" + std::to_string(version);
}

void FramePages::Set(WindowHandle window, const std::string& control, Page page) {
  // operator[] creates the entry on first Set. A later Set replaces only the page and keeps
  // `shown`.
  Entry& e = entries_[{window, control}];
  e.page = std::move(page);
}

void FramePages::Retain(const std::set<WindowHandle>& alive) {
  std::erase_if(entries_, [&](const auto& item) { return alive.count(item.first.first) == 0; });
}

std::optional<FramePages::Found> FramePages::Find(std::uint64_t version,
                                                  const std::string& path) const {
  for (const auto& [key, e] : entries_) {
    if (e.page.version == version && e.page.path == path && (e.page.content || e.page.stream)) {
      return Found{key.first, key.second, e.page.content, e.page.stream};
    }
  }
  return std::nullopt;
}

std::string FramePages::CurrentUrl(WindowHandle window, const std::string& control) const {
  auto it = entries_.find({window, control});
  // Version 0 means no page was ever published for the control.
  if (it == entries_.end() || it->second.page.version == 0) return "";
  return Url(it->second.page.path, it->second.page.version);
}

std::uint64_t FramePages::CurrentVersion(WindowHandle window, const std::string& control) const {
  auto it = entries_.find({window, control});
  return it == entries_.end() ? 0 : it->second.page.version;
}

std::string FramePages::Loaded(WindowHandle window, const std::string& control,
                               std::uint64_t loaded) {
  auto it = entries_.find({window, control});
  if (it == entries_.end()) return "";
  // The report is stored even when the answer is "".
  it->second.shown = loaded;
  // With page version 21, a report of 20, 22 or 0 returns the address for 21; a report of 21
  // returns "".
  if (it->second.page.version == 0 || it->second.page.version == loaded) return "";
  return Url(it->second.page.path, it->second.page.version);
}

std::uint64_t FramePages::Shown(WindowHandle window, const std::string& control) const {
  auto it = entries_.find({window, control});
  return it == entries_.end() ? 0 : it->second.shown;
}

}  // namespace evidor::desk
