// The desk's HTTP server under hostile clients: refusal before the body, body caps and
// time limits (a flood of idle connections and running out of file descriptors are in
// http_server_posix_test.cpp).
#include "platform/desk/http_server.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/desk/raw_http_client.h"
#include "platform/desk/server_test_fixture.h"

namespace evidor::desk::http {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using raw_http::Connect;
using raw_http::ReadAll;
using raw_http::SendAll;
using server_test::ServerTest;
using server_test::Status;

// The header alone must decide: the handler never runs and the client gets 403 while most of the
// announced body is still unsent.
TEST_F(ServerTest, AnUnauthorisedRequestIsRefusedBeforeItsBodyIsRead) {
  Start();
  int fd = Connect(server_->port());
  ASSERT_GE(fd, 0);
  // 100 MB announced, 1 MB sent: the refusal must come without the rest.
  SendAll(fd, "POST /x HTTP/1.1\r\nHost: h\r\nContent-Length: 104857600\r\n\r\n");
  // This is 1,048,576 bytes, about a hundredth of the announced length, so a server that read the
  // whole body would never answer.
  SendAll(fd, std::string(1 << 20, 'a'));
  // This returns once the server closes, which it must do after the 403 without waiting for the
  // remaining 99 MB.
  std::string answer = ReadAll(fd);
  raw_http::Close(fd);
  EXPECT_EQ(Status(answer), 403);
  // Even a refusal made before the body is read carries both frame-protection headers.
  EXPECT_NE(answer.find("Content-Security-Policy: frame-ancestors 'self'"), std::string::npos);
  EXPECT_NE(answer.find("X-Frame-Options: SAMEORIGIN"), std::string::npos);
  EXPECT_EQ(handled_, 0);
}

TEST_F(ServerTest, AnswersCarryStatusAndFrameProtection) {
  // The body cases sit exactly at this cap (1000 bytes, accepted) and one byte past it (1001,
  // refused).
  Start({.memory_body = 1000});
  struct Case {
    const char* name;
    std::string request;
    int status;
  };
  // In the chunked case, the chunk size 3e9 is hexadecimal for 1001, so the cap must also hold
  // when no Content-Length announces the size.
  const std::vector<Case> cases = {
      {"authorised", Get(true), 200},
      {"unauthorised", Get(false), 403},
      {"body within the cap",
       "POST / HTTP/1.1\r\nHost: h\r\nX-Key: yes\r\nContent-Length: 1000\r\nConnection: "
       "close\r\n\r\n" + std::string(1000, 'b'),
       200},
      {"body over the cap",
       "POST / HTTP/1.1\r\nHost: h\r\nX-Key: yes\r\nContent-Length: 1001\r\n\r\n" +
           std::string(1001, 'b'),
       413},
      {"chunked body over the cap",
       "POST / HTTP/1.1\r\nHost: h\r\nX-Key: yes\r\nTransfer-Encoding: chunked\r\n\r\n"
       "3e9\r\n" + std::string(1001, 'c') + "\r\n0\r\n\r\n",
       413},
      {"malformed request line", "GET /a b c\r\n\r\n", 400},
      {"header cut short by the client", "GET / HTTP/1.1\r\nHost: h\r\nX-Ke", 400},
      {"header too large", "GET / HTTP/1.1\r\nX-Big: " + std::string(20000, 'x') + "\r\n\r\n",
       431},
  };
  for (const auto& c : cases) {
    int fd = Connect(server_->port());
    ASSERT_GE(fd, 0);
    SendAll(fd, c.request);
    // Half-closing ends the client's input, so the header cut short by the client is seen as ended
    // by the client, and ReadAll can finish once the server answers.
    raw_http::ShutdownWrite(fd);
    std::string answer = ReadAll(fd);
    raw_http::Close(fd);
    EXPECT_EQ(Status(answer), c.status) << c.name;
    // Every status, including 400 and 431, must carry the frame-ancestors policy.
    EXPECT_NE(answer.find("frame-ancestors 'self'"), std::string::npos) << c.name;
  }
}

// Bytes queued behind a parked request, whether a next request or junk, must not hide that the
// client has closed.
TEST_F(ServerTest, AClientLeavingAParkedRequestIsNoticedEvenWithBytesSentAhead) {
  Start();
  const std::string park = "GET /park HTTP/1.1\r\nHost: h\r\nX-Key: yes\r\n\r\n";
  struct Case {
    const char* name;
    std::string sent;
  };
  const std::vector<Case> cases = {
      {"the request alone", park},
      {"a next request ahead", park + "GET / HTTP/1.1\r\nHost: h\r\n\r\n"},
      {"junk ahead", park + std::string(10000, 'j')},
  };
  // This is the number of drops counted so far; each case adds one handled request and one drop.
  int expected = 0;
  for (const auto& c : cases) {
    int fd = Connect(server_->port());
    ASSERT_GE(fd, 0);
    SendAll(fd, c.sent);
    // This waits up to 2 s (200 × 10 ms) for the handler to receive this case's request before the
    // client leaves.
    for (int i = 0; i < 200 && handled_ <= expected; ++i) std::this_thread::sleep_for(10ms);
    raw_http::Close(fd);
    ++expected;
    // This waits up to 3 s for the drop callback of the request just abandoned.
    for (int i = 0; i < 300 && dropped_ < expected; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(dropped_, expected) << c.name;
  }
  // Once every client has left, none of their connections may linger on the server.
  EXPECT_EQ(server_->Connections(), 0U);
}

TEST_F(ServerTest, SilentAndSlowConnectionsRunOutOfTime) {
  // All three limits are 300 ms, so each case should close far inside the 5 s bound checked below.
  Start({.idle = 300ms, .header = 300ms, .stall = 300ms});
  struct Case {
    const char* name;
    std::string sent;
  };
  const std::vector<Case> cases = {
      {"nothing sent", ""},
      {"half a header", "GET / HTTP/1.1\r\nHost: h\r\n"},
      {"half a body", "POST / HTTP/1.1\r\nHost: h\r\nX-Key: yes\r\nContent-Length: 10\r\n\r\n12"},
  };
  for (const auto& c : cases) {
    int fd = Connect(server_->port(), 10);
    ASSERT_GE(fd, 0);
    SendAll(fd, c.sent);
    Clock::time_point start = Clock::now();
    ReadAll(fd);  // returns when the server closes
    raw_http::Close(fd);
    EXPECT_LT(Clock::now() - start, 5s) << c.name;
  }
  // None of the three requests is ever complete: no header end, or 2 of 10 body bytes, so the
  // handler never runs.
  EXPECT_EQ(handled_, 0);
}

}  // namespace
}  // namespace evidor::desk::http

// ---- answers whose body is still being made

namespace evidor::desk::http {
namespace {

using raw_http::Connect;
using raw_http::ReadAll;
using raw_http::SendAll;

// A body the test makes piece by piece from its own thread.
class TestSource : public BodySource {
 public:
  // Queued pieces go out first, even after an end or failure is set, so a last piece added
  // together with kEnd still reaches the client.
  Next Pull(std::string& piece, std::function<void()> wake) override {
    std::lock_guard lock(mu_);
    if (!pieces_.empty()) {
      piece = pieces_.front();
      pieces_.erase(pieces_.begin());
      return Next::kPiece;
    }
    // Only an empty queue lets kEnd or kFail through.
    if (state_ != Next::kWait) return state_;
    // The server's wake is kept until Add has something new.
    wake_ = std::move(wake);
    return Next::kWait;
  }
  void Add(std::string piece, Next then = Next::kWait) {
    std::function<void()> wake;
    {
      std::lock_guard lock(mu_);
      if (!piece.empty()) pieces_.push_back(std::move(piece));
      state_ = then;
      // Taking the wake and clearing it means each stored wake is called once, as BodySource
      // requires.
      wake = std::exchange(wake_, nullptr);
    }
    // The call happens after the lock is released, so a Pull it triggers can take mu_.
    if (wake) wake();
  }

 private:
  std::mutex mu_;
  std::vector<std::string> pieces_;
  Next state_ = Next::kWait;
  std::function<void()> wake_;
};

// Reads from `fd` until `text` has come (true) or the connection ends or times out.
bool ReadUntil(int fd, std::string& got, const std::string& text) {
  char buf[4096];
  while (got.find(text) == std::string::npos) {
    long n = raw_http::Receive(fd, buf, sizeof buf);
    // A value of zero means the server closed and a negative one means failure or timeout; either
    // way `text` did not come.
    if (n <= 0) return false;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

TEST(ServerStream, EachPieceReachesTheClientAsItIsMadeAndTheEndOnlyWhenComplete) {
  struct Case {
    BodySource::Next end;
    bool whole;
  };
  // Both endings send the same three pieces; only kEnd may add the terminating chunk.
  for (Case c : {Case{BodySource::Next::kEnd, true}, Case{BodySource::Next::kFail, false}}) {
    auto source = std::make_shared<TestSource>();
    Hooks hooks;
    hooks.handle = [source](Request, ExchangePtr ex) {
      Response res;
      res.headers = {{"Content-Type", "text/html"}};
      res.source = source;
      ex->Respond(std::move(res));
    };
    // Port 0 lets the system pick a free port, read back through port().
    Server server("127.0.0.1", 0, std::move(hooks));
    int fd = Connect(server.port());
    ASSERT_GE(fd, 0);
    // With Connection: close the server closes after the body, so ReadAll below ends.
    SendAll(fd, "GET /p HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    std::string got;
    // The header goes out before any piece exists; then each piece as it comes.
    ASSERT_TRUE(ReadUntil(fd, got, "\r\n\r\n"));
    // Setting `source` makes the server send the body chunked rather than with a length.
    EXPECT_EQ(raw_http::ParseReply(got).Header("transfer-encoding"), "chunked");
    source->Add("<tr>first row</tr>");
    ASSERT_TRUE(ReadUntil(fd, got, "first row"));
    source->Add("<tr>second row</tr>");
    ASSERT_TRUE(ReadUntil(fd, got, "second row"));
    source->Add("<tr>last row</tr>", c.end);
    got += ReadAll(fd);
    raw_http::Close(fd);
    bool whole = false;
    // The body starts after the header's blank line; the +4 skips "\r\n\r\n".
    std::string body = raw_http::Unchunk(got.substr(got.find("\r\n\r\n") + 4), &whole);
    EXPECT_EQ(whole, c.whole);
    // A body that fails lacks the last chunk, so the client sees it cut.
    EXPECT_EQ(body, "<tr>first row</tr><tr>second row</tr><tr>last row</tr>");
  }
}

}  // namespace
}  // namespace evidor::desk::http
