#pragma once
// The dataset layer: connections and datasets over inventory files (SQLite), with the
// behaviour the module expects of its Jet databases: Jet statements (bracketed names,
// YEAR/MONTH/DAY, LIKE and ordering in Czech), Jet field names and types, filters,
// editing of single-table records with optimistic locking, values as text in the
// regional format.
//
// Every dataset reads through a cursor of its own, so a long list stays open while
// other datasets of the same connection change records. Records are streamed, never
// buffered as a whole. Inventory files are kept in the engine's write-ahead-log mode,
// so that readers never hold off a writer; the files stay readable by any client of
// the engine (Czech sorting is asked for in statements, not declared on columns).
//
// A team keeps its inventories on a PostgreSQL server instead: an inventory is then a
// schema of the server's database, reached through libpq, with the same behaviour
// (statements translated for the server, Czech order and case through the server's ICU
// collation, the same locking and messages; lists read through server-side cursors).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/data/field_type.h"
#include "platform/error.h"
#include "platform/text/date.h"

struct sqlite3;

namespace evidor::data {

// Errors of the dataset layer. All carry a Czech message for the user.
class DataError : public Error {
 public:
  using Error::Error;
};
// A value that a field cannot take (letters in a number column, a bad date, too long).
class ConversionError : public DataError {
 public:
  using DataError::DataError;
};
// An update or delete of a record that another user changed or deleted meanwhile.
class ConflictError : public DataError {
 public:
  using DataError::DataError;
};
// The database stayed locked by another program for longer than the wait.
class BusyError : public DataError {
 public:
  using DataError::DataError;
};
// A file that is not an inventory of this platform (a Jet file, another format).
class FileFormatError : public DataError {
 public:
  using DataError::DataError;
};
// A file in Jet (Access) format: the message names the command that converts it.
class JetFileError : public FileFormatError {
 public:
  using FileFormatError::FileFormatError;
};

class Dataset;

// The parts of a connection string "Provider=…;Data Source=…;Extended Properties=…;
// Jet OLEDB:Database Password=…". Keys compare ignoring case; values may be quoted.
// An inventory on a PostgreSQL server reads "Provider=PostgreSQL;Data Source=<libpq
// connection string>;Initial Catalog=<schema>".
struct ConnectionString {
  std::string provider;
  std::string data_source;
  std::string extended_properties;
  std::string password;
  std::string catalog;  // Initial Catalog

  static ConnectionString Parse(std::string_view text);
};

// An open inventory file. All datasets of a viewer run share one connection.
class Connection {
 public:
  Connection();
  // Opens at once (see Open).
  explicit Connection(std::string_view connection_string);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Opens the file named by the connection string's Data Source. The password part is
  // accepted (the file itself is not encrypted). Refused with a Czech message: a
  // provider or extended properties other than an Access inventory, a missing file, a
  // file in Jet format (the message names the command "evidor import"), a file that is
  // not an inventory database.
  void Open(std::string_view connection_string);
  // Opens an inventory file by its path (tools and tests).
  void OpenFile(const std::string& path);
  // Opens the inventory that is the schema `schema` of a PostgreSQL database, reached
  // with the libpq connection string `conninfo` (empty: libpq's PG* environment). A
  // server that does not answer, a refused login or a missing schema is refused with a
  // Czech message.
  void OpenServer(const std::string& conninfo, const std::string& schema);
  // The inventory is on a database server.
  bool IsServer() const;
  // Closes every dataset of the connection, then the file.
  void Close();
  bool Connected() const;
  const std::string& ConnectionString() const;
  const std::string& FileName() const;

  // Runs statements that return no rows (tools and tests), in Jet syntax as datasets
  // take it; more statements may be separated by ";".
  void Execute(std::string_view sql);
  // Runs statements in the engine's own dialect, untranslated (tools).
  void ExecuteNative(std::string_view sql);
  // Names of the tables of the inventory (not the engine's own), in creation order.
  std::vector<std::string> TableNames();
  // The engine handle with the connection's functions and collations registered
  // (benchmarks and tools that read without a dataset).
  sqlite3* Handle();

  // Creates a new, empty inventory file; refused when the file exists.
  static void CreateDatabase(const std::string& path);
  // Creates the schema of a new, empty inventory on a server; an existing schema is
  // refused, or with `replace` dropped with everything it holds first.
  static void CreateServerInventory(const std::string& conninfo, const std::string& schema,
                                    bool replace = false);
  // Puts the schema `from` (a finished import) in place as `to`: an existing `to` is
  // refused, or with `replace` dropped first, in the same transaction.
  static void PublishServerInventory(const std::string& conninfo, const std::string& from,
                                     const std::string& to, bool replace);
  // Removes a schema with everything it holds (an unfinished import); no error when
  // there is none.
  static void DropServerInventory(const std::string& conninfo, const std::string& schema);
  static bool ServerInventoryExists(const std::string& conninfo, const std::string& schema);
  // Streams rows into a table of a server inventory (tools that move whole tables):
  // `next` fills a row with the columns' values in the server's text form (nullopt for
  // null) and returns false after the last. The identity column's numbering then
  // continues after the highest value copied. Returns the rows written.
  std::int64_t CopyIntoServerTable(
      const std::string& table, const std::vector<std::string>& columns,
      const std::function<bool(std::vector<std::optional<std::string>>&)>& next);
  // The connection string of a server inventory.
  static std::string ServerConnectionString(const std::string& conninfo,
                                            const std::string& schema);

  // Internal to the dataset layer.
  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// One column of a dataset's current record.
class Field {
 public:
  const std::string& FieldName() const { return name_; }
  FieldType DataType() const { return type_; }
  int Index() const { return index_; }
  // Declared size of a text column (TEXT(n)); 0 when it has none.
  int Size() const { return size_; }
  Dataset& DataSet() const { return *dataset_; }

  bool IsNull() const;
  // The value as the user reads it: numbers and dates in the regional format, booleans
  // "True"/"False", an empty text for null.
  std::string AsString() const;
  // 0 for null; text that is no whole number raises ConversionError.
  std::int32_t AsInteger() const;
  std::int64_t AsLargeInt() const;
  double AsFloat() const;
  // Date 0 (30.12.1899) for null.
  text::DateTime AsDateTime() const;
  // false for null.
  bool AsBoolean() const;

  // Assigning needs the dataset in edit or insert state. Text is converted by the
  // field's type (regional numbers and dates); an empty text stores null; a value the
  // field cannot take raises ConversionError.
  void SetAsString(std::string_view value);
  void SetAsInteger(std::int64_t value);
  void SetAsFloat(double value);
  void SetAsDateTime(text::DateTime value);
  void SetAsBoolean(bool value);
  void Clear();

  // Internal: created by the dataset.
  friend class Dataset;
  Field(Dataset* dataset, int index, std::string name, FieldType type, int size)
      : dataset_(dataset), index_(index), name_(std::move(name)), type_(type),
        size_(size) {}

 private:
  Dataset* dataset_;
  int index_;
  std::string name_;
  FieldType type_;
  int size_;
  bool raw_text_ = false;  // a text column the engine keeps as text: read as it is
};

enum DataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// A statement's records, read forward from the first; First runs it again.
class Dataset {
 public:
  explicit Dataset(Connection* connection = nullptr);
  ~Dataset();
  Dataset(const Dataset&) = delete;
  Dataset& operator=(const Dataset&) = delete;

  void SetConnection(Connection* connection);
  Connection* GetConnection() const;

  // The statement (Jet SQL). Setting it closes the dataset.
  const std::string& CommandText() const;
  void SetCommandText(std::string_view sql);

  // Runs the statement and moves to its first record (the first that passes the filter
  // when filtering is on). A statement the database rejects raises DataError.
  void Open();
  // Closes; changes not posted are discarded.
  void Close();
  // Close and open again: the statement runs anew.
  void Reopen();
  bool Active() const;
  DataSetState State() const;

  void First();
  void Next();
  bool Eof();
  bool IsEmpty();
  // Records of the statement (with the filter when it is on); counted once per run.
  int RecordCount();

  int FieldCount() const;
  // By position from 0; out of range raises DataError.
  Field& Fields(int index);
  // Names compare ignoring case. FieldByName raises DataError when there is no such
  // field; FindField returns nullptr.
  Field& FieldByName(std::string_view name);
  Field* FindField(std::string_view name);

  // Record changes, for statements over one table ("select … from [T] …"); the record
  // is found by its original values, so a record changed or deleted by someone else
  // meanwhile is refused with ConflictError. Post writes in one transaction: on failure
  // nothing is stored, the record stays in edit or insert state and DataError (Czech)
  // is raised. After an insert the record shows what was stored, its new ID included.
  void Append();
  void Edit();
  void Post();
  void Cancel();
  // Deletes the current record and moves to the next one.
  void Delete();
  // True when a field was assigned since Edit or Append.
  bool Modified() const;

  // Filter expression (for example "Table='Objekty'", "Title<>''", "ID=12") and its
  // switch. Comparisons of text ignore letter case; field names ignore case. Changing
  // either on an open dataset runs the statement again from its first record.
  const std::string& Filter() const;
  void SetFilter(std::string_view filter);
  bool Filtered() const;
  void SetFiltered(bool filtered);

  // Internal to the dataset layer.
  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace evidor::data
