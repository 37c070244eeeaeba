// The desk's HTTP server under hostile clients: refusal before the body, body caps, time
// limits, a flood of idle connections and running out of file descriptors.
#include "platform/desk/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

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

namespace evidor::desk::http {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;




using raw_http::Connect;
using raw_http::ReadAll;
using raw_http::SendAll;

int Status(const std::string& answer) { return raw_http::ParseReply(answer).status; }

double CpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A server whose requests pass when they carry "X-Key: yes"; the handler answers 200
// with the body's size and counts what it saw, except for "/park", which it keeps
// unanswered, counting the clients that went away.
class ServerTest : public ::testing::Test {
 protected:
  void Start(Limits limits = {}) {
    Hooks hooks;
    hooks.authorize = [](const Request& r) { return r.Header("x-key") == "yes"; };
    hooks.handle = [this](Request r, ExchangePtr ex) {
      ++handled_;
      if (r.path == "/park") {
        ex->OnDrop([this] { ++dropped_; });
        std::lock_guard lock(mu_);
        parked_.push_back(std::move(ex));
        return;
      }
      Response res;
      res.body = std::to_string(r.body.size());
      ex->Respond(std::move(res));
    };
    server_ = std::make_unique<Server>("127.0.0.1", 0, std::move(hooks), limits);
  }

  std::string Ask(const std::string& request) {
    int fd = Connect(server_->port());
    if (fd < 0) return "";
    SendAll(fd, request);
    std::string answer = ReadAll(fd);
    ::close(fd);
    return answer;
  }

  static std::string Get(bool key) {
    return std::string("GET / HTTP/1.1\r\nHost: h\r\n") + (key ? "X-Key: yes\r\n" : "") +
           "Connection: close\r\n\r\n";
  }

  void TearDown() override {
    {
      std::lock_guard lock(mu_);
      parked_.clear();
    }
    server_.reset();
  }

  std::unique_ptr<Server> server_;
  std::atomic<int> handled_{0};
  std::atomic<int> dropped_{0};
  std::mutex mu_;
  std::vector<ExchangePtr> parked_;
};

TEST_F(ServerTest, AnUnauthorisedRequestIsRefusedBeforeItsBodyIsRead) {
  Start();
  int fd = Connect(server_->port());
  ASSERT_GE(fd, 0);
  // 100 MB announced, 1 MB sent: the refusal must come without the rest.
  SendAll(fd, "POST /x HTTP/1.1\r\nHost: h\r\nContent-Length: 104857600\r\n\r\n");
  SendAll(fd, std::string(1 << 20, 'a'));
  std::string answer = ReadAll(fd);
  ::close(fd);
  EXPECT_EQ(Status(answer), 403);
  EXPECT_NE(answer.find("Content-Security-Policy: frame-ancestors 'self'"), std::string::npos);
  EXPECT_NE(answer.find("X-Frame-Options: SAMEORIGIN"), std::string::npos);
  EXPECT_EQ(handled_, 0);
}

TEST_F(ServerTest, AnswersCarryStatusAndFrameProtection) {
  Start({.memory_body = 1000});
  struct Case {
    const char* name;
    std::string request;
    int status;
  };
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
    ::shutdown(fd, SHUT_WR);
    std::string answer = ReadAll(fd);
    ::close(fd);
    EXPECT_EQ(Status(answer), c.status) << c.name;
    EXPECT_NE(answer.find("frame-ancestors 'self'"), std::string::npos) << c.name;
  }
}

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
  int expected = 0;
  for (const auto& c : cases) {
    int fd = Connect(server_->port());
    ASSERT_GE(fd, 0);
    SendAll(fd, c.sent);
    for (int i = 0; i < 200 && handled_ <= expected; ++i) std::this_thread::sleep_for(10ms);
    ::close(fd);
    ++expected;
    for (int i = 0; i < 300 && dropped_ < expected; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(dropped_, expected) << c.name;
  }
  EXPECT_EQ(server_->Connections(), 0U);
}

TEST_F(ServerTest, SilentAndSlowConnectionsRunOutOfTime) {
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
    ::close(fd);
    EXPECT_LT(Clock::now() - start, 5s) << c.name;
  }
  EXPECT_EQ(handled_, 0);
}

// Raises the soft limit of open files to `want` (as far as the hard limit allows).
rlim_t RaiseFileLimit(rlim_t want) {
  rlimit lim{};
  ::getrlimit(RLIMIT_NOFILE, &lim);
  rlim_t before = lim.rlim_cur;
  if (lim.rlim_cur < want) {
    lim.rlim_cur = std::min(want, lim.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &lim);
  }
  return before;
}

void SetFileLimit(rlim_t soft) {
  rlimit lim{};
  ::getrlimit(RLIMIT_NOFILE, &lim);
  lim.rlim_cur = soft;
  ::setrlimit(RLIMIT_NOFILE, &lim);
}

TEST_F(ServerTest, AnAuthorisedRequestIsAnsweredWhile1500IdleConnectionsAreOpen) {
  // Clients and server share this process: 2,048 descriptors do not hold 1,500 of
  // each, so the server must make room rather than accept everything.
  rlim_t before = RaiseFileLimit(0);
  SetFileLimit(2048);
  Start();
  std::vector<int> idle;
  for (int i = 0; i < 1500; ++i) {
    int fd = Connect(server_->port());
    if (fd < 0) break;
    // A third of them stuck in the middle of a header.
    if (i % 3 == 0) SendAll(fd, "GET / HTTP/1.1\r\nHost:");
    idle.push_back(fd);
  }
  ASSERT_EQ(idle.size(), 1500U);
  Clock::time_point start = Clock::now();
  std::string answer = Ask(Get(true));
  auto took = Clock::now() - start;
  EXPECT_EQ(Status(answer), 200);
  EXPECT_LT(took, 2s);
  EXPECT_LE(server_->Connections(), Limits{}.connections);
  for (int fd : idle) ::close(fd);
  server_.reset();
  SetFileLimit(before);
}

TEST_F(ServerTest, OutOfFileDescriptorsTheServerWaitsInsteadOfSpinningAndRecovers) {
  Start({.connections = 100000});
  // Connections from a child process: the parent's descriptors run out on accepting.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    for (int i = 0; i < 200; ++i) Connect(server_->port());
    char c = 'x';
    (void)::write(ready[1], &c, 1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  // Room for a few dozen more descriptors only.
  int probe = ::dup(0);
  rlim_t before = RaiseFileLimit(0);
  SetFileLimit(static_cast<rlim_t>(probe) + 40);
  ::close(probe);
  std::this_thread::sleep_for(300ms);
  double cpu = CpuSeconds();
  std::this_thread::sleep_for(1s);
  double used = CpuSeconds() - cpu;
  SetFileLimit(before);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // A spinning accept loop burns the whole second.
  EXPECT_LT(used, 0.3);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(Status(Ask(Get(true))), 200);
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
  Next Pull(std::string& piece, std::function<void()> wake) override {
    std::lock_guard lock(mu_);
    if (!pieces_.empty()) {
      piece = pieces_.front();
      pieces_.erase(pieces_.begin());
      return Next::kPiece;
    }
    if (state_ != Next::kWait) return state_;
    wake_ = std::move(wake);
    return Next::kWait;
  }
  void Add(std::string piece, Next then = Next::kWait) {
    std::function<void()> wake;
    {
      std::lock_guard lock(mu_);
      if (!piece.empty()) pieces_.push_back(std::move(piece));
      state_ = then;
      wake = std::exchange(wake_, nullptr);
    }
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
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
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
  for (Case c : {Case{BodySource::Next::kEnd, true}, Case{BodySource::Next::kFail, false}}) {
    auto source = std::make_shared<TestSource>();
    Hooks hooks;
    hooks.handle = [source](Request, ExchangePtr ex) {
      Response res;
      res.headers = {{"Content-Type", "text/html"}};
      res.source = source;
      ex->Respond(std::move(res));
    };
    Server server("127.0.0.1", 0, std::move(hooks));
    int fd = Connect(server.port());
    ASSERT_GE(fd, 0);
    SendAll(fd, "GET /p HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    std::string got;
    // The header goes out before any piece exists; then each piece as it comes.
    ASSERT_TRUE(ReadUntil(fd, got, "\r\n\r\n"));
    EXPECT_EQ(raw_http::ParseReply(got).Header("transfer-encoding"), "chunked");
    source->Add("<tr>first row</tr>");
    ASSERT_TRUE(ReadUntil(fd, got, "first row"));
    source->Add("<tr>second row</tr>");
    ASSERT_TRUE(ReadUntil(fd, got, "second row"));
    source->Add("<tr>last row</tr>", c.end);
    got += ReadAll(fd);
    ::close(fd);
    bool whole = false;
    std::string body = raw_http::Unchunk(got.substr(got.find("\r\n\r\n") + 4), &whole);
    EXPECT_EQ(whole, c.whole);
    // A body that fails lacks the last chunk, so the client sees it cut.
    EXPECT_EQ(body, "<tr>first row</tr><tr>second row</tr><tr>last row</tr>");
  }
}

}  // namespace
}  // namespace evidor::desk::http
