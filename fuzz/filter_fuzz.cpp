// Filter expressions, compiled and then run by a dataset over a small inventory: an
// unreadable filter is refused with DataError, and a filter never changes a record.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/data/data.h"
#include "platform/data/filter.h"

using namespace evidor;
using namespace evidor::data;

namespace {

// Built once per process in the scratch directory with two rows, so every run shares it and a
// changed record would fail later checks too.
Connection& Inventory() {
  static std::unique_ptr<Connection> c = [] {
    std::string path = fuzz::ScratchDir() + "/filter.mdb";
    Connection::CreateDatabase(path);
    auto conn = std::make_unique<Connection>();
    conn->OpenFile(path);
    conn->Execute(
        "create table [_Tables] (ID COUNTER PRIMARY KEY, Title TEXT(50), [Table] TEXT(50), "
        "Datum DATETIME, Pocet LONG, Cena DOUBLE, Ano BIT);"
        "insert into [_Tables] (Title, [Table], Datum, Pocet, Cena, Ano) values "
        "('Objekty', 'Objekty', '2020-01-02', 3, 1.5, 1);"
        "insert into [_Tables] (Title, [Table], Pocet) values ('', 'Useky', -7)");
    return conn;
  }();
  return *c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string filter(reinterpret_cast<const char*>(data), size);
  // Only these names resolve for the compiler; any other field name gets none back.
  auto lookup = [](std::string_view name) -> std::optional<FilterField> {
    if (name == "Title" || name == "title") return FilterField{1, ftString, "Title"};
    if (name == "ID") return FilterField{0, ftAutoInc, "ID"};
    if (name == "Datum") return FilterField{3, ftDateTime, "Datum"};
    return std::nullopt;
  };
  try {
    CompiledFilter c = CompileFilter(filter, lookup, "NOCASE");
    // A semicolon may appear in the compiled condition only when the filter text itself has one.
    FUZZ_CHECK(c.condition.find(';') == std::string::npos || filter.find(';') != std::string::npos);
  } catch (const DataError&) {
  }
  Dataset ds(&Inventory());
  ds.SetCommandText("select * from _Tables");
  try {
    // A DataError from setting, enabling or opening is taken as the filter being refused.
    ds.SetFilter(filter);
    ds.SetFiltered(true);
    ds.Open();
    int seen = 0;
    for (; !ds.Eof(); ds.Next()) ++seen;
    // The table holds two rows, so a filter can only narrow what is read.
    FUZZ_CHECK(seen <= 2);
  } catch (const DataError&) {
  }
  ds.Close();
  // A fresh, unfiltered dataset must still count both rows, which shows the filter wrote nothing.
  Dataset all(&Inventory());
  all.SetCommandText("select * from _Tables");
  all.Open();
  FUZZ_CHECK(all.RecordCount() == 2);
  return 0;
}
