#pragma once
// What each web-browser control of the browser desk shows. The program's side is the
// truth: the page a control was last navigated to, as published with its window. The
// frame in the browser reports the version it loaded; any other version than the
// control's page is repaired by showing the control's page again. Only the current page
// of a control is served, so no frame can settle on an older one.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "platform/desk/form.h"
#include "platform/desk/page_stream.h"

namespace evidor::desk {

// A file-system path as a URL path: every byte but the unreserved ones and "/" escaped.
std::string UrlPath(const std::string& path);

class FramePages {
 public:
  struct Page {
    std::string path;
    std::shared_ptr<const std::string> content;
    std::uint64_t version = 0;
    std::shared_ptr<PageStream> stream;  // a page still being written: its bytes so far
  };
  struct Found {
    WindowHandle window = 0;
    std::string control;
    std::shared_ptr<const std::string> content;
    std::shared_ptr<PageStream> stream;
  };

  // The address a frame loads for a page: its path and version.
  static std::string Url(const std::string& path, std::uint64_t version);

  // The control's page as the program has it now.
  void Set(WindowHandle window, const std::string& control, Page page);
  // Forgets the controls of every window not in `alive`.
  void Retain(const std::set<WindowHandle>& alive);

  // The page of this version and path while it is its control's current page.
  std::optional<Found> Find(std::uint64_t version, const std::string& path) const;
  // The address of the control's current page; "" when the desk has none.
  std::string CurrentUrl(WindowHandle window, const std::string& control) const;
  std::uint64_t CurrentVersion(WindowHandle window, const std::string& control) const;

  // The frame of a control reports version `loaded` (0: a page the desk no longer
  // has). Returns the address to show instead, or "" when the frame shows the right page
  // (or the desk has no page for it).
  std::string Loaded(WindowHandle window, const std::string& control, std::uint64_t loaded);
  // The version the control's frame last reported (0 before any report).
  std::uint64_t Shown(WindowHandle window, const std::string& control) const;

 private:
  struct Entry {
    Page page;
    std::uint64_t shown = 0;
  };
  std::map<std::pair<WindowHandle, std::string>, Entry> entries_;
};

}  // namespace evidor::desk
