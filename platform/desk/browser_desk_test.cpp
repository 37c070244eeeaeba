// The browser desk's request handling, driven by a plain socket client: access by cookie
// and Host, files from allowed directories only, pages from memory, and the bridge's and
// the desk page's reports reaching the forms.
#include "platform/desk/browser_desk.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/desk/desk_page.h"
#include "platform/desk/file_paths.h"
#include "platform/desk/json.h"
#include "platform/desk/raw_http_client.h"
#include "platform/desk/web_browser.h"

namespace evidor::desk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

using raw_http::Connect;
using raw_http::Exchange;
using raw_http::Reply;

// A fixed start token, so the fixture can make the start request itself. SetUp spends it, and the
// first test checks that using it again is refused.
constexpr const char* kFirstToken = "0123456789abcdef0123456789abcdef";
// "Cookie: <name>=<session>\r\n" of the test's desk, got through its start address.
std::string g_cookie;



// Closes a window through the desk the way its close box does, from any thread.
void PostClose(int port, WindowHandle window) {
  // The same "close" report the desk page sends when the close box of window "w" is clicked.
  // Because it goes over a socket and not through the form, any thread can send it. Connection:
  // close makes Exchange return after the single answer.
  std::string body = "{\"t\":\"close\",\"w\":" + std::to_string(window) + "}";
  Exchange(port, "POST /__desk/event HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                     "\r\n" + g_cookie + "Content-Length: " + std::to_string(body.size()) +
                     "\r\nConnection: close\r\n\r\n" + body);
}

class BrowserDeskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep each test's directory apart. The remove_all below
    // clears anything a previous run left under the same name.
    dir_ = fs::temp_directory_path() /
           ("evidor-desk-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "img");
    fs::create_directories(dir_ / "secret");
    Write(dir_ / "img" / "a.gif", "GIF89a-image");
    Write(dir_ / "secret" / "s.gif", "GIF89a-secret");
    // The page text holds one non-ASCII byte written as a single byte. The windows-1250 test can
    // then find it unchanged in the served body.
    Write(dir_ / "Tisk.htm", "<html><head><title>t</title></head><body>Str\xe1nka</body></html>");
    BrowserDeskOptions options;
    options.token = kFirstToken;
    options.address = "127.0.0.1";
    desk_ = std::make_unique<BrowserDesk>(options);
    port_ = desk_->port();
    // The start request goes without a cookie (third argument false). Its Set-Cookie value
    // "name=value; Path=/; …" is cut at the first ';' to keep only "name=value". That becomes the
    // Cookie header every later request carries.
    std::string set_cookie =
        Get("/__desk/start?token=" + std::string(kFirstToken), "", false).Header("set-cookie");
    g_cookie = "Cookie: " + set_cookie.substr(0, set_cookie.find(';')) + "\r\n";
  }

  void TearDown() override {
    // The desk is destroyed before the directory that holds its page and its allowed files is
    // deleted.
    desk_.reset();
    fs::remove_all(dir_);
  }

  static void Write(const fs::path& p, const std::string& content) {
    // Binary mode writes the bytes as given, with no newline translation, so served bodies can be
    // compared byte for byte.
    std::ofstream(p, std::ios::binary) << content;
  }

  std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }

  // Extra headers go after the cookie line and end in "\r\n". With cookie false the session cookie
  // is left out: start requests use this, and so do requests that pass another Cookie header
  // through extra.
  Reply Get(const std::string& target, const std::string& extra = "",
            bool cookie = true) const {
    std::string request = "GET " + target + " HTTP/1.1\r\nHost: " + Host() + "\r\n";
    if (cookie) request += g_cookie;
    request += extra + "Connection: close\r\n\r\n";
    return Exchange(port_, request);
  }

  // A POST always carries the session cookie and a JSON content type. Content-Length is the byte
  // size of the body.
  Reply Post(const std::string& target, const std::string& body,
             const std::string& extra = "") const {
    std::string request = "POST " + target + " HTTP/1.1\r\nHost: " + Host() + "\r\n" +
                          g_cookie + "Content-Type: application/json\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n" + extra +
                          "Connection: close\r\n\r\n" + body;
    return Exchange(port_, request);
  }

  // The desk's state once it shows a window with a page: the window and the page URL.
  std::pair<long long, std::string> WaitForPage() const {
    // At most 100 polls, 20 ms apart, about two seconds in all. A poll with since=0 is answered
    // with the whole state. The first window with a "browser" control whose url is set gives its
    // handle "h" and that url, which ends in "?evidor=<page version>".
    for (int i = 0; i < 100; ++i) {
      Reply r = Get("/__desk/poll?since=0");
      json::Value s = json::Value::Parse(r.body);
      for (const auto& w : s["win"].Items()) {
        for (const auto& c : w["f"]["ctl"].Items()) {
          if (c["k"].String() == "browser" && !c["url"].String().empty()) {
            return {w["f"]["h"].Int(), c["url"].String()};
          }
        }
      }
      std::this_thread::sleep_for(20ms);
    }
    ADD_FAILURE() << "no page was shown";
    return {0, ""};
  }

  // Closing entries are skipped, so a page window still drawn under a dialog never matches a
  // caption. Only the open window's handle is returned.
  long long WaitForWindow(const std::string& caption) const {
    for (int i = 0; i < 100; ++i) {
      json::Value s = json::Value::Parse(Get("/__desk/poll?since=0").body);
      for (const auto& w : s["win"].Items()) {
        if (w["f"]["cap"].String() == caption && !w["closing"].Bool()) return w["f"]["h"].Int();
      }
      std::this_thread::sleep_for(20ms);
    }
    ADD_FAILURE() << "window " << caption << " was not shown";
    return 0;
  }

  fs::path dir_;
  std::unique_ptr<BrowserDesk> desk_;
  int port_ = 0;
};

// A page window on its own thread, as the module shows one.
struct PageWindow {
  // The form must be declared before browser. Members are built in order, and browser refers to a
  // control added to the form.
  Form form{"HtmlForm"};
  WebBrowser& browser = form.Add<WebBrowser>("WebBrowser1");
  std::string address;
  std::future<int> result;

  // The port is copied so the destructor can post close reports without the desk.
  int port;

  PageWindow(BrowserDesk& desk, const fs::path& page, std::vector<std::string> allow)
      : port(desk.port()) {
    form.caption = "Tervan Evidor Viewer";
    form.SetBounds(10, 10, 743, 376);
    browser.align = Align::Client;
    browser.allowed_dirs = std::move(allow);
    // Navigating to an existing regular file, such as the first page itself, goes ahead. Any other
    // address is cancelled and kept in address, and the window ends with mrOk.
    browser.on_before_navigate = [this](WebBrowser&, const std::string& a, bool& cancel) {
      if (fs::is_regular_file(a)) return;
      cancel = true;
      address = a;
      form.modal_result = mrOk;
    };
    // The page is set before ShowModal, so it is there when the window is first drawn.
    browser.Navigate(page.string());
    // ShowModal blocks until the form closes, so it runs on its own thread. Meanwhile the test
    // thread drives the desk over HTTP.
    result = std::async(std::launch::async, [this, &desk] { return desk.ShowModal(form); });
  }
  // A close report for a window not shown yet changes nothing, so the close is posted again every
  // 50 ms until ShowModal returns. valid() is false once the test already took the result with
  // get().
  ~PageWindow() {
    while (result.valid() && result.wait_for(50ms) != std::future_status::ready) {
      PostClose(port, form.handle());
    }
  }
};

TEST_F(BrowserDeskTest, AStartAddressLetsOneBrowserInOnceWithACookieOfItsOwn) {
  // The fixture's browser came in with the first token, which is spent now.
  EXPECT_THAT(g_cookie, Not(HasSubstr(kFirstToken)));
  // Neither the spent token nor that cookie name appears in the Cookie header the fixture kept.
  EXPECT_THAT(g_cookie, Not(HasSubstr("evidor_desk=")));
  EXPECT_EQ(Get("/__desk/start?token=" + std::string(kFirstToken), "", false).status, 403);
  // Once its token is spent, StartAddress ends with an empty token.
  EXPECT_EQ(desk_->StartAddress(), "http://" + Host() + "/__desk/start?token=");

  // A second browser needs a fresh address; asking again voids an unused one.
  std::string unused = desk_->NewStartAddress();
  // Asking twice voids the first fresh address, because it was never used. The second becomes the
  // current StartAddress.
  std::string fresh = desk_->NewStartAddress();
  EXPECT_EQ(desk_->StartAddress(), fresh);
  ASSERT_THAT(fresh, StartsWith("http://" + Host() + "/__desk/start?token="));
  // The path is everything from "/__desk/" on, and the token is what follows '='.
  std::string path = fresh.substr(fresh.find("/__desk/"));
  std::string token = path.substr(path.find('=') + 1);
  EXPECT_EQ(Get(unused.substr(unused.find("/__desk/")), "", false).status, 403);
  Reply r = Get(path, "", false);
  EXPECT_EQ(r.status, 200);
  // The start page only redirects the tab to the desk page. The new session arrives in its
  // Set-Cookie header.
  EXPECT_THAT(r.body, HasSubstr("<meta http-equiv=\"refresh\" content=\"0;url=/__desk/\">"));
  std::string set_cookie = r.Header("set-cookie");
  EXPECT_THAT(set_cookie, testing::EndsWith("; Path=/; HttpOnly; SameSite=Strict"));
  EXPECT_THAT(set_cookie, Not(HasSubstr(token)));
  std::string second = "Cookie: " + set_cookie.substr(0, set_cookie.find(';')) + "\r\n";
  EXPECT_NE(second, g_cookie);
  // The token is spent by its single use, so the same start path now gets 403.
  EXPECT_EQ(Get(path, "", false).status, 403);

  // Both browsers are in.
  for (const std::string& cookie : {g_cookie, second}) {
    // The cookie goes in through the extra headers, with cookie false, so each browser is checked
    // with its own session.
    Reply page = Get("/__desk/", cookie, false);
    EXPECT_EQ(page.status, 200);
    EXPECT_THAT(page.Header("content-type"), HasSubstr("text/html"));
  }
}

TEST_F(BrowserDeskTest, RequestsWithoutTheCookieOrFromAForeignHostGet403AndNothingElse) {
  std::string img = (dir_ / "img" / "a.gif").string();
  struct Case {
    const char* name;
    std::string request;
  };
  std::string cookie = g_cookie;
  std::string wrong = g_cookie;
  // g_cookie ends in "\r\n", so the character at size−3 is the last one of the session value.
  // Swapping it between '0' and '1' always yields a cookie that differs by one character.
  wrong[wrong.size() - 3] = wrong[wrong.size() - 3] == '0' ? '1' : '0';
  std::string fresh = desk_->NewStartAddress();
  std::string start = fresh.substr(fresh.find("/__desk/"));
  std::string host = "Host: " + Host() + "\r\n";
  // These cases cover: a session cookie that is missing or wrong, and an unused fresh token sent
  // as the cookie value; a file with no cookie; a wrong start token; a start request whose Host is
  // localhost; a foreign Host; HTTP/1.0 with no Host header; and a POST from a foreign Origin.
  std::vector<Case> cases = {
      {"no cookie", "GET /__desk/ HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n"},
      {"wrong cookie", "GET /__desk/ HTTP/1.1\r\n" + host + wrong + "Connection: close\r\n\r\n"},
      {"the token as the cookie",
       "GET /__desk/ HTTP/1.1\r\n" + host + wrong.substr(0, wrong.find('=') + 1) +
           start.substr(start.find('=') + 1) + "\r\nConnection: close\r\n\r\n"},
      {"no cookie, a file", "GET " + img + " HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n"},
      {"wrong token", "GET /__desk/start?token=0123 HTTP/1.1\r\n" + host +
                          "Connection: close\r\n\r\n"},
      {"foreign host", "GET /__desk/ HTTP/1.1\r\nHost: evil.example:" + std::to_string(port_) +
                           "\r\n" + cookie + "Connection: close\r\n\r\n"},
      {"localhost is not our address",
       "GET " + start + " HTTP/1.1\r\nHost: localhost:" +
           std::to_string(port_) + "\r\nConnection: close\r\n\r\n"},
      {"no host", "GET /__desk/ HTTP/1.0\r\n" + cookie + "\r\n"},
      {"foreign origin", "POST /__desk/event HTTP/1.1\r\n" + host + cookie +
                             "Origin: http://evil.example\r\nContent-Length: 2\r\n"
                             "Connection: close\r\n\r\n{}"},
  };
  for (const auto& c : cases) {
    Reply r = Exchange(port_, c.request);
    EXPECT_EQ(r.status, 403) << c.name;
    // The refusal has an empty body, whatever the request asked for.
    EXPECT_EQ(r.body, "") << c.name;
  }
}

TEST_F(BrowserDeskTest, FilesAreServedOnlyFromAllowedDirectoriesWithoutReadingOthers) {
  // A FIFO blocks whoever opens it: answering at once proves nothing opened it. (Where
  // the system has none, the two paths are missing files, refused all the same.)
  if (kSystemHasFifos) {
    ASSERT_TRUE(MakeFifo(dir_ / "secret" / "pipe"));
    ASSERT_TRUE(MakeFifo(dir_ / "img" / "pipe"));
  }
  // Links where the system makes them (else they too are missing files).
  std::error_code no_links;
  // The error_code overloads do not throw. The directory link is tried only when the file link
  // worked.
  fs::create_symlink(dir_ / "secret" / "s.gif", dir_ / "img" / "link.gif", no_links);
  if (!no_links) fs::create_symlink(dir_ / "secret", dir_ / "img" / "sub", no_links);
  // Only a system without symbolic links may fail here. The link cases are then missing files,
  // also answered 404.
  ASSERT_TRUE(!no_links || no_links == std::errc::function_not_supported) << no_links.message();
  // Only "img" is allowed. The parent folder with the page, and "secret", are not.
  PageWindow w(*desk_, dir_ / "Tisk.htm", {(dir_ / "img").string()});
  // The allowed directory comes from the shown page window's control, so files are asked for only
  // after the page is shown.
  WaitForPage();
  // The folder as the path of an address ("/C:/…" for a drive-letter path).
  std::string d = paths::AddressPathOf(dir_.string());
  Reply ok = Get(d + "/img/a.gif");
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "GIF89a-image");
  EXPECT_EQ(ok.Header("content-type"), "image/gif");
  struct Case {
    const char* name;
    std::string target;
  };
  for (const Case& c : std::vector<Case>{
           {"outside", d + "/secret/s.gif"},
           {"traversal", d + "/img/../secret/s.gif"},
           {"encoded traversal", d + "/img/%2e%2e/secret/s.gif"},
           {"traversal to a fifo", d + "/img/../secret/pipe"},
           {"fifo inside", d + "/img/pipe"},
           {"symbolic link out", d + "/img/link.gif"},
           {"directory link out", d + "/img/sub/s.gif"},
           {"the directory itself", d + "/img"},
           {"missing", d + "/img/none.gif"},
           {"nul byte", d + "/img/a.gif%00.png"},
           {"system file", "/etc/passwd"},
       }) {
    // Every case gets the same 404: outside the allowed folder, missing, a directory, a link out
    // or a FIFO. The answer tells nothing about which one it was.
    EXPECT_EQ(Get(c.target).status, 404) << c.name;
  }
  // Navigations the bridge missed leave the page where it is.
  EXPECT_EQ(Get(d + "/record;12", "Sec-Fetch-Dest: iframe\r\n").status, 204);
  EXPECT_EQ(Get(d + "/img/a.gif", "Sec-Fetch-Dest: document\r\n").status, 204);
}

TEST_F(BrowserDeskTest, APageIsServedFromMemoryInWindows1250WithTheBridge) {
  PageWindow w(*desk_, dir_ / "Tisk.htm", {});
  auto [window, url] = WaitForPage();
  // The file is rewritten after the page was shown. The served body still holds the old text, so
  // the page comes from memory and not from disk.
  Write(dir_ / "Tisk.htm", "<html><body>swapped</body></html>");
  Reply r = Get(url);
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.Header("content-type"), "text/html; charset=windows-1250");
  EXPECT_THAT(r.body, HasSubstr("Str\xe1nka"));
  // The bridge script is inserted at the start of head. It is called with the window handle and
  // the control name, so its reports name their control.
  EXPECT_THAT(r.body, StartsWith("<html><head><script>"));
  EXPECT_THAT(r.body, HasSubstr("(" + std::to_string(window) + ",\"WebBrowser1\","));
  std::ifstream file(dir_ / "Tisk.htm");
  std::string on_disk((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(on_disk.find("<script"), std::string::npos);
  // Another version of the same path is nothing; a frame sent there gets a page that
  // makes the desk page show the control's current page instead.
  std::string other = url.substr(0, url.find('?')) + "?evidor=999999";
  EXPECT_EQ(Get(other).status, 404);
  // Asked for as a frame, that version gets a small page that reports version 0 to the desk page.
  // Version 0 is never current, so the frame is then sent the control's current page.
  Reply stale = Get(other, "Sec-Fetch-Dest: iframe\r\n");
  EXPECT_EQ(stale.status, 200);
  EXPECT_THAT(stale.body, HasSubstr("desk.shown(window.frameElement, 0)"));
  EXPECT_THAT(stale.body, Not(HasSubstr("Str\xe1nka")));
}

TEST_F(BrowserDeskTest, APageBeingWrittenReachesTheFrameAsItIsWrittenWithTheBridgeFirst) {
  Form form("HtmlForm");
  auto& browser = form.Add<WebBrowser>("WebBrowser1");
  form.SetBounds(10, 10, 743, 376);
  browser.align = Align::Client;
  // The page is written through a PageStream while the window already shows it. The frame gets
  // each part as it is appended.
  auto stream = std::make_shared<PageStream>((dir_ / "Tisk.htm").string());
  browser.NavigateWritten((dir_ / "Tisk.htm").string(), stream);
  std::future<int> result =
      std::async(std::launch::async, [&] { return desk_->ShowModal(form); });
  auto [window, url] = WaitForPage();
  // A raw socket lets the test read the answer piece by piece, before the page is finished.
  int fd = Connect(port_);
  ASSERT_GE(fd, 0);
  raw_http::SendAll(fd, "GET " + url + " HTTP/1.1\r\nHost: " + Host() + "\r\n" + g_cookie +
                            "Connection: close\r\n\r\n");
  const std::string head = "<html><head><title>t</title></head><body><table>";
  const std::string row1 = "<tr><td><a href=\"record;1\">1</a></td></tr>";
  stream->Append(head + row1);
  // The first row arrives, behind the bridge, while the rest is not written yet.
  std::string got;
  char buf[4096];
  // Read until the first row arrives. A closed or failed read ends the test instead of looping
  // forever.
  while (got.find("record;1") == std::string::npos) {
    long n = raw_http::Receive(fd, buf, sizeof buf);
    ASSERT_GT(n, 0) << got;
    got.append(buf, static_cast<std::size_t>(n));
  }
  EXPECT_LT(got.find("<script>"), got.find("record;1"));
  const std::string rest = "<tr><td><a href=\"record;2\">2</a></td></tr></table></body></html>";
  stream->Append(rest);
  // Finish(true) ends the stream. The chunked answer can then close, and ReadAll reads up to that
  // close.
  stream->Finish(true);
  got += raw_http::ReadAll(fd);
  raw_http::Close(fd);
  bool whole = false;
  // The body is chunked. whole is set only if the closing chunk arrived.
  std::string body = raw_http::Unchunk(got.substr(got.find("\r\n\r\n") + 4), &whole);
  EXPECT_TRUE(whole);
  // head.substr(0, 12) is "<html><head>" (6 + 6 characters). The bridge element sits right after
  // it, before the rest of the page.
  EXPECT_EQ(body, head.substr(0, 12) +
                      page::BridgeElement(static_cast<std::uint64_t>(window), "WebBrowser1",
                                          browser.page_version()) +
                      head.substr(12) + row1 + rest);
  // The control's page is the written text alone, without the bridge.
  ASSERT_NE(browser.page(), nullptr);
  EXPECT_EQ(*browser.page(), head + row1 + rest);
  while (result.wait_for(50ms) != std::future_status::ready) PostClose(port_, form.handle());
}

std::string ClickEvent(long long window, const std::string& url, const std::string& href) {
  // The version is the text after "?evidor=", which is 8 characters long. "doc" is an empty form
  // snapshot.
  std::string version = url.substr(url.find("?evidor=") + 8);
  return "{\"t\":\"click\",\"w\":" + std::to_string(window) +
         ",\"c\":\"WebBrowser1\",\"v\":" + version + ",\"href\":" + json::Quote(href) +
         ",\"doc\":[]}";
}

TEST_F(BrowserDeskTest, AClickHandsBeforeNavigateThePlainAddressAndClosesTheWindow) {
  PageWindow w(*desk_, dir_ / "Tisk.htm", {});
  auto [window, url] = WaitForPage();
  // The href is relative. The handler gets it joined to the page's folder, backslash and
  // semicolons kept, as the last check shows.
  Reply r = Post("/__desk/event", ClickEvent(window, url, "foto;sub\\p.jpg;0;"));
  EXPECT_EQ(r.status, 200);
  // The handler set modal_result, so the reply tells the page to close its window.
  EXPECT_EQ(json::Value::Parse(r.body)["a"].String(), "close");
  ASSERT_EQ(w.result.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(w.result.get(), mrOk);
  EXPECT_EQ(w.address, (dir_ / "foto;sub\\p.jpg;0;").string());
}

TEST_F(BrowserDeskTest, AHandlerCanKeepThePageAndSetElementValues) {
  PageWindow w(*desk_, dir_ / "Tisk.htm", {});
  std::string seen_value;
  // The handler cancels without setting modal_result, so the window stays open. It reads a value
  // from the click's "doc" snapshot and sets a new one.
  w.browser.on_before_navigate = [&](WebBrowser& b, const std::string&, bool& cancel) {
    cancel = true;
    seen_value = b.document().Item("id3")->value;
    b.SetElementValue("id3", "foto1.jpg;plán.pdf");
  };
  auto [window, url] = WaitForPage();
  std::string event = ClickEvent(window, url, "file;3");
  // The snapshot entries hold name "n", id "i", kind "k", value "v" and checked "c".
  event.replace(event.find("\"doc\":[]"), 8,
                "\"doc\":[{\"n\":\"id3\",\"i\":\"\",\"k\":\"text\",\"v\":\"foto1.jpg\",\"c\":false}]");
  Reply r = Post("/__desk/event", event);
  json::Value reply = json::Value::Parse(r.body);
  EXPECT_EQ(reply["a"].String(), "stay");
  // Values the handler set come back in "set" as [name, value] pairs, one per element.
  ASSERT_EQ(reply["set"].Items().size(), 1U);
  EXPECT_EQ(reply["set"].Items()[0].Items()[0].String(), "id3");
  EXPECT_EQ(reply["set"].Items()[0].Items()[1].String(), "foto1.jpg;plán.pdf");
  EXPECT_EQ(seen_value, "foto1.jpg");
  EXPECT_NE(w.result.wait_for(100ms), std::future_status::ready);
  // A report from a page version no longer shown reaches nobody, and the frame is told
  // to show the control's page again. (Page versions count per process, so take one
  // that was never shown.)
  std::uint64_t shown = std::stoull(url.substr(url.find("?evidor=") + 8));
  std::string stale = ClickEvent(
      window, url.substr(0, url.find('?')) + "?evidor=" + std::to_string(shown + 1000), "record;1");
  json::Value refused = json::Value::Parse(Post("/__desk/event", stale).body);
  // A stale click runs no handler. Its frame is told to reload the control's current url.
  EXPECT_EQ(refused["a"].String(), "page");
  EXPECT_TRUE(refused["refresh"].Bool());
  EXPECT_EQ(refused["url"].String(), url);
  EXPECT_NE(w.result.wait_for(100ms), std::future_status::ready);
}

TEST_F(BrowserDeskTest, ASubmissionArrivesAsNewWindowWithTheFormSnapshot) {
  PageWindow w(*desk_, dir_ / "Tisk.htm", {});
  PageDocument got;
  w.browser.on_new_window = [&](WebBrowser& b, bool& cancel) {
    cancel = true;
    got = b.document();
    // A submission reaches on_new_window, not on_before_navigate. Setting modal_result closes the
    // page window.
    w.form.modal_result = mrOk;
  };
  auto [window, url] = WaitForPage();
  std::string version = url.substr(url.find("?evidor=") + 8);
  Reply r = Post("/__desk/event",
                 "{\"t\":\"submit\",\"w\":" + std::to_string(window) +
                     ",\"c\":\"WebBrowser1\",\"v\":" + version +
                     ",\"sub\":\"OK\",\"doc\":["
                     "{\"n\":\"id0\",\"i\":\"\",\"k\":\"text\",\"v\":\"Žlutá\",\"c\":false},"
                     "{\"n\":\"rb\",\"i\":\"rb2\",\"k\":\"radio\",\"v\":\"on\",\"c\":true},"
                     "{\"n\":\"OK\",\"i\":\"\",\"k\":\"submit\",\"v\":\"0\",\"c\":false}]}");
  EXPECT_EQ(json::Value::Parse(r.body)["a"].String(), "close");
  ASSERT_EQ(w.result.wait_for(10s), std::future_status::ready);
  // Item finds "rb2" by its id, the entry being named "rb", and finds "id0" and "OK" by their
  // names. The submit button's name "sub" becomes submitter.
  ASSERT_EQ(got.elements.size(), 3U);
  EXPECT_EQ(got.Item("id0")->value, "Žlutá");
  EXPECT_TRUE(got.Item("rb2")->checked);
  EXPECT_EQ(got.Item("OK")->value, "0");
  EXPECT_EQ(got.submitter, "OK");
}

// A small dialog: OK is the default button, Storno the cancel button.
struct Dialog {
  Form form{"Dialog"};
  Button& ok = form.Add<Button>("OK");
  Button& cancel = form.Add<Button>("Cancel");
  // The check box lets a test see that a report sent before the closing one already ran.
  CheckBox& check = form.Add<CheckBox>("Check");
  std::future<int> result;
  int port;
  explicit Dialog(BrowserDesk& desk) : port(desk.port()) {
    form.caption = "Dotaz";
    form.SetBounds(0, 0, 300, 120);
    ok.modal_result = mrOk;
    ok.is_default = true;
    cancel.modal_result = mrCancel;
    cancel.is_cancel = true;
    // ShowModal runs on its own thread, and the destructor posts close until it returns.
    result = std::async(std::launch::async, [this, &desk] { return desk.ShowModal(form); });
  }
  ~Dialog() {
    while (result.valid() && result.wait_for(50ms) != std::future_status::ready) {
      PostClose(port, form.handle());
    }
  }
};

TEST_F(BrowserDeskTest, TheDeskPageReportsEndAModalWindow) {
  struct Case {
    const char* name;
    std::string event;  // "%w" stands for the window
    int result;
  };
  for (const Case& c : std::vector<Case>{
           {"button", "{\"t\":\"button\",\"w\":%w,\"c\":\"Cancel\"}", mrCancel},
           {"enter", "{\"t\":\"enter\",\"w\":%w}", mrOk},
           {"escape", "{\"t\":\"escape\",\"w\":%w}", mrCancel},
           {"close box", "{\"t\":\"close\",\"w\":%w}", mrCancel},
       }) {
    Dialog d(*desk_);
    long long window = WaitForWindow("Dotaz");
    // A report for another window changes nothing.
    Post("/__desk/event", "{\"t\":\"enter\",\"w\":1}");
    // This toggles the box before the closing report. Its checked state at the end shows the
    // reports ran in the order sent.
    Post("/__desk/event", "{\"t\":\"check\",\"w\":" + std::to_string(window) + ",\"c\":\"Check\"}");
    std::string event = c.event;
    event.replace(event.find("%w"), 2, std::to_string(window));
    // These reports get 204 with no body. "enter" presses the default button, giving mrOk.
    // "escape" and the close box both give mrCancel, like the cancel button.
    EXPECT_EQ(Post("/__desk/event", event).status, 204) << c.name;
    ASSERT_EQ(d.result.wait_for(10s), std::future_status::ready) << c.name;
    EXPECT_EQ(d.result.get(), c.result) << c.name;
    EXPECT_TRUE(d.check.checked) << c.name;
  }
}

TEST_F(BrowserDeskTest, PlacementFromThePageObeysTheTrackingLimits) {
  struct Fixed : Form {
    Fixed() : Form("Fixed") {}
    // The form may only be 300 wide, and at least 300×120.
    void OnGetMinMaxInfo(MinMaxInfo& info) override {
      info.min_track = Size{300, 120};
      info.max_track.width = 300;
    }
  } form;
  form.caption = "Pevné";
  form.SetBounds(0, 0, 300, 120);
  auto& ok = form.Add<Button>("OK");
  ok.modal_result = mrOk;
  auto result = std::async(std::launch::async, [&] { return desk_->ShowModal(form); });
  long long window = WaitForWindow("Pevné");
  std::string w = std::to_string(window);
  // A placement of 40,30, sized 500×60, with state 2. The width 500 is cut to 300 and the height
  // 60 raised to 120. That gives the rect 40,30 to 340,150, and state 2 gives Maximized.
  Post("/__desk/event", "{\"t\":\"place\",\"w\":" + w + ",\"l\":40,\"tp\":30,\"wd\":500,\"ht\":60,\"st\":2}");
  Post("/__desk/event", "{\"t\":\"button\",\"w\":" + w + ",\"c\":\"OK\"}");
  ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(form.BoundsRect(), (Rect{40, 30, 340, 150}));
  EXPECT_EQ(form.window_state, WindowState::Maximized);
}

TEST_F(BrowserDeskTest, TheEscapeKeyStateComesFromThePage) {
  EXPECT_FALSE(desk_->IsKeyDown(Key::Escape));
  // A key report without "w" sets the Escape state that IsKeyDown reads.
  Post("/__desk/event", "{\"t\":\"key\",\"key\":\"Escape\",\"down\":true}");
  EXPECT_TRUE(desk_->IsKeyDown(Key::Escape));
  Post("/__desk/event", "{\"t\":\"key\",\"key\":\"Escape\",\"down\":false}");
  EXPECT_FALSE(desk_->IsKeyDown(Key::Escape));
  // A body that is not JSON gets 400.
  EXPECT_EQ(Post("/__desk/event", "{not json").status, 400);
}

TEST_F(BrowserDeskTest, ADroppedPollThatIsNotRenewedClosesTheModalWindows) {
  Dialog d(*desk_);
  WaitForWindow("Dotaz");
  // A tab: one parked poll, which then goes away for good.
  Reply state = Get("/__desk/poll?since=0");
  long long version = json::Value::Parse(state.body)["v"].Int();
  int fd = Connect(port_);
  // A poll for the current version is parked. There is no Connection: close, so the socket stays
  // open like a tab's long poll.
  std::string poll = "GET /__desk/poll?since=" + std::to_string(version) +
                     " HTTP/1.1\r\nHost: " + Host() + "\r\n" + g_cookie + "\r\n";
  raw_http::SendAll(fd, poll);
  ASSERT_TRUE(desk_->WaitForClient(5s));
  // The pause lets the poll be parked before the socket closes.
  std::this_thread::sleep_for(100ms);
  raw_http::Close(fd);
  // The dropped poll is not renewed within the grace time. The modal dialog then returns mrCancel,
  // as if closed by its close box.
  ASSERT_EQ(d.result.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(d.result.get(), mrCancel);
  EXPECT_FALSE(desk_->HasClient());
  // With no tab left a new window does not wait for anybody.
  Dialog again(*desk_);
  // With no tab left, a new modal form returns mrCancel without waiting.
  ASSERT_EQ(again.result.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(again.result.get(), mrCancel);
}

TEST_F(BrowserDeskTest, StateCarriesCursorSoundAndTheme) {
  desk_->SetCursor(Cursor::HourGlass);
  desk_->PlaySound(Sound::Hand);
  desk_->SetTheme("Office11XP");
  // An unknown theme name leaves the look set by the previous call.
  desk_->SetTheme("NoSuchTheme");
  json::Value s = json::Value::Parse(Get("/__desk/poll?since=0").body);
  EXPECT_EQ(s["cursor"].String(), "wait");
  // Index 1 of "sound" holds the kind of the last sound played.
  EXPECT_EQ(s["sound"].Items()[1].String(), "hand");
  EXPECT_EQ(s["look"].String(), "office");
  EXPECT_EQ(desk_->GetCursor(), Cursor::HourGlass);
}

TEST_F(BrowserDeskTest, AWindowShownWithoutShowModalRunsItsEventsInProcessMessages) {
  Form main("Main", "TTervanMainForm");
  main.caption = "Tervan 7";
  main.SetBounds(0, 0, 400, 300);
  auto& menu = main.Add<Button>("Evidor");
  int clicks = 0;
  menu.on_click = [&](Button&) { ++clicks; };
  bool closed = false;
  main.on_close = [&](Form&) { closed = true; };
  // Show does not block. The window's events queue up until ProcessMessages runs them on this
  // thread, waiting up to two seconds for one.
  desk_->Show(main);
  std::string w = std::to_string(WaitForWindow("Tervan 7"));
  Post("/__desk/event", "{\"t\":\"button\",\"w\":" + w + ",\"c\":\"Evidor\"}");
  desk_->ProcessMessages(2s);
  EXPECT_EQ(clicks, 1);
  // The class name is the form's second constructor argument, and the title its caption.
  EXPECT_EQ(desk_->WindowClassName(main.handle()), "TTervanMainForm");
  EXPECT_EQ(desk_->WindowTitle(main.handle()), "Tervan 7");
  Post("/__desk/event", "{\"t\":\"close\",\"w\":" + w + "}");
  desk_->ProcessMessages(2s);
  // A close report on a non-modal window runs on_close and hides the window.
  EXPECT_TRUE(closed);
  EXPECT_FALSE(main.visible);
}

std::string VersionOf(const std::string& url) { return url.substr(url.find("?evidor=") + 8); }

TEST_F(BrowserDeskTest, AFrameThatLoadedAnotherPageThanItsControlsIsToldTheRightOne) {
  PageWindow w(*desk_, dir_ / "Tisk.htm", {});
  auto [window, url] = WaitForPage();
  auto shown = [&](const std::string& version) {
    return json::Value::Parse(Post("/__desk/event", "{\"t\":\"shown\",\"w\":" +
                                                        std::to_string(window) +
                                                        ",\"c\":\"WebBrowser1\",\"v\":" +
                                                        version + "}")
                                  .body);
  };
  // The current version gets "ok". Version 0, and the version before the current one, each get
  // "page" with the control's current url.
  EXPECT_EQ(shown(VersionOf(url))["a"].String(), "ok");
  for (const std::string& other : {std::string("0"), std::to_string(std::stoull(VersionOf(url)) - 1)}) {
    json::Value r = shown(other);
    EXPECT_EQ(r["a"].String(), "page") << other;
    EXPECT_EQ(r["url"].String(), url) << other;
  }
}

TEST_F(BrowserDeskTest, EveryPageAClickAnswerNamesIsServedAlready) {
  Write(dir_ / "Druha.htm", "<html><body>druh\xe1</body></html>");
  // The whole folder is allowed, and the empty handler lets every navigation go ahead. Each click
  // then loads the other page.
  PageWindow w(*desk_, dir_ / "Tisk.htm", {dir_.string()});
  w.browser.on_before_navigate = [](WebBrowser&, const std::string&, bool&) {};
  auto [window, url] = WaitForPage();
  // 40 clicks, alternating between the two pages. Each answer's url is fetched at once and must
  // already give that page, because the answer is sent after the page is published.
  for (int i = 0; i < 40; ++i) {
    Reply r = Post("/__desk/event", ClickEvent(window, url, i % 2 == 0 ? "Druha.htm" : "Tisk.htm"));
    json::Value reply = json::Value::Parse(r.body);
    ASSERT_EQ(reply["a"].String(), "page") << i;
    ASSERT_FALSE(reply["refresh"].Bool()) << i;
    url = reply["url"].String();
    Reply page = Get(url, "Sec-Fetch-Dest: iframe\r\n");
    ASSERT_THAT(page.body, HasSubstr(i % 2 == 0 ? "druh\xe1" : "Str\xe1nka")) << i;
  }
}

TEST_F(BrowserDeskTest, EscapeThatADialogUsedDoesNotInterruptTheOperationAfterIt) {
  Dialog d(*desk_);
  std::string w = std::to_string(WaitForWindow("Dotaz"));
  // The pause lets the dialog's loop start waiting for the user. The Esc press below is then the
  // dialog's.
  std::this_thread::sleep_for(100ms);  // the dialog's loop waits for the user now
  Post("/__desk/event", "{\"t\":\"key\",\"key\":\"Escape\",\"down\":true,\"w\":" + w + "}");
  ASSERT_EQ(d.result.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(d.result.get(), mrCancel);
  // The key is still held while the operation after the dialog starts.
  EXPECT_FALSE(desk_->IsKeyDown(Key::Escape));
  Post("/__desk/event", "{\"t\":\"key\",\"key\":\"Escape\",\"down\":false}");
  EXPECT_FALSE(desk_->IsKeyDown(Key::Escape));
  // Pressed and released while the program is busy: the operation sees it once.
  Post("/__desk/event", "{\"t\":\"key\",\"key\":\"Escape\",\"down\":true,\"w\":0}");
  Post("/__desk/event", "{\"t\":\"key\",\"key\":\"Escape\",\"down\":false}");
  EXPECT_TRUE(desk_->IsKeyDown(Key::Escape));
  EXPECT_FALSE(desk_->IsKeyDown(Key::Escape));
}

TEST_F(BrowserDeskTest, AQuestionAfterAPageWindowClosedShowsOverThatPage) {
  Form main("Main", "TTervanMainForm");
  main.caption = "Tervan 7";
  main.SetBounds(0, 0, 900, 700);
  // The main window, shown without ShowModal, stays at the bottom of the stack.
  desk_->Show(main);
  Form page("HtmlForm");
  page.caption = "Tervan Evidor Viewer";
  page.SetBounds(10, 10, 743, 376);
  auto& browser = page.Add<WebBrowser>("WebBrowser1");
  browser.on_before_navigate = [&](WebBrowser&, const std::string& a, bool& cancel) {
    if (fs::is_regular_file(a)) return;
    cancel = true;
    page.modal_result = mrOk;
  };
  browser.Navigate((dir_ / "Tisk.htm").string());
  Form box("Question");
  box.caption = "Potvrzení";
  box.SetBounds(0, 0, 300, 120);
  auto& no = box.Add<Button>("No");
  no.modal_result = mrNo;
  // The flow: the page closes with its link, then the flow asks about it.
  auto flow = std::async(std::launch::async, [&] {
    desk_->ShowModal(page);
    return desk_->ShowModal(box);
  });
  auto [window, url] = WaitForPage();
  // The "del;3" link is cancelled and ends the page window with mrOk.
  Post("/__desk/event", ClickEvent(window, url, "del;3"));
  std::string question = std::to_string(WaitForWindow("Potvrzení"));
  auto captions = [&] {
    std::vector<std::string> order;
    json::Value state = json::Value::Parse(Get("/__desk/poll?since=0").body);
    for (const auto& w : state["win"].Items()) {
      order.push_back(w["f"]["cap"].String() + (w["closing"].Bool() ? " (closing)" : ""));
    }
    return order;
  };
  // Bottom to top: the host's window, the page asked about, the question.
  std::this_thread::sleep_for(300ms);
  // Bottom to top: the main window, the closed page window still drawn and marked closing, then
  // the question.
  EXPECT_EQ(captions(), (std::vector<std::string>{"Tervan 7", "Tervan Evidor Viewer (closing)",
                                                  "Potvrzení"}));
  Post("/__desk/event", "{\"t\":\"button\",\"w\":" + question + ",\"c\":\"No\"}");
  ASSERT_EQ(flow.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(flow.get(), mrNo);
  // The flow is over once the program waits in its own loop again.
  desk_->ProcessMessages(50ms);
  EXPECT_EQ(captions(), (std::vector<std::string>{"Tervan 7"}));
  desk_->Hide(main);
}

TEST(ThemeLook, EveryHostThemeHasALookAndOthersNone) {
  for (const char* name :
       {"Default", "OfficeXP", "Office11XP", "Office11Adaptive", "OfficeC", "OfficeK", "NexosX",
        "Nexos2", "NewOffice", "NewOfficeAdaptive", "SentimoX", "Xito", "Athen", "Tristan",
        "Tristan2", "Monai", "MonaiXP", "Zezio"}) {
    // Each of these names must map to some look.
    EXPECT_FALSE(ThemeLook(name).empty()) << name;
  }
  EXPECT_EQ(ThemeLook("Default"), "classic");
  // Matching is exact. A name that differs only in letter case, or an empty name, has no look.
  EXPECT_EQ(ThemeLook("default"), "");
  EXPECT_EQ(ThemeLook(""), "");
}

}  // namespace
}  // namespace evidor::desk
