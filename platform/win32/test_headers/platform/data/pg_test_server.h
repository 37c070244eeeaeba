#pragma once
// The Windows form of the tests' PostgreSQL server (platform/data/pg_test_server.h): the
// Windows build has no server engine, so there is never a server, and every test that
// needs one skips with that reason.
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace evidor::data::testing {

class PgTestServer {
 public:
  static PgTestServer* Get() { return nullptr; }
  static std::unique_ptr<PgTestServer> StartOwn() { return nullptr; }
  static std::string& Problem() {
    static std::string reason = "the Windows build has no PostgreSQL server engine";
    return reason;
  }
  static bool& BinariesMissing() {
    static bool missing = true;
    return missing;
  }
  static std::string DeadConnInfo() { return "host=127.0.0.1 port=1 user=evidor dbname=evidor"; }

  // Never reached (Get() gives no server); present so that the tests compile.
  int Port() const { return 0; }
  const std::string& Root() const { return empty_; }
  const std::string& BinDir() const { return empty_; }
  std::string ConnInfo() const { return ""; }
  bool Psql(const std::string&) const { return false; }

 private:
  std::string empty_;
};

}  // namespace evidor::data::testing

#define EVIDOR_NEED_PG_SERVER(var)                                                  \
  ::evidor::data::testing::PgTestServer* var =                                      \
      ::evidor::data::testing::PgTestServer::Get();                                  \
  if (!var) {                                                                        \
    if (::evidor::data::testing::PgTestServer::BinariesMissing())                   \
      GTEST_SKIP() << ::evidor::data::testing::PgTestServer::Problem();             \
    FAIL() << ::evidor::data::testing::PgTestServer::Problem();                     \
  }
