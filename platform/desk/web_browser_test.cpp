// The web-browser control on its own: navigation, the before-navigate address of a
// click, what a navigation that nobody cancelled may load, and element values.
#include "platform/desk/web_browser.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/error.h"

namespace evidor::desk {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary tree named after the process and the test, cleared before and
// after, with secret.htm at the top outside both work and docs.
class WebBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("evidor-web-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "work");
    fs::create_directories(dir_ / "docs");
    Write(dir_ / "work" / "Tisk.htm", "first");
    Write(dir_ / "docs" / "next.htm", "next");
    Write(dir_ / "secret.htm", "secret");
    // Records every address and cancels when cancel_ is set, so a test can watch addresses without
    // loading anything.
    browser_.on_before_navigate = [this](WebBrowser&, const std::string& a, bool& cancel) {
      addresses_.push_back(a);
      cancel = cancel_;
    };
    browser_.on_download_begin = [this](WebBrowser&) { events_ += "begin "; };
    browser_.on_download_complete = [this](WebBrowser&) { events_ += "complete "; };
  }
  void TearDown() override { fs::remove_all(dir_); }
  static void Write(const fs::path& p, const std::string& s) {
    std::ofstream(p, std::ios::binary) << s;
  }

  fs::path dir_;
  WebBrowser browser_{"WebBrowser1"};
  std::vector<std::string> addresses_;
  std::string events_;
  bool cancel_ = false;
};

TEST_F(WebBrowserTest, NavigateReadsThePageOnceAndKeepsIt) {
  std::string page = (dir_ / "work" / "Tisk.htm").string();
  browser_.Navigate(page);
  EXPECT_EQ(addresses_, std::vector<std::string>{page});
  EXPECT_EQ(events_, "begin complete ");
  EXPECT_EQ(browser_.location(), page);
  ASSERT_TRUE(browser_.page());
  // Rewriting the file after Navigate does not change page(), which holds what was read;
  // navigating again reads the new content and takes a higher version.
  Write(page, "second");
  EXPECT_EQ(*browser_.page(), "first");
  std::uint64_t first = browser_.page_version();
  browser_.Navigate(page);
  EXPECT_EQ(*browser_.page(), "second");
  EXPECT_GT(browser_.page_version(), first);
}

TEST_F(WebBrowserTest, ACancelledOrFailedNavigationKeepsThePage) {
  browser_.Navigate((dir_ / "work" / "Tisk.htm").string());
  std::uint64_t version = browser_.page_version();
  cancel_ = true;
  browser_.Navigate((dir_ / "docs" / "next.htm").string());
  // The cancelled navigation loaded nothing, so the version is unchanged.
  EXPECT_EQ(browser_.page_version(), version);
  cancel_ = false;
  EXPECT_THROW(browser_.Navigate((dir_ / "none.htm").string()), Error);
  // A missing file and a directory both throw, and the first page stays shown.
  EXPECT_THROW(browser_.Navigate((dir_ / "docs").string()), Error);
  EXPECT_EQ(*browser_.page(), "first");
}

TEST_F(WebBrowserTest, AClickGivesThePageDirectoryAndTheHrefAsWritten) {
  browser_.Navigate((dir_ / "work" / "Tisk.htm").string());
  addresses_.clear();
  // With every click cancelled the page stays in work, so every address is built from the same
  // directory.
  cancel_ = true;
  for (const std::string href : {"record;12", "foto;sub\\p.jpg;0;", "sort;Název", "find;100%",
                                 "record;5#x", ""}) {
    browser_.ClickLink(href);
  }
  // The folder in the system's spelling, the link as written.
  auto in_work = [this](const std::string& href) {
    // The separator is the system's preferred one, joined to the href with nothing added or taken
    // away, even for "".
    return (dir_ / "work").string() + static_cast<char>(fs::path::preferred_separator) + href;
  };
  EXPECT_EQ(addresses_, (std::vector<std::string>{
                            in_work("record;12"), in_work("foto;sub\\p.jpg;0;"),
                            in_work("sort;Název"), in_work("find;100%"), in_work("record;5#x"),
                            in_work("")}));
}

TEST_F(WebBrowserTest, ANavigationNobodyCancelledLoadsOnlyAllowedFiles) {
  browser_.allowed_dirs = {(dir_ / "docs").string()};
  browser_.Navigate((dir_ / "work" / "Tisk.htm").string());
  // "../secret.htm" resolves outside docs and "record;12" names no file, so both leave the page;
  // "../docs/next.htm" resolves inside docs and loads.
  browser_.ClickLink("../secret.htm");
  EXPECT_EQ(*browser_.page(), "first");
  browser_.ClickLink("record;12");
  EXPECT_EQ(*browser_.page(), "first");
  browser_.ClickLink("../docs/next.htm");
  EXPECT_EQ(*browser_.page(), "next");
  // location keeps the joined path with its "..", not the resolved real path.
  EXPECT_EQ(fs::path(browser_.location()), dir_ / "work" / ".." / "docs" / "next.htm");
}

TEST_F(WebBrowserTest, HandlersReadAndSetElementsByNameOrId) {
  browser_.Navigate((dir_ / "work" / "Tisk.htm").string());
  PageDocument doc;
  // Two elements share the name "id3"; Item finds the first, so the value read and then set is
  // that of "a.jpg".
  doc.elements = {{"id3", "", "text", "a.jpg", false},
                  {"rb", "rb2", "radio", "on", true},
                  {"id3", "", "text", "second", false}};
  bool fired = false;
  browser_.on_new_window = [&](WebBrowser& b, bool& cancel) {
    fired = true;
    cancel = true;
    EXPECT_EQ(b.document().Item("id3")->value, "a.jpg");
    EXPECT_TRUE(b.document().Item("rb2")->checked);
    // "rb2" is found by id, and "rb" by name reaches the same element.
    EXPECT_EQ(b.document().Item("rb")->id, "rb2");
    EXPECT_EQ(b.document().Item("nothing"), nullptr);
    b.SetElementValue("id3", "a.jpg;b.pdf");
  };
  browser_.SubmitForm(doc);
  EXPECT_TRUE(fired);
  EXPECT_EQ(browser_.document().Item("id3")->value, "a.jpg;b.pdf");
  auto updates = browser_.TakeElementUpdates();
  ASSERT_EQ(updates.size(), 1U);
  EXPECT_EQ(updates[0], (std::pair<std::string, std::string>{"id3", "a.jpg;b.pdf"}));
  // The first call took the only update, so the second finds none.
  EXPECT_TRUE(browser_.TakeElementUpdates().empty());
}

TEST(PageElement, KindsOfElements) {
  EXPECT_TRUE((PageElement{"", "", "text", "", false}).IsTextInput());
  EXPECT_TRUE((PageElement{"", "", "hidden", "", false}).IsTextInput());
  EXPECT_FALSE((PageElement{"", "", "select-one", "", false}).IsTextInput());
  EXPECT_TRUE((PageElement{"", "", "select-one", "", false}).IsSelect());
  EXPECT_TRUE((PageElement{"", "", "textarea", "", false}).IsTextArea());
  EXPECT_FALSE((PageElement{"", "", "submit", "", false}).IsTextInput());
}

}  // namespace
}  // namespace evidor::desk
