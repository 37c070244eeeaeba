#pragma once
// Who may use the desk. The process prints a start address with a one-time token; the
// first request with it gets a session cookie of its own (a fresh random name and
// value, so the token is worth nothing once used). The desk listens on a random address
// of 127.0.0.0/8, so no other local service shares its host: a browser sends the cookie
// to this desk alone, and a page of any other local server is another site. Every
// request must name that host in its Host header and carry a live session cookie.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace evidor::desk::access {

// 32 hex digits from the kernel's random source; raises evidor::Error without one.
std::string RandomSecret();

// Compares secrets in time that does not depend on where they differ; an empty secret
// never matches.
bool SameSecret(const std::string& a, const std::string& b);

// A random address of 127.0.0.0/8 other than 127.0.0.1, whose last byte is neither 0
// nor 255.
std::string RandomLoopbackAddress();

// Every value the Cookie header gives to `name` (a page may have planted more than one).
std::vector<std::string> CookieValues(const std::string& header, const std::string& name);

class Gate {
 public:
  // `token`: the first start token (empty: a random one).
  explicit Gate(const std::string& token);

  // "address:port" as the desk's own Host header value (set once the server has its
  // port, while it may already be taking requests).
  void SetHost(std::string host);
  std::string host() const;
  const std::string& cookie_name() const { return cookie_name_; }

  // The unused start token ("" once it was used).
  std::string PendingToken() const;
  // A fresh start token; the one still unused stops working.
  std::string NewToken();

  // Exchanges the pending start token for a new session: the Set-Cookie value, or
  // nothing when `token` is not the pending one.
  std::optional<std::string> Redeem(const std::string& token);

  // The request's Host header is the desk's own.
  bool OwnHost(const std::string& host_header) const;
  // Own host, a live session cookie and no foreign Origin.
  bool Authorized(const std::string& host_header, const std::string& cookie_header,
                  const std::string& origin_header) const;

 private:
  std::string cookie_name_;
  mutable std::mutex mu_;
  std::string host_;                   // guarded by mu_
  std::string pending_;                // guarded by mu_
  std::vector<std::string> sessions_;  // guarded by mu_
};

}  // namespace evidor::desk::access
