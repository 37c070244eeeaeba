#pragma once
// A fresh inventory per test, removed afterwards: a file, or a schema on the test
// program's own PostgreSQL server.
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>

#include <filesystem>
#include <string>

#include "platform/data/data.h"
#include "platform/data/jet_types.h"
#include "platform/data/pg_test_server.h"

namespace evidor::data::testing {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "evidor-data-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline std::string JetConnectionString(const std::string& path) {
  return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path +
         ";Extended Properties=;Jet OLEDB:Database Password=heslo";
}

// The engines that tests shared by both run on.
enum class Engine { File, Server };

inline std::string EngineName(const ::testing::TestParamInfo<Engine>& info) {
  return info.param == Engine::File ? "File" : "Server";
}

// A schema name no other test of this program uses.
inline std::string FreshSchemaName(const std::string& base) {
  static std::atomic<int> counter{0};
  return base + "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
}

}  // namespace evidor::data::testing

// Opens `con` on a new, empty inventory of `engine` (a file `file` in the test's own
// directory, or a new schema on the test server); skips or fails the test as
// EVIDOR_NEED_PG_SERVER does.
#define EVIDOR_OPEN_FRESH_INVENTORY(engine, con, file, conninfo_out)                       \
  do {                                                                                     \
    if ((engine) == ::evidor::data::testing::Engine::File) {                               \
      ::evidor::data::Connection::CreateDatabase(file);                                    \
      (con).Open(::evidor::data::testing::JetConnectionString(file));                      \
    } else {                                                                               \
      EVIDOR_NEED_PG_SERVER(pg_server_);                                                   \
      std::string schema_ = ::evidor::data::testing::FreshSchemaName("Obec");             \
      ::evidor::data::Connection::CreateServerInventory(pg_server_->ConnInfo(), schema_);  \
      (con).OpenServer(pg_server_->ConnInfo(), schema_);                                   \
      conninfo_out = pg_server_->ConnInfo();                                               \
    }                                                                                      \
  } while (0)
