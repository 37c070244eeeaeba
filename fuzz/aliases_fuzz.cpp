// Alias values, database references, connection strings and table references.
#include <cstdint>
#include <cstdio>
#include <algorithm>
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
  // A location holding ";" or quotes is taken into the connection string as it is
  // (the host's own format); only plain locations are judged.
  const std::string location = text.substr(std::min(text.size(), text.find(';') + 1));
  if (GetDatabaseKind(text) == dkAccess && text.find(';') != std::string::npos &&
      location.find_first_of(";\"'") == std::string::npos) {
    // Whatever the reference holds, it names one file and cannot bring its own
    // provider or password into the connection string.
    data::ConnectionString back = data::ConnectionString::Parse(cs);
    FUZZ_CHECK(back.password == GetDatabasePassword());
    FUZZ_CHECK(back.provider.rfind("Microsoft.Jet.OLEDB", 0) == 0);
    FUZZ_CHECK(back.extended_properties.empty());
  }
  (void)GetLinkDataSource(text);
  try {
    TTableReference ref = SplitTableReference(text);
    (void)ref;
  } catch (const Error&) {
  }
  return 0;
}
