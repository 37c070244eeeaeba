/*
 * Tests the page frame: whole pages compared with the expected head and foot files, and byte
 * checks of the windows-1250 conversion and escaping. Other tests check flushing across buffer
 * boundaries, that a page stream gets exactly the file's bytes, error messages for files that
 * cannot be created or written, and cursor restoration when BuildPage fails. The small helpers are
 * covered too: title line, marks, IconOrText, DateText, alias-based names and StaysInside. Each
 * PageWriter is closed, and destroyed with its block, before Page() reads the file back.
 */
#include "pages/page_frame.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "db/aliases.h"
#include "pages/page_test_support.h"
#include "platform/error.h"
#include "platform/registry/registry.h"

namespace evidor {
namespace {

using testing::PageTest;
using testing::ReadBytes;
using testing::SamePage;

class PageFrameTest : public PageTest {};

TEST_F(PageFrameTest, EmptyPageIsHeadAndFoot) {
  BuildPage(pageFile_, [](PageWriter&) { return std::string(); });
  EXPECT_TRUE(SamePage(Expected("head.htm") + Expected("foot.htm"), Page()));
}

TEST_F(PageFrameTest, FootCarriesExtraTextBeforeClosingHtml) {
  BuildPage(pageFile_, [](PageWriter&) { return std::string("<script>x</script>"); });
  std::string page = Page();
  std::string tail = "</table></BODY><script>x</script>\r\n</HTML>\r\n";
  ASSERT_GE(page.size(), tail.size());
  EXPECT_EQ(tail, page.substr(page.size() - tail.size()));
}

TEST_F(PageFrameTest, WritesWindows1250WithReferencesForOtherCharacters) {
  struct Case {
    std::string text;
    bool escaped;
    std::string bytes;
  };
  // Text goes through Text and is escaped; markup goes through << unchanged. A reference typed as
  // text keeps its "&" escaped, so the page shows it literally, while "%" and apostrophes pass as
  // they stand.
  const Case cases[] = {
      {"Žluťoučký kůň", true, "\x8Elu\x9Dou\xE8k\xFD k\xF9\xF2"},
      {"Ωmega 中", true, "&#937;mega &#20013;"},
      {"a < b & \"c\" > d", true, "a &lt; b &amp; &quot;c&quot; &gt; d"},
      {"&#937; stays text", true, "&amp;#937; stays text"},
      {"it's 100%", true, "it's 100%"},
      {"<b>markup</b>", false, "<b>markup</b>"},
  };
  for (const Case& c : cases) {
    {
      PageWriter out(pageFile_);
      if (c.escaped) {
        out.Text(c.text);
      } else {
        out << c.text;
      }
      out.Close();
    }
    EXPECT_EQ(c.bytes, Page()) << c.text;
  }
}

TEST_F(PageFrameTest, LongPagesKeepEveryCharacterWhole) {
  // Far more than one buffer of two-byte characters, with an odd start so that
  // buffer boundaries fall inside characters if the writer cut blindly.
  std::string text = "x";
  // About 400 KB of two-byte characters, several flush thresholds long. Every 1000-byte piece
  // after the leading "x" ends in the middle of a č.
  for (int i = 0; i < 200000; ++i) text += "č";
  {
    PageWriter out(pageFile_);
    for (std::size_t at = 0; at < text.size(); at += 1000) out << text.substr(at, 1000);
    out.Line("");
    out.Close();
  }
  // Each two-byte character must come out as exactly one byte, with none lost or doubled at a cut.
  std::string expected = "x" + std::string(200000, '\xE8') + "\r\n";
  EXPECT_EQ(expected, Page());
}

TEST_F(PageFrameTest, APageShownWhileWrittenIsTheFileByteForByte) {
  // Many buffers of text with two-byte characters, written once without anybody showing
  // it and once with a stream opened for the file.
  auto write = [&] {
    PageWriter out(pageFile_);
    // 20000 short lines with two-byte characters, well past several flushes.
    for (int i = 0; i < 20000; ++i) out << "<tr><td>Žďár " << i << "</td></tr>" << "\r\n";
    out.Close();
    return Page();
  };
  const std::string alone = write();
  // With a stream opened for pageFile_, the second write must leave the same file and hand the
  // stream exactly those bytes, finished.
  std::shared_ptr<desk::PageStream> stream = desk::OpenPageStream(pageFile_);
  const std::string streamed = write();
  EXPECT_EQ(alone, streamed);
  ASSERT_TRUE(stream->done());
  ASSERT_NE(stream->content(), nullptr);
  EXPECT_EQ(*stream->content(), streamed);
  // A page given up half-way ends its stream unfinished.
  stream = desk::OpenPageStream(pageFile_);
  // A body that throws must end the stream as done but with no content.
  EXPECT_THROW(BuildPage(pageFile_,
                         [](PageWriter& out) -> std::string {
                           out << "half";
                           throw Error("selhalo");
                         }),
               Error);
  EXPECT_TRUE(stream->done());
  EXPECT_EQ(stream->content(), nullptr);
}

// The message names the file and says why in Czech, for a file that cannot be made and
// for a disk that is full (the C library's own reasons are English).
TEST_F(PageFrameTest, AFileThatCannotBeWrittenIsAnErrorNamingTheFileAndWhy) {
  struct Case {
    std::string file, message;
  };
  const Case cases[] = {
      {root_ + "/no/such/dir/Tisk.htm", "Nelze vytvořit soubor " + root_ +
                                            "/no/such/dir/Tisk.htm (soubor nebo složka "
                                            "neexistuje)"},
      {"/dev/full", "Chyba zápisu do souboru /dev/full (na disku není volné místo)"},
  };
  for (const Case& c : cases) {
    // Skipped where /dev/full does not exist.
    if (c.file == "/dev/full" && !std::filesystem::exists(c.file)) continue;  // not on Windows
    try {
      BuildPage(c.file, [](PageWriter&) { return std::string(); });
      ADD_FAILURE() << "no error for " << c.file;
    } catch (const Error& e) {
      EXPECT_EQ(c.message, e.what());
    }
    EXPECT_EQ(desk::Cursor::Default, desk_.GetCursor());
  }
}

TEST_F(PageFrameTest, FailingBodyRestoresCursorAndPropagates) {
  bool busyInside = false;
  EXPECT_THROW(BuildPage(pageFile_,
                         [&](PageWriter& out) -> std::string {
                           // Records whether the busy cursor was up while the body ran.
                           busyInside = desk_.GetCursor() == desk::Cursor::HourGlass;
                           out << "half";
                           throw Error("selhalo");
                         }),
               Error);
  EXPECT_TRUE(busyInside);
  EXPECT_EQ(desk::Cursor::Default, desk_.GetCursor());
  // The file is closed: it can be written again at once.
  BuildPage(pageFile_, [](PageWriter&) { return std::string(); });
  EXPECT_TRUE(SamePage(Expected("head.htm") + Expected("foot.htm"), Page()));
}

TEST_F(PageFrameTest, TitleHeadingIsOneLineWithThePrintButton) {
  {
    PageWriter out(pageFile_);
    WriteTitleHeading(out, "Výpis z Evidoru A&B");
    out.Close();
  }
  // The whole title block is one CR LF line, with "&" in the heading escaped.
  EXPECT_EQ(text::Utf8ToCp1250(
                "<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"4\"><tr><td>"
                "<INPUT type=\"button\" value=\"  Tisk  \" onClick={window.print()}></td>"
                "<td class=\"titleRight\" align=\"right\">Výpis z Evidoru A&amp;B</td></tr>"
                "</table>\r\n"),
            Page());
}

TEST_F(PageFrameTest, Marks) {
  const std::string dir = env_.evidorDataDir;
  EXPECT_EQ("vložit", InsertMark(env_, false));
  EXPECT_EQ("<img src=\"" + dir + "vlozit.gif\" border=\"0\">", InsertMark(env_, true));
  EXPECT_EQ("<img src=\"" + dir + "upravit.gif\" border=\"0\">", EditMark(env_));
  EXPECT_EQ("<img src=\"" + dir + "smazat.gif\" border=\"0\">", DeleteMark(env_));
  EXPECT_EQ("<img src=\"" + dir + "mapa.gif\" border=\"0\">", MapMark(env_));
  // The marks do not look for their files.
  PageEnv elsewhere = env_;
  elsewhere.evidorDataDir = "/nowhere/";
  // The marks only join strings: a directory that does not exist is used as given.
  EXPECT_EQ("<img src=\"/nowhere/mapa.gif\" border=\"0\">", MapMark(elsewhere));
}

TEST_F(PageFrameTest, IconOrText) {
  const struct {
    std::string name;
    std::string markup;
  } cases[] = {
      {"foto", "<img src=\"" + env_.evidorDataDir + "foto.gif\" border=\"0\">"},
      {"Dokumenty", "Dokumenty"},
      {"a<b>", "a&lt;b&gt;"},
      {"../Ikony/A1a", "../Ikony/A1a"},  // an image outside the directory is not used
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.markup, IconOrText(env_, c.name)) << c.name;
}

TEST_F(PageFrameTest, DateTextIsTodayInTheShortFormat) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Built without leading zeros, as day.month.year; env_ carries a fixed date text, so it is
  // cleared here.
  std::string today = std::to_string(local.tm_mday) + "." + std::to_string(local.tm_mon + 1) +
                      "." + std::to_string(local.tm_year + 1900);
  PageEnv env = env_;
  env.date.clear();
  EXPECT_EQ(today, DateText(env));
  EXPECT_EQ("13.12.2024", DateText(env_));
}

TEST_F(PageFrameTest, PageFileAndIconsComeFromTheAliases) {
  // Without the aliases the names stay as the alias texts.
  EXPECT_EQ("Pracovní:/Tisk.htm", PageFileName());
  // Aliases written under the product key are seen on the next call; both names are read at call
  // time.
  registry::Key aliases = registry::Key::Create(registry::Root::CurrentUser,
                                                std::string(kProductKey) + "\\Aliases");
  aliases.WriteString("Pracovní", workDir_);
  aliases.WriteString("Ikony", iconDir_);
  EXPECT_EQ(workDir_ + "Tisk.htm", PageFileName());
  PageEnv env = CurrentPageEnv(evidorDir_, true);
  EXPECT_EQ(evidorDir_, env.evidorDataDir);
  EXPECT_EQ(iconDir_, env.iconDir);
  EXPECT_TRUE(env.isSignDatabase);
  EXPECT_TRUE(env.date.empty());
}

TEST(StaysInside, RefusesParentComponents) {
  // A ".." name is refused whether it is the whole name or a component after "/" or "\".
  EXPECT_TRUE(StaysInside("a.jpg"));
  EXPECT_TRUE(StaysInside("sub/a.jpg"));
  EXPECT_TRUE(StaysInside("a..b.jpg"));
  EXPECT_FALSE(StaysInside("../a.jpg"));
  EXPECT_FALSE(StaysInside("sub/../../a.jpg"));
  EXPECT_FALSE(StaysInside("..\\a.jpg"));
  EXPECT_FALSE(StaysInside(".."));
}

}  // namespace
}  // namespace evidor
