// Requests to the desk's HTTP server: paths, cookies, Host and Origin headers, bodies.
// Whatever arrives, the desk answers only a request carrying its cookie and its own
// Host; everything else gets 403 (or the parser's 400), and it keeps serving.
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

desk::BrowserDesk& Desk() {
  static std::unique_ptr<desk::BrowserDesk> d = [] {
    desk::BrowserDeskOptions o;
    o.token = kToken;
    return std::make_unique<desk::BrowserDesk>(o);
  }();
  return *d;
}

// Sends one request and returns the status of the answer (0 when none came).
int Exchange(const std::string& request, long wait_us = 300000) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  FUZZ_CHECK(s >= 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(Desk().port()));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval tv{wait_us / 1000000, wait_us % 1000000};
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  FUZZ_CHECK(::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0);
  (void)::send(s, request.data(), request.size(), MSG_NOSIGNAL);
  ::shutdown(s, SHUT_WR);
  char buf[64] = {};
  ssize_t got = ::recv(s, buf, sizeof buf - 1, 0);
  ::close(s);
  int status = 0;
  if (got >= 12 && std::string(buf, 5) == "HTTP/") std::sscanf(buf + 9, "%3d", &status);
  return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const unsigned flags = data[0];
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  auto [target, tail] = fuzz::SplitInput(rest);
  auto [headers, body] = fuzz::SplitInput(tail, '\0');
  const std::string host = "127.0.0.1:" + std::to_string(Desk().port());
  const bool good_host = (flags & 1) != 0;
  const bool good_cookie = (flags & 2) != 0;
  std::string req = std::string((flags & 4) ? "POST " : "GET ") +
                    (target.empty() ? "/" : target) + " HTTP/1.1\r\n";
  req += "Host: " + (good_host ? host : std::string("evil.example:80")) + "\r\n";
  if (good_cookie) req += std::string("Cookie: evidor_desk=") + kToken + "\r\n";
  req += headers;
  req += "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  int status = Exchange(req);
  const bool start = target.rfind("/__desk/start", 0) == 0;
  if (!good_host || (!good_cookie && !start)) {
    // The fuzzed headers may add a cookie or a second Host; only the plain refusal
    // cases are judged.
    if (headers.find_first_of(":") == std::string::npos) {
      FUZZ_CHECK(status == 0 || status == 403 || status == 400);
    }
  }
  // The desk still answers an ordinary request afterwards.
  static unsigned calls = 0;
  if (++calls % 64 == 0) {
    std::string ping = "GET /__desk/bye HTTP/1.1\r\nHost: " + host +
                       "\r\nCookie: evidor_desk=" + kToken + "\r\n\r\n";
    FUZZ_CHECK(Exchange(ping, 10000000) == 204);
  }
  return 0;
}
