// A form snapshot as the page sends it (JSON), decoded into the form's elements and
// written into a record: every value is taken as sent or refused with a Czech message,
// and a cancelled edit leaves the record as it was.
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/data/data.h"
#include "platform/desk/browser_desk.h"
#include "platform/desk/json.h"
#include "platform/desk/web_browser.h"
#include "platform/error.h"
#include "platform/text/date.h"
#include "platform/text/regional.h"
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

std::string Trimmed(const std::string& s) {
  std::size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The value a typed field holds after `sent` was accepted into it.
void CheckAccepted(data::Field& f, const std::string& sent, bool searching) {
  switch (f.DataType()) {
    case data::ftAutoInc:
      FUZZ_CHECK(false);  // the key is never written
      break;
    case data::ftBoolean: {
      if (searching && sent.empty()) {
        FUZZ_CHECK(f.IsNull());
        break;
      }
      const char c = sent.empty() ? '\0' : static_cast<char>(std::toupper(
                                                 static_cast<unsigned char>(sent[0])));
      FUZZ_CHECK(!f.IsNull() && f.AsBoolean() == (c == 'A' || c == 'T'));
      break;
    }
    case data::ftInteger:
    case data::ftSmallint: {
      if (sent.empty()) {
        FUZZ_CHECK(f.IsNull());
        break;
      }
      std::optional<std::int64_t> n = text::ParseInteger(Trimmed(sent));
      FUZZ_CHECK(n.has_value() && f.AsLargeInt() == *n);
      break;
    }
    case data::ftFloat: {
      if (sent.empty()) {
        FUZZ_CHECK(f.IsNull());
        break;
      }
      std::optional<double> n = text::ParseFloat(sent);
      FUZZ_CHECK(n.has_value() && f.AsFloat() == *n);
      break;
    }
    case data::ftDateTime: {
      if (sent.empty()) {
        FUZZ_CHECK(f.IsNull());
        break;
      }
      std::optional<text::DateTime> t = text::ParseDateTime(sent);
      if (!t) t = text::DateTime::FromIso(Trimmed(sent));
      FUZZ_CHECK(t.has_value());
      // Kept to the millisecond.
      FUZZ_CHECK(std::fabs(f.AsDateTime().Days() - t->Days()) < 1.0 / 86400000);
      break;
    }
    default:  // text and memo: the text as sent
      FUZZ_CHECK(f.AsString() == sent);
      break;
  }
}

// A refusal the user can read: once the values sent and the field names are taken out,
// what is left is Czech text (a letter only Czech has) with no engine wording.
bool CzechMessage(std::string message, const desk::PageDocument& doc, data::Dataset& ds) {
  auto remove = [&message](const std::string& part) {
    if (part.empty()) return;
    for (std::size_t at = message.find(part); at != std::string::npos; at = message.find(part))
      message.erase(at, part.size());
  };
  for (const auto& e : doc.elements) {
    remove(e.value);
    // A long value is shown cut after 60 characters.
    std::size_t chars = 0, end = 0;
    for (; end < e.value.size(); ++end) {
      if ((static_cast<unsigned char>(e.value[end]) & 0xC0) != 0x80 && chars++ == 60) break;
    }
    remove(e.value.substr(0, end));
  }
  for (int i = 0; i < ds.FieldCount(); ++i) remove(ds.Fields(i).FieldName());
  bool czech = false;
  for (const char* letter : {"á", "č", "ď", "é", "ě", "í", "ň", "ó", "ř", "š", "ť", "ú", "ů",
                             "ý", "ž"}) {
    czech = czech || message.find(letter) != std::string::npos;
  }
  std::string lower;
  for (char c : message) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* english : {"error", "failed", "constraint", "invalid", "exception", "sqlite"}) {
    if (lower.find(english) != std::string::npos) return false;
  }
  return czech;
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
  const bool searching = size % 2 == 0;
  ds.Edit();
  try {
    WriteFormValues(doc, ds, searching ? &operators : nullptr);
    // Every value sent is in the record as sent; a field without one, or whose text
    // came back unchanged, keeps what it held.
    for (int i = 0; i < ds.FieldCount(); ++i) {
      data::Field& f = ds.Fields(i);
      const desk::PageElement* e = doc.Item("id" + std::to_string(i));
      if (e == nullptr || e->value == before[static_cast<std::size_t>(i)] ||
          f.DataType() == data::ftAutoInc) {
        FUZZ_CHECK(f.AsString() == before[static_cast<std::size_t>(i)]);
      } else {
        CheckAccepted(f, e->value, searching);
      }
    }
    if (searching) FUZZ_CHECK(operators.size() == static_cast<std::size_t>(ds.FieldCount()));
  } catch (const Error& e) {
    const bool czech = CzechMessage(e.what(), doc, ds);
    if (!czech) std::fprintf(stderr, "message: %s\n", e.what());
    FUZZ_CHECK(czech);
  }
  ds.Cancel();
  ds.Close();
  ds.Open();
  FUZZ_CHECK(Row(ds) == before);
  return 0;
}
