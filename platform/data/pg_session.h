#pragma once
// One session with a PostgreSQL server (libpq), set up for an inventory: the inventory's
// schema first on the search path, ISO dates, UTF-8. Statements run with bound
// parameters; failures raise the layer's errors with Czech messages, a lost connection
// its own. Internal to the dataset layer.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/field_type.h"
#include "platform/data/filter.h"

struct pg_conn;
struct pg_result;

namespace evidor::data::pg {

// Czech collation of the server (built into its ICU support).
inline constexpr std::string_view kCzechCollation = "\"cs-x-icu\"";

// A result, freed when it goes.
class Result {
 public:
  Result() = default;
  explicit Result(pg_result* r) : r_(r) {}
  ~Result();
  Result(Result&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
  Result& operator=(Result&& o) noexcept;
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  pg_result* get() const { return r_; }
  int Rows() const;
  int Columns() const;
  bool IsNull(int row, int col) const;
  std::string_view Text(int row, int col) const;
  // Rows a command changed ("UPDATE 1" gives 1).
  long Affected() const;

 private:
  pg_result* r_ = nullptr;
};

// A parameter as text for the server, or null; `binary` for bytea.
struct Param {
  std::optional<std::string> text;
  bool binary = false;
};
// A value of the layer as a parameter: numbers in the shortest exact form.
Param ToParam(const Value& v);

class Session {
 public:
  // Connects with the libpq connection string and puts `schema` on the search path.
  // A missing server or a refused login raises DataError (Czech).
  Session(const std::string& conninfo, const std::string& schema);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Runs one statement (or, without parameters, several separated by ";"). `what` says
  // what was being done, for the message. A statement the server rejects raises
  // DataError (ConflictError, BusyError and ConversionError where they fit).
  Result Exec(std::string_view sql, const std::vector<Param>& params, std::string_view what);
  Result Exec(std::string_view sql, std::string_view what) { return Exec(sql, {}, what); }
  // Streams rows into a table with COPY: `next` fills the row's values (nullopt for
  // null, the server's text form otherwise) and returns false after the last row.
  // Returns the number of rows written.
  std::int64_t CopyIn(std::string_view copy_sql,
                      const std::function<bool(std::vector<std::optional<std::string>>&)>& next,
                      std::string_view what);
  // Checks a statement and returns its description (no rows), for column facts.
  Result Describe(std::string_view sql, std::string_view what);

  // True while the server answers; after a loss the next use reconnects once.
  bool Healthy() const;
  // Reconnects a broken session; raises the lost-connection error when it cannot.
  void EnsureConnected();
  bool InTransaction() const;
  const std::string& Schema() const { return schema_; }
  pg_conn* Handle() { return conn_; }

  // Raises the error of a failed result (or of the connection when there is none).
  [[noreturn]] void Throw(pg_result* r, std::string_view what) const;

 private:
  void Configure();
  std::string conninfo_;
  std::string schema_;
  pg_conn* conn_ = nullptr;
};

// The message of a lost connection (shown to the user as it is).
std::string LostConnectionMessage();

// The server's name for a table or column type (format_type) as a field kind; an
// identity column is ftAutoInc. `size` gets the n of "character varying(n)".
FieldType FieldTypeForServer(std::string_view server_type, bool identity, int* size = nullptr);
// Kind of an expression column by its type oid (sums, counts).
FieldType FieldTypeForOid(unsigned oid);

// How a column of this type oid is read into a cell: 1 integer, 2 real, 3 text, 4 blob,
// 6 boolean ('t'/'f').
int CellKindForOid(unsigned oid);

// "name" quoted for the server; a name holding a NUL is refused.
std::string QuoteIdent(std::string_view name);

// A row's address ("(block,offset)", the server's ctid) as one number, and back.
std::int64_t RowAddress(std::string_view text);
std::string RowAddressText(std::int64_t address);

}  // namespace evidor::data::pg
