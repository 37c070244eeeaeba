// A page sent while it is written: the pieces joined are exactly the page the desk sends
// whole (addresses made local, the bridge after the head tag), whatever the pieces' sizes,
// and the first rows go out before the last are written.
#include "platform/desk/page_body.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/desk/desk_page.h"
#include "platform/desk/page_addresses.h"

namespace evidor::desk::page {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const std::string kBridge = "<script>bridge()</script>";

// Everything the body gives until it ends, waits or fails.
std::string PullAll(PageBody& body, http::BodySource::Next& last, bool& woken) {
  std::string out;
  for (;;) {
    std::string piece;
    last = body.Pull(piece, [&woken] { woken = true; });
    if (last != http::BodySource::Next::kPiece) return out;
    out += piece;
  }
}

TEST(PageBody, PiecesOfAnySizeJoinToThePageSentWhole) {
  const std::string pages[] = {
      "<html><head><title>t</title></head><body><img src=\"/w/a#1.gif\">"
      "<!-- <img src=\"/x#y\"> --><a href=\"//srv/x\">x</a><script>if(a<b)'<img src=#'</script>"
      "<style>td{background:url(a?b)}</style><td background='/p?q.gif'>Str\xe1nka</td>"
      "<img src=/u#v.gif alt=x></body></html>",
      "<body>no head<img src=\"a#b\"></body>",
      "<HTML><HEAD>\r\n<title>x</title></HEAD><body><a href=\"record;1\">1</a></body></HTML>",
      "",
  };
  for (const std::string& page : pages) {
    const std::string whole = InjectBridge(LocalAddresses(page), kBridge);
    for (std::size_t size : {1u, 2u, 3u, 5u, 13u, 64u, 100000u}) {
     // However much of it goes out while it is written, kept in memory or in a file.
     for (std::size_t early : {PageBody::kWhileWritten, std::size_t{0}, std::size_t{20}}) {
     for (std::size_t kept : {PageStream::kKeptInMemory, std::size_t{7}}) {
      auto stream = std::make_shared<PageStream>("/w/Tisk.htm", kept);
      PageBody body(stream, kBridge, early);
      std::string got;
      http::BodySource::Next last{};
      bool woken = false;
      for (std::size_t at = 0; at < page.size(); at += size) {
        stream->Append(std::string_view(page).substr(at, size));
        got += PullAll(body, last, woken);
        ASSERT_EQ(last, http::BodySource::Next::kWait) << page << " / " << size;
      }
      stream->Finish(true);
      got += PullAll(body, last, woken);
      EXPECT_EQ(last, http::BodySource::Next::kEnd);
      EXPECT_EQ(got, whole) << "pieces of " << size << ", " << early << " early, " << kept
                            << " in memory";
     }
     }
    }
  }
}

TEST(PageBody, TheFirstRowsGoOutWithTheBridgeBeforeTheRestIsWritten) {
  auto stream = std::make_shared<PageStream>("/w/Tisk.htm");
  PageBody body(stream, kBridge);
  http::BodySource::Next last{};
  bool woken = false;
  // Nothing written yet: the body waits and is woken by the first bytes.
  EXPECT_EQ(PullAll(body, last, woken), "");
  EXPECT_EQ(last, http::BodySource::Next::kWait);
  stream->Append("<html><head><title>t</title></head><body><table>");
  EXPECT_TRUE(woken);
  stream->Append("<tr><td><a href=\"record;1\">1</a></td></tr><tr><td><a href=\"rec");
  std::string first = PullAll(body, last, woken);
  EXPECT_EQ(last, http::BodySource::Next::kWait);
  EXPECT_THAT(first, HasSubstr("<head>" + kBridge + "<title>"));
  EXPECT_THAT(first, HasSubstr("record;1"));
  EXPECT_THAT(first, Not(HasSubstr("rec\"")));  // a cut tag waits for its end
  stream->Append("ord;2\">2</a></td></tr></table></body></html>");
  stream->Finish(true);
  std::string rest = PullAll(body, last, woken);
  EXPECT_EQ(last, http::BodySource::Next::kEnd);
  EXPECT_EQ(first + rest, InjectBridge(LocalAddresses("<html><head><title>t</title></head>"
                                                      "<body><table><tr><td><a href=\"record;1\">1</a>"
                                                      "</td></tr><tr><td><a href=\"record;2\">2</a>"
                                                      "</td></tr></table></body></html>"),
                                       kBridge));
}

TEST(PageBody, WhileThePageIsWrittenOnlyItsFirstScreensGoOut) {
  auto stream = std::make_shared<PageStream>("/w/Tisk.htm");
  constexpr std::size_t kEarly = 1000;
  PageBody body(stream, kBridge, kEarly);
  http::BodySource::Next last{};
  bool woken = false;
  const std::string head = "<html><head><title>t</title></head><body><table>";
  std::string rows;
  for (int i = 0; i < 200; ++i) rows += "<tr><td>" + std::to_string(i) + "</td></tr>";
  stream->Append(head + rows);
  std::string early = PullAll(body, last, woken);
  EXPECT_EQ(last, http::BodySource::Next::kWait);
  EXPECT_THAT(early, HasSubstr("<td>0</td>"));
  EXPECT_GE(early.size(), kEarly - 20);  // all but a cut tag
  EXPECT_LE(early.size(), kEarly + kBridge.size());
  // More rows wake nobody: the rest waits for the end of the page.
  woken = false;
  stream->Append("<tr><td>last</td></tr></table></body></html>");
  EXPECT_FALSE(woken);
  EXPECT_EQ(PullAll(body, last, woken), "");
  EXPECT_EQ(last, http::BodySource::Next::kWait);
  stream->Finish(true);
  EXPECT_TRUE(woken);
  std::string rest = PullAll(body, last, woken);
  EXPECT_EQ(last, http::BodySource::Next::kEnd);
  EXPECT_EQ(early + rest,
            InjectBridge(head + rows + "<tr><td>last</td></tr></table></body></html>", kBridge));
}

TEST(PageBody, APageGivenUpHalfWayIsCutNotEnded) {
  auto stream = std::make_shared<PageStream>("/w/Tisk.htm");
  PageBody body(stream, kBridge);
  http::BodySource::Next last{};
  bool woken = false;
  stream->Append("<html><head></head><body><table><tr><td>1</td></tr>");
  PullAll(body, last, woken);
  stream->Finish(false);
  PullAll(body, last, woken);
  EXPECT_EQ(last, http::BodySource::Next::kFail);
}

TEST(PageStream, ALongPageIsKeptInATemporaryFileAndReadBackExactly) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("evidor-page-stream-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string page;
  for (int i = 0; page.size() < 5000; ++i)
    page += "<tr><td>\x8a\xe1p " + std::to_string(i) + "</td></tr>\r\n";
  page += std::string("\0 end", 5);
  {
    PageStream stream((dir / "Tisk.htm").string(), 1000);
    std::string early;
    for (std::size_t at = 0; at < page.size(); at += 333) {
      stream.Append(std::string_view(page).substr(at, 333));
      // Read while written, also across the point where the page left memory.
      PageStream::Piece piece = stream.Read(early.size(), 500);
      EXPECT_FALSE(piece.done);
      early += piece.bytes;
    }
    EXPECT_EQ(early, page.substr(0, early.size()));
    stream.Finish(true);
    EXPECT_EQ(stream.content(), nullptr);  // not held in memory
    std::string whole;
    PageStream::Piece piece;
    do {
      piece = stream.Read(whole.size(), 77);
      whole += piece.bytes;
    } while (!piece.done);
    EXPECT_TRUE(piece.complete);
    EXPECT_EQ(whole, page);
    EXPECT_TRUE(stream.Read(page.size() + 10, 77).complete);
  }
  // The temporary file is gone with the stream; the page file was never touched.
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  std::filesystem::remove_all(dir);
}

TEST(PageStream, OnlyTheWriterOfTheOpenedPathTakesItAndOnlyOnce) {
  auto opened = OpenPageStream("/w/Tisk.htm");
  EXPECT_EQ(TakePageStream("/w/Other.htm"), nullptr);
  EXPECT_EQ(TakePageStream("/w/Tisk.htm"), opened);
  EXPECT_EQ(TakePageStream("/w/Tisk.htm"), nullptr);
  // A stream nobody shows any more is not fed.
  { auto gone = OpenPageStream("/w/Gone.htm"); }
  EXPECT_EQ(TakePageStream("/w/Gone.htm"), nullptr);
  // The whole page once written; nothing of a page given up.
  opened->Append("<html>");
  EXPECT_EQ(opened->content(), nullptr);
  opened->Finish(true);
  ASSERT_NE(opened->content(), nullptr);
  EXPECT_EQ(*opened->content(), "<html>");
  auto abandoned = OpenPageStream("/w/Tisk.htm");
  abandoned->Append("<html>");
  abandoned->Finish(false);
  EXPECT_EQ(abandoned->content(), nullptr);
  EXPECT_TRUE(abandoned->done());
}

}  // namespace
}  // namespace evidor::desk::page
