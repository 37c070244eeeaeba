// Addresses in a served page keep naming local files.
#include "platform/desk/page_addresses.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/desk/frame_pages.h"

namespace evidor::desk::page {
namespace {

TEST(LocalAddresses, EscapesWhatABrowserWouldReadAsFragmentQueryOrHost) {
  struct Case {
    const char* name;
    std::string in, out;
  };
  // Only src and background values get # and ? escaped; href gets only its leading // changed.
  // Values with a scheme, other attributes, script text and comments pass through unchanged, as do
  // non-UTF-8 bytes. The cut-off cases show that a whole text closes an open value at its end. An
  // unquoted value runs to a space or ">", so the "/" of a self-closing tag belongs to it.
  const std::vector<Case> cases = {
      {"plain path", "<img src=\"/data/img/a.gif\">", "<img src=\"/data/img/a.gif\">"},
      {"# in a folder", "<IMG SRC=\"/data/C#1/a.gif\">", "<IMG SRC=\"/data/C%231/a.gif\">"},
      {"? and # in a file, single quotes", "<img alt=x src='/d/a?b#c.gif'>",
       "<img alt=x src='/d/a%3Fb%23c.gif'>"},
      {"unquoted, spaces round =", "<img src = /d/a#1.gif border=0>",
       "<img src = /d/a%231.gif border=0>"},
      {"background of a cell", "<td background=\"/d/#/bg.gif\">", "<td background=\"/d/%23/bg.gif\">"},
      {"leading // of an image", "<img src=\"//tmp/img/a.gif\">", "<img src=\"/%2Ftmp/img/a.gif\">"},
      {"leading // of a link", "<a href=\"//tmp/x/doc;1\">d</a>", "<a href=\"/%2Ftmp/x/doc;1\">d</a>"},
      {"a link keeps # and ?", "<a href=\"#top\">t</a><a href=\"a?b\">", "<a href=\"#top\">t</a><a href=\"a?b\">"},
      {"addresses with a scheme", "<img src=\"data:image/gif;base64,R0#?\"><a href=\"http://x/#a\">",
       "<img src=\"data:image/gif;base64,R0#?\"><a href=\"http://x/#a\">"},
      {"other attributes", "<img title=\"a#b\" data-src=\"/a#b\">", "<img title=\"a#b\" data-src=\"/a#b\">"},
      {"script text", "<script>var s='<img src=\"/a#b\">';</script><img src=/a#b>",
       "<script>var s='<img src=\"/a#b\">';</script><img src=/a%23b>"},
      {"comment", "<!-- <img src=\"/a#b\"> --><p>#?</p>", "<!-- <img src=\"/a#b\"> --><p>#?</p>"},
      {"text and a lone <", "a < b #? <p>", "a < b #? <p>"},
      {"windows-1250 bytes", "<img src=\"/d/\xe8#.gif\">", "<img src=\"/d/\xe8%23.gif\">"},
      {"cut off in a value", "<img src=\"/a#b", "<img src=\"/a%23b"},
      {"cut off in a tag", "<img src", "<img src"},
      {"self-closing", "<img src=/a#b/>", "<img src=/a%23b/>"},
  };
  for (const auto& c : cases) EXPECT_EQ(LocalAddresses(c.in), c.out) << c.name;
}

TEST(LocalAddresses, APageAddressStartingWithTwoSlashesNamesNoHost) {
  // Expects the space, "#" and "?" to be percent-escaped, the leading // to become /%2F and the
  // number to be appended as the evidor query; a // further in stays as written.
  EXPECT_EQ(FramePages::Url("//tmp/a b/#?.htm", 7), "/%2Ftmp/a%20b/%23%3F.htm?evidor=7");
  EXPECT_EQ(FramePages::Url("/tmp//x.htm", 1), "/tmp//x.htm?evidor=1");
}

}  // namespace
}  // namespace evidor::desk::page
