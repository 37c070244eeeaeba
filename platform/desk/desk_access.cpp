/*
 * Generates the desk's random secrets and loopback address, and implements the Gate that turns a
 * one-time start token into session cookies. RandomSecret and RandomLoopbackAddress draw bytes
 * from getrandom through RandomBytes. SameSecret compares secrets without stopping at the first
 * difference, and CookieValues splits a Cookie header. Gate keeps host_, pending_ and sessions_
 * under mu_: OwnHost and Authorized return false until SetHost has run, Redeem consumes pending_
 * and appends a session, and Authorized accepts a request whose cookie matches any stored session.
 */
#include "platform/desk/desk_access.h"

#include <sys/random.h>

#include <cstdint>

#include "platform/error.h"

namespace evidor::desk::access {

namespace {

// getrandom may return fewer bytes than asked for, so the loop keeps filling from where it
// stopped; a zero or negative return throws Error instead of retrying.
void RandomBytes(unsigned char* bytes, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = ::getrandom(bytes + got, n - got, 0);
    if (r <= 0) throw Error("Nelze získat náhodná čísla pro přístup k pracovní ploše");
    got += static_cast<std::size_t>(r);
  }
}

std::string Trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  std::size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

}  // namespace

// Each of the 16 bytes becomes two hex digits, high nibble first, giving 32 characters; the byte
// 0xa7 becomes "a7".
std::string RandomSecret() {
  static const char digits[] = "0123456789abcdef";
  unsigned char bytes[16];
  RandomBytes(bytes, sizeof bytes);
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

bool SameSecret(const std::string& a, const std::string& b) {
  // Only the lengths show in the timing. The loop ORs every byte difference, so it runs over the
  // whole string whatever the contents. An empty pair returns false, so a cleared pending_ never
  // matches an empty token.
  if (a.size() != b.size() || a.empty()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return diff == 0;
}

std::string RandomLoopbackAddress() {
  unsigned char b[3];
  for (;;) {
    RandomBytes(b, sizeof b);
    if (b[2] == 0 || b[2] == 255) continue;
    if (b[0] == 0 && b[1] == 0 && b[2] == 1) continue;
    return "127." + std::to_string(b[0]) + "." + std::to_string(b[1]) + "." +
           std::to_string(b[2]);
  }
}

// Splits at ';', trims blanks and tabs from each pair, and keeps the text after the first '=' when
// the part before it equals name exactly; pairs without '=' are skipped. For " a=1;b=2 ; a=3;a"
// and name "a" it returns "1" and "3", in header order.
std::vector<std::string> CookieValues(const std::string& header, const std::string& name) {
  std::vector<std::string> values;
  std::size_t pos = 0;
  while (pos < header.size()) {
    std::size_t end = header.find(';', pos);
    if (end == std::string::npos) end = header.size();
    std::string pair = Trim(header.substr(pos, end - pos));
    std::size_t eq = pair.find('=');
    if (eq != std::string::npos && pair.substr(0, eq) == name) {
      values.push_back(pair.substr(eq + 1));
    }
    pos = end + 1;
  }
  return values;
}

// The cookie name gets 12 hex digits of its own, so it differs for each Gate. An empty token is
// replaced by a random 32-digit one.
Gate::Gate(const std::string& token)
    : cookie_name_("evidor_" + RandomSecret().substr(0, 12)),
      pending_(token.empty() ? RandomSecret() : token) {}

void Gate::SetHost(std::string host) {
  std::lock_guard lock(mu_);
  host_ = std::move(host);
}

std::string Gate::host() const {
  std::lock_guard lock(mu_);
  return host_;
}

std::string Gate::PendingToken() const {
  std::lock_guard lock(mu_);
  return pending_;
}

std::string Gate::NewToken() {
  // The secret is made before the lock is taken, so the kernel call never holds mu_. An unused
  // pending token is simply overwritten.
  std::string token = RandomSecret();
  std::lock_guard lock(mu_);
  pending_ = token;
  return token;
}

std::optional<std::string> Gate::Redeem(const std::string& token) {
  // A session value is drawn even when the token fails, which keeps getrandom outside the lock. On
  // a match pending_ is cleared, so the same token cannot be redeemed again.
  std::string session = RandomSecret();
  std::lock_guard lock(mu_);
  if (!SameSecret(token, pending_)) return std::nullopt;
  pending_.clear();
  // Each browser let in keeps its own session for the life of the desk.
  sessions_.push_back(session);
  return cookie_name_ + "=" + session + "; Path=/; HttpOnly; SameSite=Strict";
}

bool Gate::OwnHost(const std::string& host_header) const {
  std::lock_guard lock(mu_);
  return !host_.empty() && host_header == host_;
}

bool Gate::Authorized(const std::string& host_header, const std::string& cookie_header,
                      const std::string& origin_header) const {
  std::vector<std::string> offered = CookieValues(cookie_header, cookie_name_);
  std::lock_guard lock(mu_);
  if (host_.empty() || host_header != host_) return false;
  if (!origin_header.empty() && origin_header != "http://" + host_) return false;
  bool found = false;
  for (const std::string& value : offered) {
    for (const std::string& session : sessions_) found |= SameSecret(value, session);
  }
  return found;
}

}  // namespace evidor::desk::access
