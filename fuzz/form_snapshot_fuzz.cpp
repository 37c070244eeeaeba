// A form snapshot as the page sends it (JSON), decoded into the form's elements and
// written into a record: every value is taken or refused with a Czech message, and a
// cancelled edit leaves the record as it was.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/data/data.h"
#include "platform/desk/browser_desk.h"
#include "platform/desk/json.h"
#include "platform/desk/web_browser.h"
#include "platform/error.h"
#include "viewer/html_form.h"

using namespace evidor;

namespace {

data::Connection& Inventory() {
  static std::unique_ptr<data::Connection> c = [] {
    std::string path = fuzz::ScratchDir() + "/form.mdb";
    data::Connection::CreateDatabase(path);
    auto conn = std::make_unique<data::Connection>();
    conn->OpenFile(path);
    conn->Execute(
        "create table Objekty (ID COUNTER PRIMARY KEY, Nazev TEXT(20), Popis MEMO, "
        "Pocet LONG, Mala SHORT, Cena DOUBLE, Datum DATETIME, Ano BIT);"
        "insert into Objekty (Nazev, Popis, Pocet, Mala, Cena, Datum, Ano) values "
        "('A', 'b', 1, 2, 3.5, '2021-05-06', 1)");
    return conn;
  }();
  return *c;
}

std::vector<std::string> Row(data::Dataset& ds) {
  std::vector<std::string> row;
  for (int i = 0; i < ds.FieldCount(); ++i) row.push_back(ds.Fields(i).AsString());
  return row;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  desk::json::Value msg;
  try {
    msg = desk::json::Value::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const Error&) {
    return 0;
  }
  desk::PageDocument doc = desk::PageDocumentFromMessage(msg);
  data::Dataset ds(&Inventory());
  ds.SetCommandText("select * from Objekty");
  ds.Open();
  const std::vector<std::string> before = Row(ds);
  std::vector<std::string> operators;
  ds.Edit();
  try {
    WriteFormValues(doc, ds, size % 2 == 0 ? &operators : nullptr);
  } catch (const Error& e) {
    FUZZ_CHECK(std::string(e.what()).size() > 0);
  }
  ds.Cancel();
  ds.Close();
  ds.Open();
  FUZZ_CHECK(Row(ds) == before);
  return 0;
}
