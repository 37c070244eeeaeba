#pragma once
// A plain-socket HTTP client for tests of the desk's server: requests are written byte
// for byte as the test gives them, so malformed and hostile ones reach the server as sent.
#include <cctype>
#include <cstdint>
#include <string>

#include "platform/desk/test_system_calls.h"

namespace evidor::desk::raw_http {

inline void SendAll(int fd, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    long n = Send(fd, data.data() + sent, data.size() - sent);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

// What came back until the server closed (or the read timeout): the whole text.
inline std::string ReadAll(int fd) {
  std::string all;
  char buf[65536];
  long n;
  while ((n = Receive(fd, buf, sizeof buf)) > 0) all.append(buf, static_cast<std::size_t>(n));
  return all;
}

// An answer split into status, header block (ending in CRLF) and body; status 0 when
// nothing or no whole header came back.
struct Reply {
  int status = 0;
  std::string head;
  std::string body;

  // A header's value ("" when absent); `name` in lower case.
  std::string Header(const std::string& name) const {
    std::string lower_head = head;
    for (char& c : lower_head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::size_t at = lower_head.find("\r\n" + name + ":");
    if (at == std::string::npos) return "";
    std::size_t start = at + 2 + name.size() + 1;
    std::size_t end = head.find("\r\n", start);
    std::string v = head.substr(start, end - start);
    std::size_t first = v.find_first_not_of(' ');
    return first == std::string::npos ? "" : v.substr(first);
  }
};

// A chunked body joined; what follows a cut or malformed chunk is left out, so a body
// that ended early shows as shorter (`whole` tells whether the last chunk came).
inline std::string Unchunk(const std::string& body, bool* whole = nullptr) {
  std::string out;
  std::size_t at = 0;
  if (whole != nullptr) *whole = false;
  for (;;) {
    std::size_t line = body.find("\r\n", at);
    if (line == std::string::npos) return out;
    std::size_t size = 0;
    try {
      size = std::stoul(body.substr(at, line - at), nullptr, 16);
    } catch (...) {
      return out;
    }
    if (size == 0) {
      if (whole != nullptr) *whole = true;
      return out;
    }
    if (line + 2 + size > body.size()) return out;
    out.append(body, line + 2, size);
    at = line + 2 + size + 2;
  }
}

inline Reply ParseReply(const std::string& all) {
  Reply r;
  std::size_t end = all.find("\r\n\r\n");
  if (all.size() < 12 || all.compare(0, 5, "HTTP/") != 0 || end == std::string::npos) return r;
  r.status = std::stoi(all.substr(9, 3));
  r.head = all.substr(0, end + 2);
  r.body = all.substr(end + 4);
  if (r.Header("transfer-encoding") == "chunked") r.body = Unchunk(r.body);
  return r;
}

// One request on its own connection; the answer read to the end of the connection.
inline Reply Exchange(int port, const std::string& request) {
  int fd = Connect(port);
  if (fd < 0) return {};
  SendAll(fd, request);
  std::string all = ReadAll(fd);
  Close(fd);
  return ParseReply(all);
}

// "Cookie: <name>=<session>\r\n" that the desk's start address with `token` gives, or ""
// when it gives none.
inline std::string SessionCookie(int port, const std::string& token) {
  Reply r = Exchange(port, "GET /__desk/start?token=" + token + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                               std::to_string(port) + "\r\nConnection: close\r\n\r\n");
  std::string set = r.Header("set-cookie");
  if (set.empty()) return "";
  return "Cookie: " + set.substr(0, set.find(';')) + "\r\n";
}

}  // namespace evidor::desk::raw_http
