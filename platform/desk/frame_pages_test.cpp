// What each control's frame must show: only the current page of a control is served, a
// frame that reports another version is told the current one.
#include "platform/desk/frame_pages.h"

#include <gtest/gtest.h>

namespace evidor::desk {
namespace {

FramePages::Page PageOf(const std::string& path, std::uint64_t version) {
  return FramePages::Page{path, std::make_shared<const std::string>("v" + std::to_string(version)),
                          version, nullptr};
}

TEST(FramePages, OnlyTheCurrentPageOfAControlIsServed) {
  FramePages pages;
  pages.Set(7, "MapBrowser", PageOf("/w/mapa.htm", 10));
  pages.Set(7, "MapBrowser", PageOf("/w/mapa.htm", 11));
  pages.Set(8, "WebBrowser1", PageOf("/w/Tisk.htm", 12));
  struct Case {
    std::uint64_t version;
    const char* path;
    WindowHandle window;  // 0: not served
  };
  for (const Case& c : std::vector<Case>{{11, "/w/mapa.htm", 7},
                                         {10, "/w/mapa.htm", 0},  // replaced by 11
                                         {12, "/w/Tisk.htm", 8},
                                         {12, "/w/mapa.htm", 0},  // another path
                                         {0, "/w/mapa.htm", 0}}) {
    auto found = pages.Find(c.version, c.path);
    EXPECT_EQ(found ? found->window : 0, c.window) << c.version << " " << c.path;
  }
  EXPECT_EQ(*pages.Find(11, "/w/mapa.htm")->content, "v11");
  EXPECT_EQ(pages.Find(12, "/w/Tisk.htm")->control, "WebBrowser1");
}

TEST(FramePages, ALoadedVersionOtherThanTheCurrentOneIsRepaired) {
  FramePages pages;
  pages.Set(7, "MapBrowser", PageOf("/w/Mapy a data/mapa.htm", 21));
  const std::string current = "/w/Mapy%20a%20data/mapa.htm?evidor=21";
  struct Case {
    WindowHandle window;
    const char* control;
    std::uint64_t loaded;
    std::string expected;
  };
  for (const Case& c : std::vector<Case>{
           {7, "MapBrowser", 21, ""},         // the right page
           {7, "MapBrowser", 20, current},    // an older one stayed in the frame
           {7, "MapBrowser", 22, current},    // a page the program never published
           {7, "MapBrowser", 0, current},     // a page the desk no longer has
           {7, "Other", 20, ""},              // a control without pages
           {9, "MapBrowser", 20, ""},         // a window that is gone
       }) {
    EXPECT_EQ(pages.Loaded(c.window, c.control, c.loaded), c.expected)
        << c.window << " " << c.control << " " << c.loaded;
  }
  EXPECT_EQ(pages.Shown(7, "MapBrowser"), 0U);  // the last report
  pages.Loaded(7, "MapBrowser", 21);
  EXPECT_EQ(pages.Shown(7, "MapBrowser"), 21U);
}

TEST(FramePages, WindowsThatAreGoneAreForgotten) {
  FramePages pages;
  pages.Set(7, "MapBrowser", PageOf("/w/mapa.htm", 1));
  pages.Set(8, "WebBrowser1", PageOf("/w/Tisk.htm", 2));
  pages.Retain({8});
  EXPECT_EQ(pages.CurrentUrl(7, "MapBrowser"), "");
  EXPECT_FALSE(pages.Find(1, "/w/mapa.htm"));
  EXPECT_EQ(pages.CurrentUrl(8, "WebBrowser1"), "/w/Tisk.htm?evidor=2");
  EXPECT_EQ(pages.CurrentVersion(8, "WebBrowser1"), 2U);
}

}  // namespace
}  // namespace evidor::desk
