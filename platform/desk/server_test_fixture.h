#pragma once
// The fixture of the HTTP server's tests (http_server_test.cpp, and the POSIX-only ones
// in http_server_posix_test.cpp).
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/desk/http_server.h"
#include "platform/desk/raw_http_client.h"

namespace evidor::desk::http::server_test {

inline int Status(const std::string& answer) { return raw_http::ParseReply(answer).status; }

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
    int fd = raw_http::Connect(server_->port());
    if (fd < 0) return "";
    raw_http::SendAll(fd, request);
    std::string answer = raw_http::ReadAll(fd);
    raw_http::Close(fd);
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

}  // namespace evidor::desk::http::server_test
