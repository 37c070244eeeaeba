// Windows paths in the desk: a page under a drive is served, and its addresses lead back
// to its files.
#include "platform/desk/file_paths.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/desk/frame_pages.h"
#include "platform/desk/page_addresses.h"

namespace evidor::desk {
namespace {

TEST(WindowsPaths, AFileAndItsAddressPathLeadToEachOther) {
  struct Case {
    std::string file, address;
  };
  const std::vector<Case> cases = {
      {"C:\\Mapy\\Tisk.htm", "/C:/Mapy/Tisk.htm"},
      {"d:\\Mapy Ω\\okres\\a#1.gif", "/d:/Mapy Ω/okres/a#1.gif"},
      {"C:\\", "/C:/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(paths::AddressPathOf(c.file), c.address) << c.file;
    EXPECT_EQ(paths::FileOfAddressPath(c.address), c.file) << c.address;
  }
  // A page may write its folders with "/"; they are the same file.
  EXPECT_EQ(paths::AddressPathOf("C:/Mapy/x.gif"), "/C:/Mapy/x.gif");
  // Anything that is no drive path stays as it is, either way.
  for (const std::string other : {"img\\a.gif", "/etc/passwd", "//server/share/a.gif", "C:",
                                  "C:a.gif", "/C:", "record;12", ""}) {
    EXPECT_EQ(paths::AddressPathOf(other), other) << other;
    EXPECT_EQ(paths::FileOfAddressPath(other), other) << other;
  }
}

TEST(WindowsPaths, FoldersAndLinksOfAPage) {
  EXPECT_EQ(paths::DirectoryOf("C:\\Mapy\\Tisk.htm"), "C:\\Mapy");
  EXPECT_EQ(paths::DirectoryOf("C:\\Mapy/sub/Tisk.htm"), "C:\\Mapy/sub");
  EXPECT_EQ(paths::DirectoryOf("Tisk.htm"), ".");
  EXPECT_EQ(paths::Join("C:\\Mapy", "record;12"), "C:\\Mapy\\record;12");
  // Names ignore case; a folder holds what lies below it, not its namesakes beside it.
  EXPECT_TRUE(paths::IsInside("C:\\Mapy\\img\\a.gif", "c:\\mapy"));
  EXPECT_TRUE(paths::IsInside("C:\\Mapy\\img\\a.gif", "C:\\Mapy\\"));
  EXPECT_FALSE(paths::IsInside("C:\\Mapy2\\a.gif", "C:\\Mapy"));
  EXPECT_FALSE(paths::IsInside("C:\\Mapy", "C:\\Mapy"));
  EXPECT_FALSE(paths::IsInside("D:\\Mapy\\a.gif", "C:\\Mapy"));
}

TEST(WindowsPaths, APageUnderADriveIsAddressedAsAPath) {
  // A browser would read "C:" as a scheme: the drive goes behind a "/".
  EXPECT_EQ(FramePages::Url("C:\\Mapy\\Tisk.htm", 7), "/C%3A/Mapy/Tisk.htm?evidor=7");
  // Links go to the desk's bridge as written.
  EXPECT_EQ(page::LocalAddresses("<img src=\"C:\\Ikony\\A#1.gif\"><a href=\"C:\\Mapy\\x.htm\">"),
            "<img src=\"/C:/Ikony/A%231.gif\"><a href=\"C:\\Mapy\\x.htm\">");
  // Relative addresses the browser resolves against the page's own address.
  EXPECT_EQ(page::LocalAddresses("<img src=\"img\\a.gif\"><a href=\"record;12\">"),
            "<img src=\"img\\a.gif\"><a href=\"record;12\">");
}

}  // namespace
}  // namespace evidor::desk
