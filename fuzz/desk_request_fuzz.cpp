// Requests to the desk's HTTP server: paths, cookies, Host and Origin headers, bodies.
// Whatever arrives, the desk answers only a request carrying a session cookie and its
// own Host; everything else gets 403 (or 400 for what does not parse) at once, and it
// keeps serving.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/desk/browser_desk.h"

using namespace evidor;

namespace {

constexpr const char* kToken = "fuzz0123456789abcdef";

// Sends one request and returns the answer's head (empty when none came in time).
std::string Exchange(int port, const std::string& request, long wait_us) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  FUZZ_CHECK(s >= 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval tv{wait_us / 1000000, wait_us % 1000000};
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  FUZZ_CHECK(::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0);
  (void)::send(s, request.data(), request.size(), MSG_NOSIGNAL);
  ::shutdown(s, SHUT_WR);
  std::string head;
  char buf[512];
  ssize_t got;
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 8192 &&
         (got = ::recv(s, buf, sizeof buf, 0)) > 0) {
    head.append(buf, static_cast<std::size_t>(got));
  }
  ::close(s);
  return head;
}

int StatusOf(const std::string& head) {
  int status = 0;
  if (head.size() >= 12 && head.compare(0, 5, "HTTP/") == 0) {
    std::sscanf(head.c_str() + 9, "%3d", &status);
  }
  return status;
}

struct Fixture {
  std::unique_ptr<desk::BrowserDesk> desk;
  std::string host;
  std::string cookie;  // "Cookie: name=session\r\n"
};

// The desk, and the session cookie its start address gave (the token is spent then).
Fixture& Desk() {
  static Fixture f = [] {
    Fixture x;
    desk::BrowserDeskOptions o;
    o.token = kToken;
    o.address = "127.0.0.1";
    x.desk = std::make_unique<desk::BrowserDesk>(o);
    x.host = "127.0.0.1:" + std::to_string(x.desk->port());
    std::string head = Exchange(x.desk->port(),
                                "GET /__desk/start?token=" + std::string(kToken) +
                                    " HTTP/1.1\r\nHost: " + x.host + "\r\n\r\n",
                                10000000);
    std::size_t at = head.find("Set-Cookie: ");
    FUZZ_CHECK(StatusOf(head) == 200 && at != std::string::npos);
    std::size_t end = head.find(';', at);
    x.cookie = "Cookie: " + head.substr(at + 12, end - at - 12) + "\r\n";
    return x;
  }();
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  Fixture& f = Desk();
  const unsigned flags = data[0];
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  auto [target, tail] = fuzz::SplitInput(rest);
  auto [headers, body] = fuzz::SplitInput(tail, '\0');
  const bool good_host = (flags & 1) != 0;
  const bool good_cookie = (flags & 2) != 0;
  std::string req = std::string((flags & 4) ? "POST " : "GET ") +
                    (target.empty() ? "/" : target) + " HTTP/1.1\r\n";
  req += "Host: " + (good_host ? f.host : std::string("evil.example:80")) + "\r\n";
  if (good_cookie) req += f.cookie;
  req += headers;
  req += "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  const bool judged = !good_host || !good_cookie;
  int status = StatusOf(Exchange(f.desk->port(), req, judged ? 5000000 : 300000));
  if (judged) {
    // Whatever the fuzzed headers add (a second Host, cookies of any name, a start
    // token: the one there was is spent), the first Host and the session decide. A
    // request that is not let in is refused at once, never left unanswered.
    FUZZ_CHECK(status == 403 || status == 400);
  }
  // The desk still answers an ordinary request afterwards.
  static unsigned calls = 0;
  if (++calls % 64 == 0) {
    std::string ping = "GET /__desk/bye HTTP/1.1\r\nHost: " + f.host + "\r\n" + f.cookie +
                       "\r\n";
    std::string pong = Exchange(f.desk->port(), ping, 10000000);
    if (StatusOf(pong) != 204) std::fprintf(stderr, "the ordinary request got: %s\n", pong.c_str());
    FUZZ_CHECK(StatusOf(pong) == 204);
  }
  return 0;
}
