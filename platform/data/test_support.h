#pragma once
// A fresh inventory file per test, removed afterwards.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/data/data.h"
#include "platform/data/jet_types.h"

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

}  // namespace evidor::data::testing
