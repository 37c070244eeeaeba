// Alias values, database references, connection strings and table references.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>

#include "db/aliases.h"
#include "fuzz/fuzz_support.h"
#include "platform/data/data.h"
#include "platform/error.h"

using namespace evidor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)fuzz::ScratchDir();
  std::string text(reinterpret_cast<const char*>(data), size);
  TAlias alias(text);
  (void)alias.AliasName();
  (void)alias.AliasDirectory();
  (void)alias.AliasDatabaseRef();
  TAliases list;
  list.Add(text);
  list.Add("Data=/srv/data;Access;/srv/data/a.mdb");
  (void)list.ResolvePath(text);

  data::ConnectionString parsed = data::ConnectionString::Parse(text);
  (void)parsed;
  std::string cs = GetConnectionString(text);
  // Whatever the location holds (";", quotes, "="), the connection string names that
  // one file (blanks at its ends do not count, as in any connection string) and cannot
  // take its own provider, properties or password from it.
  const TDatabaseKind kind = GetDatabaseKind(text);
  if (text.find(';') != std::string::npos &&
      (kind == dkAccess || kind == dkExcel || kind == dkDBase || kind == dkParadox)) {
    std::string location = text.substr(text.find(';') + 1);
    while (!location.empty() && std::isspace(static_cast<unsigned char>(location.back())))
      location.pop_back();
    location.erase(0, std::min(location.size(), location.find_first_not_of(" \t\n\v\f\r")));
    data::ConnectionString back = data::ConnectionString::Parse(cs);
    FUZZ_CHECK(back.data_source == location);
    FUZZ_CHECK(back.provider == "Microsoft.Jet.OLEDB.4.0");
    if (kind == dkAccess) {
      FUZZ_CHECK(back.password == GetDatabasePassword());
      FUZZ_CHECK(back.extended_properties.empty());
    } else {
      FUZZ_CHECK(back.password.empty());
      FUZZ_CHECK(back.extended_properties == (kind == dkExcel    ? "Excel 8.0"
                                              : kind == dkDBase ? "dBase IV"
                                                                : "Paradox 7.X"));
    }
  }
  (void)GetLinkDataSource(text);
  try {
    TTableReference ref = SplitTableReference(text);
    (void)ref;
  } catch (const Error&) {
  }
  return 0;
}
