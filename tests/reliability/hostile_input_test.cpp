// Hostile input sent through the viewer as the user meets it: odd and oversized values
// in forms, links leading out of their folder, a broken catalogue, files that are not
// inventories, and requests to the browser window from someone else. Each row states
// what the user gets (the page, a Czech message, a refusal) and that no data changes
// that was not asked for.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/desk/browser_desk.h"
#include "platform/desk/json.h"
#include "platform/desk/raw_http_client.h"
#include "viewer/viewer_test_support.h"

namespace evidor {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::ViewerTest;
using namespace std::chrono_literals;

using desk::raw_http::SessionCookie;

// One request on its own connection to the desk; the status and the body of the answer.
std::pair<int, std::string> Exchange(int port, const std::string& request) {
  // Only the status and the body of the reply are kept; every check in this file compares just
  // these two.
  desk::raw_http::Reply r = desk::raw_http::Exchange(port, request);
  return {r.status, r.body};
}

// The desk is started with this value as its start token; the "wrong cookie" row below uses the
// same value with only its last character changed.
constexpr const char* kToken = "0123456789abcdef0123456789abcdef";



// Builds one raw HTTP/1.1 request. Each header in `headers` must already end in "\r\n". For
// example Request("GET", "/x", host) gives "GET /x HTTP/1.1\r\n" + host + "Content-Length:
// 0\r\nConnection: close\r\n\r\n". "Connection: close" keeps each exchange to a single request.
std::string Request(const std::string& method, const std::string& target,
                    const std::string& headers, const std::string& body = "") {
  return method + " " + target + " HTTP/1.1\r\n" + headers +
         "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
         body;
}

// 1 << 20 = 1 048 576 bytes, used where a value must be far longer than any field allows.
const std::string kMega(1 << 20, 'x');

// What the user gets.
enum class Outcome {
  Page,     // the next page, the value shown escaped
  Refused,  // a Czech message; the form stays for a correction
};

class HostileTest : public ViewerTest {
 protected:
  // "Plain" with a date column (field 7).
  void BuildHostile() {
    // Field 7 exists only because of the column added here; rows that target "id7" depend on it.
    BuildPlain();
    con_.Execute("alter table [Objekty] add column [DATUM] DATETIME");
    // The column is added through con_ before Release(), so the viewer's run opens a file that
    // already has it.
    Release();
  }
  // Every row of the inventory.
  std::string Snap(const std::string& objects = "select * from Objekty order by ID") {
    // Joins three query results with newlines, so one string comparison covers objects, marks and
    // the catalogue. A caller can narrow the objects query, for example to leave out the record
    // being edited.
    return Query(objects) + "\n" + Query("select * from Znacky order by ID") + "\n" +
           Query("select * from _Tables");
  }
  // With no other arguments the run returns "" when it ends normally; the tests rely on that.
  std::string Run() { return dlg_.Run(dbPath_, "", 0, nullptr); }
  TEvidorDlg dlg_;
};

struct ValueRow {
  const char* name;
  // "id1" maps to NAZEV and "id5" to POZN (see the column choice below); "id2" is an integer field
  // and "id7" the date column.
  std::string element;  // "id" + field number
  std::string value;
  Outcome outcome;
  std::string shown;  // Page: the fragment of the page; Refused: part of the message
};

TEST_F(HostileTest, EditedValuesAreStoredAsTypedAndShownEscapedOrRefused) {
  const std::vector<ValueRow> rows = {
      {"apostrophe and quotes", "id1", "O'Brien \"x\"", Outcome::Page,
       "<td>O'Brien &quot;x&quot;</td>"},
      {"markup", "id1", "<script>alert(1)</script>", Outcome::Page,
       "<td>&lt;script&gt;alert(1)&lt;/script&gt;</td>"},
      {"bracket, percent, hash", "id1", "a]b%c#d", Outcome::Page, "<td>a]b%c#d</td>"},
      // Kept whole; the windows-1250 page carries character references.
      {"outside windows-1250", "id1", "Ωμέγα 漢字 😀", Outcome::Page,
       "<td>&#937;&#956;&#941;&#947;&#945; &#28450;&#23383; &#128512;</td>"},
      {"1 MB in a memo", "id5", std::string(1 << 20, 'y'), Outcome::Page, "yyyyyyyyyy"},
      {"1 MB in a 50-character text", "id1", kMega, Outcome::Refused, "příliš dlouhý"},
      {"1 MB in a number", "id2", kMega, Outcome::Refused, "není platné celé číslo"},
      {"letters in a number", "id2", "dvanáct", Outcome::Refused, "není platné celé číslo"},
      {"exponent", "id2", "1e3", Outcome::Refused, "není platné celé číslo"},
      {"decimal in an integer", "id2", "1,5", Outcome::Refused, "není platné celé číslo"},
      {"out of range", "id2", "99999999999", Outcome::Refused, "mimo rozsah"},
      {"SQL in a number", "id2", "1; delete from Znacky", Outcome::Refused,
       "není platné celé číslo"},
      {"no such day", "id7", "32.13.2004", Outcome::Refused, "není platné datum"},
      {"five-digit year", "id7", "31.12.99999", Outcome::Refused, "není platné datum"},
      {"letters in a date", "id7", "abc", Outcome::Refused, "není platné datum"},
  };
  BuildHostile();
  // Taken once. After each row the inventory must be back to exactly this state, so one row cannot
  // leave data behind for the next.
  const std::string restore = Snap();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Cleared for each row, so the count of one error checked below belongs to this row alone.
    errors_.clear();
    // Records other than ID 1, compared after a stored value to prove the edit touched only its
    // own record.
    const std::string others = Snap("select * from Objekty where ID<>1 order by ID");
    const std::string before = Snap();
    Click("edit;1");
    Submit(Form({Input(row.element, row.value)}));
    std::string page;
    // A refused value brings the form back. Submitting the empty form with "0" cancels it, so the
    // record stays as it was, and the run then shows the detail page.
    if (row.outcome == Outcome::Refused) {
      // The form again, then Storno: the record as it was.
      Submit(Form({}, "0"), [](const std::string& p) { EXPECT_THAT(p, HasSubstr("Editace")); });
    }
    // The detail page is captured and the window closed, which ends the run so Run() returns.
    OnPage([&](desk::Form& f, const std::string& p) {
      page = p;
      f.CloseBox();
    });
    EXPECT_EQ(Run(), "");
    EXPECT_TRUE(fdesk_.ScriptDone());
    EXPECT_THAT(page, HasSubstr("PODROBNÝ VÝPIS"));
    if (row.outcome == Outcome::Refused) {
      ASSERT_EQ(errors_.size(), 1U);
      EXPECT_THAT(errors_[0], HasSubstr(row.shown));
      // A message quotes a long value only in part.
      EXPECT_LT(errors_[0].size(), 400U);
      EXPECT_EQ(Snap(), before);
    } else {
      EXPECT_TRUE(errors_.empty());
      EXPECT_THAT(page, HasSubstr(row.shown));
      // Markup in a value may appear only in escaped form. A raw tag anywhere on the page would
      // fail this check, not just one in the expected cell.
      EXPECT_THAT(page, Not(HasSubstr("<script>")));
      const std::string column = row.element == "id1" ? "NAZEV" : "POZN";
      // Query ends each value with ";", so a stored "O'Brien \"x\"" reads back as "O'Brien
      // \"x\";", byte for byte as typed.
      EXPECT_EQ(Query("select " + column + " from Objekty where ID=1"), row.value + ";");
      EXPECT_EQ(Snap("select * from Objekty where ID<>1 order by ID"), others);
      // A separate connection puts record 1 back to NAZEV 'Lipová' and POZN null. The check after
      // this block then proves that undoing this one edit restores the whole inventory.
      data::Connection c;
      c.OpenFile(dbPath_);
      c.Execute("update Objekty set NAZEV='Lipová', POZN=null where ID=1");
    }
    EXPECT_EQ(Snap(), restore);
  }
}

TEST_F(HostileTest, SearchValuesAreQuotedOrRefused) {
  struct Row {
    const char* name;
    std::string element;
    std::string value;
    Outcome outcome;
    std::string shown;  // Page: the statement's condition; Refused: part of the message
  };
  const std::vector<Row> rows = {
      {"apostrophe", "id1", "O'Brien", Outcome::Page, "[NAZEV] like 'O''Brien%'"},
      {"bracket", "id1", "]", Outcome::Page, "[NAZEV] like ']%'"},
      {"hash", "id1", "#", Outcome::Page, "[NAZEV] like '#%'"},
      {"markup", "id1", "<script>", Outcome::Page, "[NAZEV] like '<script>%'"},
      {"outside windows-1250", "id1", "Ω漢", Outcome::Page, "[NAZEV] like 'Ω漢%'"},
      {"1 MB", "id1", kMega, Outcome::Refused, "příliš dlouhý"},
      {"letters in a number", "id2", "abc", Outcome::Refused, "není platné celé číslo"},
      {"SQL in a number", "id2", "1 or 1=1", Outcome::Refused, "není platné celé číslo"},
      {"out of range", "id2", "99999999999", Outcome::Refused, "mimo rozsah"},
      {"letters in a date", "id7", "abc", Outcome::Refused, "není platné datum"},
      {"no such day", "id7", "32.13.2004", Outcome::Refused, "není platné datum"},
  };
  BuildHostile();
  // Searching must never write, so a single snapshot serves every row.
  const std::string before = Snap();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    errors_.clear();
    Click("find;");
    Submit(Form({Input(row.element, row.value)}, "Vyhledat"));
    std::string page, statement;
    OnPage([&](desk::Form& f, const std::string& p) {
      page = p;
      // The statement is read while the result page is on screen, so it shows exactly what the
      // search ran.
      statement = dlg_.Table1.CommandText();
      f.CloseBox();
    });
    EXPECT_EQ(Run(), "");
    EXPECT_TRUE(fdesk_.ScriptDone());
    if (row.outcome == Outcome::Refused) {
      // The search form stays; nothing ran.
      ASSERT_EQ(errors_.size(), 1U);
      EXPECT_THAT(errors_[0], HasSubstr(row.shown));
      EXPECT_LT(errors_[0].size(), 400U);
      EXPECT_THAT(page, HasSubstr("Vyhledání"));
      // After a refusal the statement is still the plain list query, which shows the bad condition
      // never reached the database.
      EXPECT_EQ(statement, "select * from [Objekty] A order by A.ID");
    } else {
      EXPECT_TRUE(errors_.empty());
      EXPECT_THAT(page, HasSubstr("SEZNAM"));
      // None of these values matches a record, so the known name must be absent from the list.
      EXPECT_THAT(page, Not(HasSubstr("Lipová")));  // nothing matches
      EXPECT_THAT(statement, HasSubstr(row.shown));
    }
    EXPECT_EQ(Snap(), before);
  }
}

TEST_F(HostileTest, LinksLeadingOutOfTheirFolderOrCarryingSqlAreRefused) {
  enum class Kind {
    Thrown,       // a Czech error ends the run; the host shows it
    Message,      // a Czech message; the record stays on screen
    Page,         // the page, the file taken from inside the documents folder
    Ended,        // the run ends quietly
  };
  struct Row {
    std::string link;
    Kind kind;
    std::string shown;  // part of the error or message
  };
  BuildHostile();
  const std::vector<Row> rows = {
      {"doc;../../etc/passwd", Kind::Thrown, "leží mimo složku"},
      {"doc;..\\..\\Plain.mdb", Kind::Thrown, "leží mimo složku"},
      {"foto;../../x.jpg;0;", Kind::Thrown, "leží mimo složku"},
      // An absolute name is read inside the documents folder.
      {"doc;/etc/passwd", Kind::Message, docDir_ + "/etc/passwd\r\nSoubor nebyl nalezen"},
      {"foto;/etc/passwd;0;", Kind::Page, docDir_ + "/etc/passwd"},
      {"record;1'", Kind::Ended, ""},
      {"record;99999999999", Kind::Ended, ""},
      {"edit;Chybi;ID=1", Kind::Thrown, "Dotaz nelze provést"},
      {"edit;Znacky;ID=1'", Kind::Thrown, "Dotaz nelze provést"},
      {"find;Chybi", Kind::Thrown, "Dotaz nelze provést"},
      {"sort;NAZEV]", Kind::Thrown, "obsahuje znak „]“"},
      {"sort;CHYBI", Kind::Thrown, "Dotaz nelze provést"},
  };
  const std::string before = Snap();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.link);
    // The count is taken before the click, so only a message added by this row counts.
    const std::size_t messages = MessageTexts().size();
    Click(row.link);
    if (row.kind == Kind::Message) {
      // Answers the message box; the record's detail page is expected to stay on screen
      // afterwards.
      fdesk_.PressEnter();
      OnPage([](desk::Form& f, const std::string& p) {
        EXPECT_THAT(p, HasSubstr("PODROBNÝ VÝPIS"));
        f.CloseBox();
      });
    }
    if (row.kind == Kind::Page) {
      OnPage([&](desk::Form& f, const std::string& p) {
        EXPECT_THAT(p, HasSubstr("OBRÁZEK"));
        EXPECT_THAT(p, HasSubstr(row.shown));
        f.CloseBox();
      });
    }
    if (row.kind == Kind::Thrown) {
      // A Thrown row must end in an Error; returning normally is reported as a failure.
      try {
        Run();
        ADD_FAILURE() << "not refused";
      } catch (const Error& e) {
        EXPECT_THAT(e.what(), HasSubstr(row.shown));
      }
    } else {
      EXPECT_EQ(Run(), "");
    }
    EXPECT_TRUE(fdesk_.ScriptDone());
    const auto shown = MessageTexts();
    if (row.kind == Kind::Message) {
      ASSERT_EQ(shown.size(), messages + 1);
      EXPECT_THAT(shown.back(), HasSubstr(row.shown));
    } else {
      EXPECT_EQ(shown.size(), messages);
    }
    // No link may have handed a file to the shell to open.
    EXPECT_TRUE(shell_.opened().empty());
    EXPECT_TRUE(errors_.empty());
    EXPECT_EQ(Snap(), before);
  }
}

TEST_F(HostileTest, ADeleteLinkWithATailDeletesOneRecordAtMost) {
  BuildHostile();
  const std::string znacky = Query("select * from Znacky order by ID");
  // The tail of the condition widens nothing: one record goes.
  Click("delete;Objekty;ID=1 or 1=1;0");
  // Confirms the deletion question, so the delete actually runs.
  fdesk_.Answer(desk::mrYes);
  OnPage([](desk::Form& f, const std::string& p) {
    EXPECT_THAT(p, HasSubstr("SEZNAM"));
    f.CloseBox();
  });
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(Query("select NAZEV from Objekty order by ID"), "Lipnice;Dubová;");
  // A table name with a bracket is refused before anything runs.
  Click("delete;Objekty];drop table Znacky;--;ID=2;0");
  fdesk_.Answer(desk::mrYes);
  try {
    Run();
    ADD_FAILURE() << "not refused";
  } catch (const Error& e) {
    EXPECT_THAT(e.what(), HasSubstr("obsahuje znak „]“"));
  }
  EXPECT_TRUE(fdesk_.ScriptDone());
  // Both the objects and the Znacky table must be unchanged after the refused second link.
  EXPECT_EQ(Query("select NAZEV from Objekty order by ID"), "Lipnice;Dubová;");
  EXPECT_EQ(Query("select * from Znacky order by ID"), znacky);
}

TEST_F(HostileTest, ABrokenCatalogueGivesPagesOrAMessage) {
  enum class Kind { Pages, Message, Thrown };
  struct Row {
    std::string column;
    std::string value;
    Kind kind;
    std::string shown;  // Pages: on the list; otherwise part of the message
  };
  const std::vector<Row> rows = {
      // No catalogue row for the objects any more: a bare list, nothing to open.
      {"Table", "Chybi", Kind::Pages, "Počet : 3"},
      {"Table", "Objekty]; drop table Znacky; --", Kind::Pages, "Počet : 3"},
      {"ShowItems", "1,99", Kind::Pages, "Lipová"},
      {"ShowItems", "a,,-1,99999999999", Kind::Pages, "SEZNAM"},
      {"SortItems", "7,x", Kind::Pages, "SEZNAM"},
      {"FileItems", "99", Kind::Pages, "SEZNAM"},
      {"FileItems", "-5", Kind::Pages, "SEZNAM"},
      {"Parametry", "DRUH,Chybi,Popis,CHYBI,KOD,NAZEV", Kind::Pages, "SEZNAM"},
      {"Ciselniky", "CHYBI,CisX,KOD", Kind::Message, "Nelze otevřít soubor"},
      {"Ciselniky", ",,,;;", Kind::Message, "Nelze otevřít soubor"},
      {"Odkazy", "foto,Foto,foto,99,x:,abc", Kind::Thrown, "Pole číslo 99 neexistuje"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.column + "=" + row.value);
    errors_.clear();
    // Each row starts from a freshly built file with one catalogue column overwritten; the file is
    // removed at the end of the row.
    BuildPlain();
    std::string v = row.value;
    // Apostrophes are doubled so the value lands in the catalogue exactly as written in the row.
    testing::ReplaceAll(v, "'", "''");
    con_.Execute("update [_Tables] set [" + row.column + "]='" + v + "' where [Name]='Objekty'");
    Release();
    const std::string before = Snap();
    const std::size_t messages = MessageTexts().size();
    // With any column but Table broken, the list still has record links, so the test opens record
    // 1. With Table broken, the list must offer no record links at all.
    const bool detail = row.column != "Table";
    if (row.kind == Kind::Message) {
      fdesk_.PressEnter();
    } else {
      OnPage([&](desk::Form& f, const std::string& p) {
        // A Thrown row still shows the list first; the error only comes on opening the record.
        EXPECT_THAT(p, HasSubstr(row.kind == Kind::Pages ? row.shown : "SEZNAM"));
        if (detail) {
          Browser(f).ClickLink("record;1");
        } else {
          EXPECT_THAT(p, Not(HasSubstr("record;")));
          f.CloseBox();
        }
      });
      // Only Pages rows reach the detail page. A Thrown row ends at the click on record 1.
      if (detail && row.kind == Kind::Pages) {
        OnPage([](desk::Form& f, const std::string& p) {
          EXPECT_THAT(p, HasSubstr("PODROBNÝ VÝPIS"));
          f.CloseBox();
        });
      }
    }
    if (row.kind == Kind::Thrown) {
      // The inner catch checks the message, then rethrows so EXPECT_THROW still sees an Error.
      EXPECT_THROW(
          {
            try {
              Run();
            } catch (const Error& e) {
              EXPECT_THAT(e.what(), HasSubstr(row.shown));
              throw;
            }
          },
          Error);
    } else {
      EXPECT_EQ(Run(), "");
    }
    EXPECT_TRUE(fdesk_.ScriptDone());
    if (row.kind == Kind::Message) {
      ASSERT_EQ(MessageTexts().size(), messages + 1);
      EXPECT_THAT(MessageTexts().back(), HasSubstr(row.shown));
    }
    EXPECT_TRUE(errors_.empty());
    EXPECT_EQ(Snap(), before);
    std::filesystem::remove(dbPath_);
  }
}

TEST_F(HostileTest, AJetFileOrATruncatedFileIsReportedAndLeftAsItWas) {
  BuildPlain();
  Release();
  const std::string whole = testing::ReadBytes(dbPath_);
  // This guarantees that both the half and the 4196-byte cut are real truncations of a file larger
  // than two 4096-byte pages.
  ASSERT_GT(whole.size(), 8192U);
  struct Row {
    const char* name;
    std::string bytes;
  };
  const std::vector<Row> rows = {
      {"Jet", std::string("\x00\x01\x00\x00Standard Jet DB\x00", 20) + std::string(4096, '\x01')},
      {"half", whole.substr(0, whole.size() / 2)},
      {"one page and a bit", whole.substr(0, 4096 + 100)},
      {"header only", whole.substr(0, 100)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string file = root_ + "/" + row.name + ".mdb";
    testing::WriteBytes(file, row.bytes);
    // Queued ahead of the run to answer the message the file will cause.
    fdesk_.PressEnter();
    EXPECT_EQ(dlg_.Run(file, "", 0, nullptr), "");
    EXPECT_TRUE(fdesk_.ScriptDone());
    if (std::string(row.name) == "Jet") {
      // A Jet file is named with the command that converts it.
      EXPECT_THAT(MessageTexts().back(), HasSubstr("evidor import \"" + file + "\""));
    } else {
      EXPECT_EQ(MessageTexts().back(), "Nelze otevřít soubor " + file + ".");
    }
    // The viewer must not write to a file it could not open: the bytes must be identical. No page
    // may be shown either.
    EXPECT_EQ(testing::ReadBytes(file), row.bytes);
    EXPECT_EQ(PagesShown(), 0);
  }
}

TEST_F(HostileTest, ForgedRequestsToTheBrowserWindowAreRefusedAndChangeNothing) {
  BuildPlain();
  Release();
  const std::string before = Snap();
  desk::BrowserDeskOptions options;
  options.token = kToken;
  options.address = "127.0.0.1";
  desk::BrowserDesk bdesk(options);
  desk::ScopedDesk scope(bdesk);
  const int port = bdesk.port();
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  const std::string cookie = SessionCookie(port, kToken);
  ASSERT_NE(cookie, "");
  // The viewer runs on its own thread because this thread drives it over HTTP; the future tells
  // whether the run has ended.
  auto run = std::async(std::launch::async, [&] { return dlg_.Run(dbPath_, "", 0, nullptr); });
  // The window showing a page, and the page's address.
  auto page = [&](const std::string& other_than) -> std::pair<long long, std::string> {
    for (int i = 0; i < 250; ++i) {
      auto state = desk::json::Value::Parse(
          Exchange(port, Request("GET", "/__desk/poll?since=0", host + cookie)).second);
      for (const auto& w : state["win"].Items()) {
        for (const auto& c : w["f"]["ctl"].Items()) {
          if (c["k"].String() == "browser" && !c["url"].String().empty() &&
              c["url"].String() != other_than && !w["closing"].Bool()) {
            return {w["f"]["h"].Int(), c["url"].String()};
          }
        }
      }
      std::this_thread::sleep_for(20ms);
    }
    return {0, ""};
  };
  // Builds a click event for the window. The text after "?evidor=" (8 characters) is inserted
  // unquoted as "v", so it must already be a JSON value.
  auto click = [&](long long window, const std::string& url, const std::string& href) {
    return "{\"t\":\"click\",\"w\":" + std::to_string(window) +
           ",\"c\":\"WebBrowser1\",\"v\":" + url.substr(url.find("?evidor=") + 8) +
           ",\"href\":" + desk::json::Quote(href) + ",\"doc\":[]}";
  };
  auto [window, url] = page("");
  ASSERT_NE(window, 0);
  // A delete link posted by someone else: refused before it reaches the window.
  const std::string event = click(window, url, "delete;Objekty;ID=1");
  struct Row {
    const char* name;
    std::string headers;
  };
  const std::vector<Row> rows = {
      {"no cookie", host},
      {"wrong cookie", host + "Cookie: evidor_desk=0123456789abcdef0123456789abcdee\r\n"},
      {"the start token as the cookie",
       host + cookie.substr(0, cookie.find('=') + 1) + kToken + "\r\n"},
      {"foreign host", "Host: evil.example:" + std::to_string(port) + "\r\n" + cookie},
      {"localhost", "Host: localhost:" + std::to_string(port) + "\r\n" + cookie},
      {"foreign page", host + cookie + "Origin: http://evil.example\r\n"},
  };
  for (const auto& row : rows) {
    auto [status, body] = Exchange(port, Request("POST", "/__desk/event", row.headers, event));
    EXPECT_EQ(status, 403) << row.name;
    EXPECT_EQ(body, "") << row.name;
    // A refused event must not reach the window, so the run is still going.
    EXPECT_NE(run.wait_for(50ms), std::future_status::ready) << row.name;
  }
  // The same session's own click goes through: the detail page follows.
  EXPECT_EQ(Exchange(port, Request("POST", "/__desk/event", host + cookie,
                                   click(window, url, "record;2")))
                .first,
            200);
  // Waits for a url other than the list's, which means the detail page has replaced it.
  auto [window2, url2] = page(url);
  ASSERT_NE(window2, 0);
  const std::string close = "{\"t\":\"close\",\"w\":" + std::to_string(window2) + "}";
  // The close event is posted again every 50 ms until the run's future is ready.
  while (run.wait_for(50ms) != std::future_status::ready) {
    Exchange(port, Request("POST", "/__desk/event", host + cookie, close));
  }
  EXPECT_EQ(run.get(), "");
  EXPECT_EQ(Snap(), before);
}

}  // namespace
}  // namespace evidor
