#pragma once
// Reading Access/Jet database files (Jet 3 and Jet 4) through the mdbtools library:
// the catalogue, table definitions with their indexes, and rows as raw values. Values
// are taken from the stored bytes, not from the library's text forms, so that nothing
// is cut or reformatted on the way: dates stay day counts, currency stays exact, long
// texts and binary values are read whole, and NULL stays apart from the empty text.
//
// The library can hang or crash on a damaged file; callers run it in a child process.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace evidor::import {

// A file that cannot be read as a Jet database, or a damaged part of one.
class JetError : public Error {
 public:
  using Error::Error;
};

// Column types of Jet files, as far as this reader tells them apart.
enum class JetType {
  Bool,
  Byte,
  Short,
  Long,
  Money,
  Single,
  Double,
  DateTime,
  Binary,
  Text,
  Ole,
  Memo,
  Guid,
  Decimal,
  Complex,  // the key of an attachment or multi-value list (a long integer)
  Unknown,
};

struct JetColumnDef {
  std::string name;
  JetType type = JetType::Unknown;
  int raw_type = 0;      // the file's own type code, for messages
  int size = 0;          // characters of a text column, bytes of a binary one
  int precision = 0;     // decimals
  int scale = 0;
  bool autonumber = false;
  bool required = false;       // "Required" property set
  bool has_default = false;    // a default value is set
};

struct JetIndexKey {
  int column = 0;  // position in JetTableDef::columns
  bool descending = false;
};

struct JetIndexDef {
  std::string name;
  bool primary = false;
  bool unique = false;
  std::vector<JetIndexKey> keys;
};

struct JetTableDef {
  std::string name;
  std::vector<JetColumnDef> columns;
  std::vector<JetIndexDef> indexes;  // primary key and plain indexes; no relationship entries
  std::int64_t rows = 0;             // row count the table definition states
};

// What the catalogue holds besides the user tables.
struct JetCatalog {
  std::vector<std::string> tables;         // user tables, in catalogue order
  std::vector<std::string> linked_tables;  // links to tables of other files
  std::vector<std::string> queries;
  int forms = 0;
  int reports = 0;
  int macros = 0;
  int modules = 0;
  std::int64_t relationships = 0;
};

// One value of a row.
struct JetValue {
  enum Kind { Null, Integer, Real, Date, Decimal, Text, Blob };
  Kind kind = Null;
  std::int64_t integer = 0;  // Integer (booleans are 0 and 1)
  double real = 0;           // Real; Date: days since 30.12.1899, time as the fraction
  std::string bytes;         // Decimal: "-123.4500"; Text: UTF-8; Blob: raw bytes
};

// Problems met in values that were still carried (counted per table).
struct JetValueFaults {
  std::int64_t damaged_long_values = 0;  // a long text or binary value whose page chain broke
  std::int64_t replaced_characters = 0;  // bytes the code page has no character for
  std::int64_t damaged_rows = 0;         // a value lying outside its page: stored as NULL
};

// What the conversion reads of a Jet database. Every name it gives (tables, columns,
// indexes) comes from the file as stored and may hold any character.
class JetSource {
 public:
  virtual ~JetSource() = default;

  // 3 for Jet 3 (Access 97 and older), 4 for Jet 4 and newer formats.
  virtual int Version() const = 0;
  // The code page Jet 3 texts are read in; the header's unless overridden.
  virtual int CodePage() const = 0;
  virtual bool CodePageOverridden() const = 0;

  virtual const JetCatalog& Catalog() = 0;
  virtual JetTableDef Table(const std::string& name) = 0;
  // Reads the rows of a table in stored order. `row` holds one value per column of
  // Table(name); the same vector is reused for every row.
  virtual void ScanRows(const std::string& name,
                        const std::function<void(const std::vector<JetValue>& row)>& on_row,
                        JetValueFaults& faults) = 0;
};

class JetFile : public JetSource {
 public:
  // Opens the file read-only. `code_page` decides how texts of a Jet 3 file are read
  // (1250 for windows-1250 …); 0 takes the code page from the file's header. Jet 4
  // texts are Unicode and need none. Raises JetError for a file that is not Jet.
  explicit JetFile(const std::string& path, int code_page = 0);
  ~JetFile() override;
  JetFile(const JetFile&) = delete;
  JetFile& operator=(const JetFile&) = delete;

  int Version() const override;
  int CodePage() const override;
  bool CodePageOverridden() const override;

  // Reads the catalogue. On a damaged file this is where the library may loop.
  const JetCatalog& Catalog() override;
  JetTableDef Table(const std::string& name) override;
  void ScanRows(const std::string& name,
                const std::function<void(const std::vector<JetValue>& row)>& on_row,
                JetValueFaults& faults) override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// ---- decoding of stored values (exposed for tests) ------------------------------------

// Jet 4 text: UTF-16LE, or "compressed" (starting FF FE: runs of one-byte Latin-1
// characters and of UTF-16 units, switched by zero bytes). Unpaired surrogates become
// U+FFFD and are counted.
std::string DecodeJet4Text(std::string_view bytes, std::int64_t* replaced = nullptr);
// A currency value: the stored 64-bit count of ten-thousandths as exact decimal text.
std::string MoneyText(std::int64_t ten_thousandths);
// A Jet 4 decimal: sign byte, then a 128-bit magnitude stored as four 32-bit words,
// most significant word first, each word little-endian. `bytes` must hold 17 bytes.
std::string DecimalText(std::string_view bytes, int scale);
// The shortest decimal text of a single-precision value, read back as a double, so
// 1.1f is stored as 1.1 and not as 1.10000002384186.
double SingleToDouble(float value);

}  // namespace evidor::import
