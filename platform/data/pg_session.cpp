/*
 * Implements the server session over libpq. A Session connects, applies its settings, and
 * reconnects once on demand: Exec, CopyIn and Describe each call EnsureConnected first, which
 * resets a broken connection and applies the settings again. A failed result is wrapped in a
 * Result so it is freed while Throw turns its SQLSTATE into one of the layer's Czech errors. Free
 * helpers map server type names and oids to field kinds, quote identifiers, and pack a row's ctid
 * into one integer.
 */
#include "platform/data/pg_session.h"

#include <libpq-fe.h>

#include <charconv>
#include <cstring>

#include "platform/data/data.h"
#include "platform/text/text.h"

namespace evidor::data::pg {

namespace {

// Applied as lock_timeout in Configure; a lock not granted in time fails with 55P03, which Throw
// reports as BusyError.
constexpr int kLockWaitMs = 5000;

// Type oids of the server's built-in types.
enum : unsigned {
  kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kOid = 26,
  kFloat4 = 700, kFloat8 = 701, kBpchar = 1042, kVarchar = 1043, kDate = 1082,
  kTime = 1083, kTimestamp = 1114, kTimestampTz = 1184, kNumeric = 1700,
};

// Prefers the result's primary message, then the connection's last error, then an empty string;
// trailing newlines and spaces are cut so the text fits inside the parentheses of the Czech
// messages.
std::string ServerDetail(pg_result* r, pg_conn* c) {
  const char* m = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  std::string s = m ? m : (c ? PQerrorMessage(c) : "");
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

}  // namespace

// ---- results ----------------------------------------------------------------------------

Result::~Result() {
  if (r_) PQclear(r_);
}

// The self-check matters: without it, self-assignment would clear the very result it then keeps.
Result& Result::operator=(Result&& o) noexcept {
  if (this != &o) {
    if (r_) PQclear(r_);
    r_ = o.r_;
    o.r_ = nullptr;
  }
  return *this;
}

// A default Result reports zero rows and columns, but IsNull and Text do not check r_, so they
// need a held result and valid indices.
int Result::Rows() const { return r_ ? PQntuples(r_) : 0; }
int Result::Columns() const { return r_ ? PQnfields(r_) : 0; }
bool Result::IsNull(int row, int col) const { return PQgetisnull(r_, row, col) != 0; }
// The view points into the result's own memory and is valid only while this Result holds it.
std::string_view Result::Text(int row, int col) const {
  return {PQgetvalue(r_, row, col), static_cast<std::size_t>(PQgetlength(r_, row, col))};
}
// PQcmdTuples gives the count as text, empty for commands that report none; for example "DELETE 3"
// gives 3, and "" gives 0.
long Result::Affected() const {
  const char* n = r_ ? PQcmdTuples(r_) : "";
  return n && *n ? std::strtol(n, nullptr, 10) : 0;
}

// Kinds without a case, such as null, leave text unset, which Exec sends as SQL null.
Param ToParam(const Value& v) {
  Param p;
  char buf[40];
  switch (v.kind) {
    case Value::Integer: {
      auto r = std::to_chars(buf, buf + sizeof buf, v.i);
      p.text = std::string(buf, r.ptr);
      break;
    }
    case Value::Real: {
      auto r = std::to_chars(buf, buf + sizeof buf, v.d);  // shortest exact form
      p.text = std::string(buf, r.ptr);
      break;
    }
    case Value::Text:
      p.text = v.s;
      break;
    // Blob bytes go as they are, in binary format; Exec types them as bytea.
    case Value::Blob:
      p.text = v.s;
      p.binary = true;
      break;
    default:
      break;
  }
  return p;
}

// ---- session ----------------------------------------------------------------------------

std::string LostConnectionMessage() {
  return "Spojení s databázovým serverem bylo přerušeno. Záznamy uložené dříve zůstaly "
         "zachovány, poslední neuložená změna se neprovedla. Zkuste akci zopakovat; "
         "nepomůže-li to, obraťte se na správce serveru.";
}

// Frees the handle itself before throwing, since a constructor that throws does not run the
// destructor.
Session::Session(const std::string& conninfo, const std::string& schema)
    : conninfo_(conninfo), schema_(schema) {
  conn_ = PQconnectdb(conninfo_.c_str());
  if (PQstatus(conn_) != CONNECTION_OK) {
    std::string detail = ServerDetail(nullptr, conn_);
    PQfinish(conn_);
    conn_ = nullptr;
    throw DataError("K databázovému serveru se nelze připojit (" + detail + ").");
  }
  // The server's notices (a drop that cascades …) are for its log, not for the user.
  PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
  // Also run after each reconnect in EnsureConnected, because a reset session loses these
  // settings.
  Configure();
}

Session::~Session() {
  if (conn_) PQfinish(conn_);
}

void Session::Configure() {
  PQsetClientEncoding(conn_, "UTF8");
  // A record another user holds is waited for as long as a busy file is, then reported.
  std::string set = "set datestyle to ISO, YMD; set intervalstyle to postgres; "
                    "set standard_conforming_strings to on; set lock_timeout to " +
                    std::to_string(kLockWaitMs) + "; set search_path to " + QuoteIdent(schema_);
  // The settings go as one multi-statement PQexec, so any failing set fails the whole call.
  pg_result* r = PQexec(conn_, set.c_str());
  bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  std::string detail = ok ? std::string() : ServerDetail(r, conn_);
  PQclear(r);
  if (!ok) throw DataError("Spojení s databázovým serverem nelze nastavit (" + detail + ").");
}

bool Session::Healthy() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }

// Any state but idle counts: active, in a transaction, or in a failed one.
bool Session::InTransaction() const {
  return conn_ && PQtransactionStatus(conn_) != PQTRANS_IDLE;
}

// One PQreset per call; if that does not help, the lost-connection error is raised, otherwise the
// settings are restored before the statement runs.
void Session::EnsureConnected() {
  if (Healthy()) return;
  if (conn_) PQreset(conn_);
  if (!Healthy()) throw DataError(LostConnectionMessage());
  Configure();
}

Result Session::Exec(std::string_view sql, const std::vector<Param>& params,
                     std::string_view what) {
  EnsureConnected();
  std::string q(sql);
  pg_result* r;
  if (params.empty()) {
    // Only the parameterless path accepts several statements separated by ";".
    r = PQexec(conn_, q.c_str());
  } else {
    std::vector<const char*> values(params.size());
    std::vector<int> lengths(params.size()), formats(params.size());
    std::vector<Oid> types(params.size(), 0);
    for (std::size_t i = 0; i < params.size(); ++i) {
      // A null parameter becomes a null pointer with length 0, which the server reads as NULL.
      // Type 0 lets the server infer the type; only binary values are pinned to bytea.
      values[i] = params[i].text ? params[i].text->c_str() : nullptr;
      lengths[i] = params[i].text ? static_cast<int>(params[i].text->size()) : 0;
      formats[i] = params[i].binary ? 1 : 0;
      if (params[i].binary) types[i] = kBytea;
    }
    // The final 0 asks for text results, which is the form Result::Text returns.
    r = PQexecParams(conn_, q.c_str(), static_cast<int>(params.size()), types.data(),
                     values.data(), lengths.data(), formats.data(), 0);
  }
  ExecStatusType st = PQresultStatus(r);
  if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) return Result(r);
  // Wraps the failed result so it is freed when Throw leaves by exception.
  Result keep(r);
  Throw(r, what);
}

std::int64_t Session::CopyIn(
    std::string_view copy_sql,
    const std::function<bool(std::vector<std::optional<std::string>>&)>& next,
    std::string_view what) {
  EnsureConnected();
  std::string q(copy_sql);
  pg_result* r = PQexec(conn_, q.c_str());
  if (PQresultStatus(r) != PGRES_COPY_IN) {
    Result keep(r);
    Throw(r, what);
  }
  PQclear(r);
  std::int64_t rows = 0;
  std::string line;
  std::vector<std::optional<std::string>> row;
  bool failed = false;
  std::string failure;
  try {
    while (true) {
      row.clear();
      // `next` is called once per row until it returns false; row is cleared before each call.
      if (!next(row)) break;
      line.clear();
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (i) line += '\t';
        if (!row[i]) {
          // COPY's text marker for null.
          line += "\\N";
          continue;
        }
        // COPY's text format: the separators and the backslash escaped, the rest as is.
        for (char c : *row[i]) {
          switch (c) {
            case '\\': line += "\\\\"; break;
            case '\t': line += "\\t"; break;
            case '\n': line += "\\n"; break;
            case '\r': line += "\\r"; break;
            default: line += c;
          }
        }
      }
      line += '\n';
      // If sending fails, the loop stops; the server's own error is collected from the results
      // below.
      if (PQputCopyData(conn_, line.data(), static_cast<int>(line.size())) != 1) break;
      ++rows;
    }
  } catch (const std::exception& e) {
    failed = true;
    failure = e.what();
  }
  // A failure text aborts the COPY on the server, so none of the rows are kept; nullptr ends it
  // normally.
  PQputCopyEnd(conn_, failed ? failure.c_str() : nullptr);
  Result refused;  // the server's answer when it refused the rows
  // Drains every pending result so the connection is free again, keeping only the first one that
  // is not OK.
  while (pg_result* end = PQgetResult(conn_)) {
    if (PQresultStatus(end) != PGRES_COMMAND_OK && !refused.get()) {
      refused = Result(end);
      continue;
    }
    PQclear(end);
  }
  // The callback's own error is reported in preference to the server's refusal.
  if (failed) throw DataError(failure);
  if (refused.get()) Throw(refused.get(), what);
  return rows;
}

Result Session::Describe(std::string_view sql, std::string_view what) {
  EnsureConnected();
  std::string q(sql);
  // Uses the unnamed prepared statement, which each Describe replaces; the description gives
  // column facts without running the query.
  pg_result* r = PQprepare(conn_, "", q.c_str(), 0, nullptr);
  if (PQresultStatus(r) != PGRES_COMMAND_OK) {
    Result keep(r);
    Throw(r, what);
  }
  PQclear(r);
  r = PQdescribePrepared(conn_, "");
  if (PQresultStatus(r) != PGRES_COMMAND_OK) {
    Result keep(r);
    Throw(r, what);
  }
  return Result(r);
}

void Session::Throw(pg_result* r, std::string_view what) const {
  std::string prefix = what.empty() ? std::string() : std::string(what) + ": ";
  // Checked first, so any failure on a dropped connection gives the lost-connection message
  // whatever its SQLSTATE.
  if (!conn_ || PQstatus(conn_) != CONNECTION_OK) throw DataError(prefix + LostConnectionMessage());
  const char* code = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  std::string state = code ? code : "";
  std::string detail = ServerDetail(r, conn_);
  // Specific integrity codes (unique, not null) come before the class 23 catch-all, which would
  // otherwise swallow them.
  if (state == "23505")
    throw DataError(prefix + "hodnota se v tabulce již vyskytuje (" + detail + ").");
  if (state == "23502") throw DataError(prefix + "povinné pole není vyplněno (" + detail + ").");
  if (state.rfind("23", 0) == 0)
    throw DataError(prefix + "hodnoty porušují pravidlo databáze (" + detail + ").");
  // Serialization failure, deadlock, lock timeout and cancel all mean another user held the
  // record; BusyError invites a retry.
  if (state == "40001" || state == "40P01" || state == "55P03" || state == "57014")
    throw BusyError(prefix +
                    "záznam je právě měněn jiným uživatelem a ani po čekání se neuvolnil. "
                    "Zkuste akci zopakovat.");
  // Class 22 is data exceptions, such as a value out of a column's range.
  if (state.rfind("22", 0) == 0)
    throw ConversionError(prefix + "hodnotu nelze uložit (" + detail + ").");
  // Connection-class and admin-shutdown codes can arrive while the status still reads OK, so they
  // are mapped here as well.
  if (state.rfind("08", 0) == 0 || state.rfind("57P", 0) == 0)
    throw DataError(prefix + LostConnectionMessage());
  if (state == "42501")
    throw DataError(prefix + "k této akci nemáte na serveru oprávnění (" + detail + ").");
  throw DataError(prefix + "chyba databáze (" + detail + ").");
}

// ---- types ------------------------------------------------------------------------------

FieldType FieldTypeForServer(std::string_view type, bool identity, int* size) {
  // Zeroed first so types without a length report 0.
  if (size) *size = 0;
  // Checked before the name, so an identity integer becomes ftAutoInc.
  if (identity) return ftAutoInc;
  auto starts = [&](std::string_view p) { return type.substr(0, p.size()) == p; };
  // "character varying(20)" gives ftString with size 20; "character(5)" gives ftFixedChar with 5;
  // bare "character" gives ftFixedChar and leaves size 0.
  if (starts("character varying") || starts("character(") || type == "character") {
    std::size_t open = type.find('(');
    if (size && open != std::string_view::npos) {
      int n = 0;
      // from_chars stops at ')'; if no digits parse, n stays 0.
      std::from_chars(type.data() + open + 1, type.data() + type.size(), n);
      *size = n;
    }
    return starts("character varying") ? ftString : ftFixedChar;
  }
  if (type == "text") return ftMemo;
  if (type == "integer") return ftInteger;
  if (type == "smallint") return ftSmallint;
  if (type == "bigint") return ftLargeint;
  if (type == "double precision" || type == "real") return ftFloat;
  if (starts("numeric")) return ftCurrency;
  if (type == "boolean") return ftBoolean;
  if (type == "date") return ftDate;
  if (starts("time without") || type == "time") return ftTime;
  if (starts("timestamp")) return ftDateTime;
  if (type == "bytea") return ftBlob;
  if (type == "uuid") return ftGuid;
  // Any type not named above is read as a string.
  return ftString;
}

// Only the oid is known for expression columns, so every integer width maps to ftInteger and
// numeric maps to ftFloat, unlike FieldTypeForServer.
FieldType FieldTypeForOid(unsigned oid) {
  switch (oid) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
      return ftInteger;
    case kFloat4:
    case kFloat8:
    case kNumeric:
      return ftFloat;
    case kBool:
      return ftBoolean;
    case kDate:
      return ftDate;
    case kTime:
      return ftTime;
    case kTimestamp:
    case kTimestampTz:
      return ftDateTime;
    case kBytea:
      return ftBlob;
    default:
      return ftString;
  }
}

int CellKindForOid(unsigned oid) {
  switch (oid) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
      return Value::Integer;
    case kFloat4:
    case kFloat8:
    case kNumeric:
      return Value::Real;
    case kBool:
      // Boolean cells ('t'/'f') use kind 6, which is not one of the named Value kinds.
      return 6;
    case kBytea:
      return Value::Blob;
    default:
      return Value::Text;
  }
}

// An embedded quote is doubled: my"x becomes "my""x". A NUL is refused because the name cannot
// pass through a C string.
std::string QuoteIdent(std::string_view name) {
  if (name.find('\0') != std::string_view::npos)
    throw DataError("Název \"" + std::string(name.data()) + "\" obsahuje neplatný znak.");
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

// "(12,7)" gives (12 << 16) | 7 = 786439. Text shorter than "(0,1)", not starting with '(', or
// without a comma gives 0.
std::int64_t RowAddress(std::string_view t) {
  std::int64_t block = 0, offset = 0;
  std::size_t comma = t.find(',');
  if (t.size() < 5 || t.front() != '(' || comma == std::string_view::npos) return 0;
  std::from_chars(t.data() + 1, t.data() + comma, block);
  std::from_chars(t.data() + comma + 1, t.data() + t.size() - 1, offset);
  return (block << 16) | offset;
}

// The inverse of RowAddress: 786439 gives "(12,7)", assuming the offset fits in 16 bits.
std::string RowAddressText(std::int64_t a) {
  return "(" + std::to_string(a >> 16) + "," + std::to_string(a & 0xffff) + ")";
}

}  // namespace evidor::data::pg
