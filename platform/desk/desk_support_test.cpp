// The pieces under the browser desk: JSON both ways, putting the bridge into a page,
// text measures, and the file dialog's filter.
#include <gtest/gtest.h>

#include "platform/desk/desk_metrics.h"
#include "platform/desk/desk_page.h"
#include "platform/desk/http_server.h"
#include "platform/desk/json.h"
#include "platform/desk/open_dialog.h"
#include "platform/error.h"

namespace evidor::desk {
namespace {

TEST(Json, ParsesWhatThePageSends) {
  json::Value v = json::Value::Parse(
      R"( {"t":"click","w":65537,"href":"sort;N\u00e1zev","doc":[{"v":"a\"b\\c\n","c":true}],)"
      R"("emoji":"\ud83d\ude00","lone":"\ud800x","n":-1.5e2,"z":null} )");
  EXPECT_EQ(v["t"].String(), "click");
  EXPECT_EQ(v["w"].Int(), 65537);
  EXPECT_EQ(v["href"].String(), "sort;Název");
  EXPECT_EQ(v["doc"].Items()[0]["v"].String(), "a\"b\\c\n");
  EXPECT_TRUE(v["doc"].Items()[0]["c"].Bool());
  EXPECT_EQ(v["emoji"].String(), "\xF0\x9F\x98\x80");
  EXPECT_EQ(v["lone"].String(), "\xEF\xBF\xBDx");
  EXPECT_EQ(v["n"].Number(), -150);
  EXPECT_TRUE(v["z"].IsNull());
  // Indexing a missing key yields a null value that can be indexed again, so chained lookups need
  // no checks.
  EXPECT_TRUE(v["missing"]["deeper"].IsNull());
  // Int takes a fallback, which it returns when the value is no number; "t" holds a string, so 7
  // comes back.
  EXPECT_EQ(v["t"].Int(7), 7);
}

TEST(Json, RefusesMalformedText) {
  // Each must throw Error: empty text, an unclosed object, a missing value, a trailing comma, a
  // raw control byte or a cut UTF-8 sequence in a string, a partial literal, two values, a missing
  // colon, an unknown escape, and junk after a number.
  for (const char* bad : {"", "{", "{\"a\":}", "[1,]", "\"\x01\"", "\"\xC3\"", "tru", "1 2",
                          "{\"a\" 1}", "\"\\x\"", "01x"}) {
    EXPECT_THROW(json::Value::Parse(bad), Error) << bad;
  }
}

TEST(Json, QuotesForAScriptElement) {
  EXPECT_EQ(json::Quote("a\"b\\c\n</script>"), "\"a\\\"b\\\\c\\u000a\\u003c/script\\u003e\"");
  EXPECT_EQ(json::Quote("Žluť"), "\"Žluť\"");
  EXPECT_EQ(json::Quote("bad\xFF"), "\"bad\\ufffd\"");
  EXPECT_EQ(json::Value::Parse(json::Quote("řádek\r\n\t")).String(), "řádek\r\n\t");
}

TEST(Bridge, GoesRightAfterTheHeadTagOfThePage) {
  const std::string s = "<script>X</script>";
  struct Case {
    std::string page;
    std::string expected;
  };
  // The head tag is matched without regard to case and with its attributes kept. "<header>" is not
  // taken for it. Without a head, the bridge goes before the whole page.
  for (const Case& c : std::vector<Case>{
           {"<html><HEAD><title>t</title></HEAD></html>",
            "<html><HEAD><script>X</script><title>t</title></HEAD></html>"},
           {"<html lang=cs><header>x</header>", "<html lang=cs><script>X</script><header>x</header>"},
           {"<head profile=\"a\">", "<head profile=\"a\"><script>X</script>"},
           {"<p>no head</p>", "<script>X</script><p>no head</p>"},
           {"", "<script>X</script>"},
       }) {
    EXPECT_EQ(page::InjectBridge(c.page, s), c.expected) << c.page;
  }
  std::string bridge = page::BridgeElement(70000, "Web\"Browser<1>ř", 12);
  for (unsigned char ch : bridge) EXPECT_LT(ch, 0x80);
  EXPECT_NE(bridge.find("(70000,\"Web\\u0022Browser\\u003c1\\u003e\\u0159\",12);</script>"),
            std::string::npos);
}

TEST(Metrics, TextWidthsAddUpAndWrapAtTheWidth) {
  Font f{"Tahoma", 8};
  Size one = metrics::TextExtent(f, "Ano");
  Size two = metrics::TextExtent(f, "AnoAno");
  EXPECT_GT(one.width, 0);
  EXPECT_LE(two.width, 2 * one.width);
  // Twice the text may measure up to one pixel less than twice its width.
  EXPECT_GE(two.width, 2 * one.width - 1);
  EXPECT_EQ(one.height, metrics::LineHeight(f));
  EXPECT_GT(metrics::TextExtent(Font{"Tahoma", 16}, "Ano").width, one.width);
  Size word = metrics::TextExtent(f, "slovo");
  // A width of one word plus 2 holds "slovo" but not "slovo slovo", so there are three lines, each
  // one word wide.
  Size wrapped = metrics::WrappedTextExtent(f, "slovo slovo slovo", word.width + 2);
  EXPECT_EQ(wrapped, (Size{word.width, 3 * one.height}));
  // "\r\n" and "\n" both end a line, and the empty line counts: a, b, empty, c make four lines.
  EXPECT_EQ(metrics::WrappedTextExtent(f, "a\r\nb\n\nc", 500).height, 4 * one.height);
  // A word wider than the line stands alone.
  EXPECT_EQ(metrics::WrappedTextExtent(f, "slovo", 3).width, word.width);
  EXPECT_EQ(metrics::FrameExtent(BorderStyle::None), (Size{0, 0}));
}

TEST(OpenDialog, FiltersArePairsOfDescriptionAndPatterns) {
  OpenDialog d;
  d.filter = "Obrázky|*.bmp;*.gif;*.jpg;*.tif|Textové dokumenty|*.doc;*.txt|"
             "Všechny soubory (*.*)|*.*";
  // The filter is split at "|" into description and pattern pairs, and each pattern part is split
  // at ";".
  auto f = d.Filters();
  ASSERT_EQ(f.size(), 3U);
  EXPECT_EQ(f[0].first, "Obrázky");
  EXPECT_EQ(f[0].second, (std::vector<std::string>{"*.bmp", "*.gif", "*.jpg", "*.tif"}));
  EXPECT_EQ(f[2].second, std::vector<std::string>{"*.*"});
  // A trailing "|" with nothing after it adds no pair.
  d.filter = "A|*.a|";
  EXPECT_EQ(d.Filters().size(), 1U);
}

TEST(Http, PercentDecodingLeavesBadEscapes) {
  // A "%" without two hex digits after it stays as written, and "+" is not turned into a space.
  EXPECT_EQ(http::PercentDecode("/a%20b/%C4%8D%"), "/a b/č%");
  EXPECT_EQ(http::PercentDecode("100%zz+"), "100%zz+");
  http::Request r;
  r.query = "since=5&name=P%C5%99%C3%ADloha.pdf&e";
  EXPECT_EQ(r.Query("since"), "5");
  EXPECT_EQ(r.Query("name"), "Příloha.pdf");
  // A key without "=" gives an empty value, just like a key that is absent.
  EXPECT_EQ(r.Query("e"), "");
  EXPECT_EQ(r.Query("x"), "");
}

}  // namespace
}  // namespace evidor::desk
