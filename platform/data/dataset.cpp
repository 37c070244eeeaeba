/*
 * Implements the public dataset and field API over Dataset::Impl. Open takes a file handle or
 * server session from the connection, prepares the statement and runs it to the first record;
 * First, Next and Delete move that run. Append and Edit copy a record into Impl's buffer, the
 * Field setters fill it through Assign, and Post writes it back after checking the stored record
 * still matches, then re-reads it. On the file engine, every write first parks this dataset and
 * the connection's other active datasets unless the connection uses WAL. The Field getters go
 * through Impl::Read, which starts any pending run before converting the current cell.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "platform/data/dataset_impl.h"
#include "platform/data/data_internal.h"
#include "platform/data/filter.h"
#include "platform/data/jet_types.h"
#include "platform/text/regional.h"
#include "platform/text/text.h"

namespace evidor::data {

namespace {

std::string IntegerText(std::int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Booleans as text: what Jet writes, what users type.
std::optional<bool> ParseBoolean(std::string_view s) {
  // Input is trimmed and upper-cased, so " yes " and "Yes" both give true; "-1" is true but no
  // negative spelling is false, and empty or unknown text gives nullopt.
  std::string u = text::Upper(Trimmed(s));
  if (u == "TRUE" || u == "ANO" || u == "A" || u == "T" || u == "YES" || u == "Y" ||
      u == "1" || u == "-1")
    return true;
  if (u == "FALSE" || u == "NE" || u == "N" || u == "F" || u == "NO" || u == "0") return false;
  return std::nullopt;
}

// Parsers are tried in order (ISO, the general date-time parser, time only), and the first one
// that succeeds wins.
std::optional<text::DateTime> ParseStoredDate(std::string_view s) {
  if (auto d = text::DateTime::FromIso(s)) return d;
  if (auto d = text::ParseDateTime(s)) return d;
  if (auto d = text::ParseTime(s)) return d;
  return std::nullopt;
}

// Dates as the layer stores them, "yyyy-mm-dd" or "yyyy-mm-dd hh:mm:ss", read without
// the general parser (lists show thousands of them); anything else goes to FromIso.
std::optional<text::DateTime> StoredIso(std::string_view s) {
  // Reads `count` decimal digits starting at `from` and writes `out` only when all of them are
  // digits; a sign or space rejects the shape.
  auto digits = [&](std::size_t from, std::size_t count, int& out) {
    int x = 0;
    for (std::size_t k = from; k < from + count; ++k) {
      unsigned char ch = static_cast<unsigned char>(s[k]);
      if (ch < '0' || ch > '9') return false;
      x = x * 10 + (ch - '0');
    }
    out = x;
    return true;
  };
  text::DateParts p;
  // The length check comes first, so s[4] and s[7] always exist; s[10] and later are read only
  // when the size is 19.
  if ((s.size() == 10 || s.size() == 19) && s[4] == '-' && s[7] == '-' &&
      digits(0, 4, p.year) && digits(5, 2, p.month) && digits(8, 2, p.day)) {
    if (s.size() == 10) return text::DateTime::FromParts(p);
    if (s[10] == ' ' && s[13] == ':' && s[16] == ':' && digits(11, 2, p.hour) &&
        digits(14, 2, p.minute) && digits(17, 2, p.second))
      return text::DateTime::FromParts(p);
  }
  // Any other shape, including a fast-path string with a non-digit or a different separator, is
  // left to the full ISO reader.
  return text::DateTime::FromIso(s);
}

// ftDate shows only the date and ftTime only the time; every other kind gets the full date-time
// text.
std::string FormatDateByKind(text::DateTime d, FieldType type) {
  if (type == ftDate) return text::FormatDate(d);
  if (type == ftTime) return text::FormatTime(d);
  return text::FormatDateTime(d);
}

// Builds the ISO text a date field stores: date fields drop the time, time fields keep the full
// ISO form, and other kinds keep the time only when the value has one.
std::string StoredDate(text::DateTime d, FieldType type) {
  if (type == ftDate) return d.ToIsoDate();
  if (type == ftTime) return d.ToIso();
  return d.HasTime() ? d.ToIso() : d.ToIsoDate();
}

// Turns a cell into display text from both its stored kind and the field's type. Numbers in date
// fields are day counts, a stored float 42.0 in a whole-number field prints as "42", and
// unparsable text in a date or boolean field is shown as it is. Null and unknown kinds give an
// empty string.
std::string CellText(const Cell& c, FieldType type) {
  switch (c.kind) {
    case SQLITE_INTEGER:
      if (type == ftBoolean) return c.i ? "True" : "False";
      if (IsDateKind(type)) return FormatDateByKind(text::DateTime(static_cast<double>(c.i)), type);
      return IntegerText(c.i);
    case SQLITE_FLOAT:
      if (type == ftBoolean) return c.d != 0 ? "True" : "False";
      if (IsDateKind(type)) return FormatDateByKind(text::DateTime(c.d), type);
      // The 9e18 bound keeps the cast inside int64, whose maximum is about 9.22e18.
      if (IsWholeNumberKind(type) && c.d == std::floor(c.d) && std::fabs(c.d) < 9e18)
        return IntegerText(static_cast<std::int64_t>(c.d));
      return text::FormatFloat(c.d);
    case SQLITE_TEXT:
      if (IsDateKind(type)) {
        if (auto d = StoredIso(c.text())) return FormatDateByKind(*d, type);
      } else if (type == ftBoolean) {
        if (auto b = ParseBoolean(c.text())) return *b ? "True" : "False";
      }
      return std::string(c.text());
    case SQLITE_BLOB:
      return std::string(c.text());
    default:
      return {};
  }
}

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx); "ča" is 3 bytes but 2
// characters.
std::size_t CharCount(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

// A long value is cut in a message, so that the message stays readable.
std::string Quoted(std::string_view v) {
  constexpr std::size_t kShown = 60;  // characters
  std::size_t chars = 0, end = 0;
  for (; end < v.size(); ++end) {
    // The loop stops on the lead byte of the 61st character, so it never splits a multi-byte
    // character. A 70-character value keeps 60 characters plus an ellipsis, and a 60-character
    // value is left as it is.
    if ((static_cast<unsigned char>(v[end]) & 0xC0) != 0x80 && chars++ == kShown) break;
  }
  return "'" + std::string(v.substr(0, end)) + (end < v.size() ? "…" : "") + "'";
}

}  // namespace

// Closes the dataset's run, then the engine handle itself rather than handing it back to the
// connection, and drops the session; the connection pointer and its dataset list are left
// unchanged.
void CloseDatasetForConnection(Dataset::Impl* d) {
  d->self->Close();
  CloseEngineHandle(d->db);
  d->db = nullptr;
  d->session.reset();
  d->server = false;
}

// Only forgets the connection; the handle and session stay with the dataset, and a later
// SetConnection closes the handle directly.
void DetachDataset(Dataset::Impl* d) { d->connection = nullptr; }

// Skipped entirely in WAL mode; otherwise every other active dataset stops its statement so the
// write does not run beside an open read.
void ParkDatasetsForWrite(Connection::Impl& connection, Dataset::Impl* except) {
  if (connection.wal) return;
  for (Dataset::Impl* d : connection.datasets) {
    if (d != except && d->active) d->Park();
  }
}

// ---- Dataset ------------------------------------------------------------------------------

Dataset::Dataset(Connection* connection) : impl_(std::make_unique<Impl>()) {
  // `self` must be set before anything else, because Impl calls back into the dataset
  // (CheckBrowseMode calls Post or Cancel).
  impl_->self = this;
  SetConnection(connection);
}

// The order matters: Close releases the session, Finalize frees the statements, then
// SetConnection(nullptr) unregisters the dataset and returns its handle.
Dataset::~Dataset() {
  Close();
  impl_->Finalize();
  SetConnection(nullptr);
}

void Dataset::SetConnection(Connection* connection) {
  Impl& d = *impl_;
  // Setting the same connection again is a no-op, so an open dataset is not closed by it.
  if (connection == d.connection) return;
  Close();
  d.Finalize();
  // An attached dataset hands its handle and session back to the connection; a detached one owns
  // its handle and closes it here.
  if (d.connection) {
    auto& list = d.connection->impl().datasets;
    // Erase-remove takes every entry of this Impl out of the list, so a stale pointer is never
    // parked later.
    list.erase(std::remove(list.begin(), list.end(), &d), list.end());
    d.connection->impl().Release(d.db);
    if (d.session) d.connection->impl().ReleaseServer(std::move(d.session));
  } else {
    CloseEngineHandle(d.db);
  }
  d.db = nullptr;
  d.session.reset();
  d.server = false;
  d.connection = connection;
  // Registering here is what lets ParkDatasetsForWrite reach this dataset.
  if (connection) connection->impl().datasets.push_back(&d);
}

Connection* Dataset::GetConnection() const { return impl_->connection; }

const std::string& Dataset::CommandText() const { return impl_->command_text; }

// Changing the SQL closes the dataset; the next Open prepares the new text.
void Dataset::SetCommandText(std::string_view sql_text) {
  Close();
  impl_->command_text = std::string(sql_text);
}

// Opening an active dataset is a no-op. The engine is chosen again on each open, and the file
// handle is kept across Close, so only a missing handle or session is acquired.
void Dataset::Open() {
  Impl& d = *impl_;
  if (d.active) return;
  if (!d.connection || !d.connection->Connected())
    throw DataError("Datová sada nemá otevřené připojení k databázi.");
  d.server = d.connection->impl().IsServer();
  if (d.server && !d.session) d.session = d.connection->impl().AcquireServer();
  if (!d.server && !d.db) d.db = d.connection->impl().Acquire();
  try {
    // Prepare builds new statements, so any left from before are freed first.
    d.Finalize();
    d.Prepare();
    d.active = true;
    d.state = dsBrowse;
    d.prev_source = Impl::None;
    // Run(0) positions the dataset on the first record, or on no record when the result is empty.
    d.Run(0);
  } catch (...) {
    // On any failure the dataset goes back to inactive with its statements freed; the handle or
    // session it acquired stays with it.
    d.active = false;
    d.state = dsInactive;
    d.source = Impl::None;
    d.Finalize();
    throw;
  }
}

// Closing drops the run, the buffers and the server session, but keeps the file handle and the
// prepared field objects for a later Open.
void Dataset::Close() {
  Impl& d = *impl_;
  if (!d.active) return;
  d.Finalize();
  d.active = false;
  d.state = dsInactive;
  d.source = Impl::None;
  d.parked = false;
  d.need_run = false;
  d.assigned.clear();
  d.row.clear();
  d.orig.clear();
  d.prev_row.clear();
  // A closed dataset holds no server session: a team's users share the server's
  // connection slots.
  if (d.session && d.connection) d.connection->impl().ReleaseServer(std::move(d.session));
}

void Dataset::Reopen() {
  Close();
  Open();
}

bool Dataset::Active() const { return impl_->active; }
DataSetState Dataset::State() const { return impl_->state; }

void Dataset::First() {
  Impl& d = *impl_;
  d.CheckActive();
  d.CheckBrowseMode();
  // Nothing is rerun when the dataset already sits on the first record of a live statement run
  // (consumed == 1); otherwise the statement runs again from its start.
  if (!d.need_run && !d.parked && d.source == Impl::Statement && d.consumed == 1) return;
  d.Run(0);
}

void Dataset::Next() {
  Impl& d = *impl_;
  d.CheckActive();
  d.CheckBrowseMode();
  if (d.need_run) d.Run(0);
  // A parked run resumes at index `skip`, one past the record it stopped on. Parked on the third
  // record (consumed 3), Run(3) steps four rows and lands on the fourth. It is then marked not
  // clean, so its end is not taken as a record count.
  if (d.parked) {
    d.Run(d.skip);
    d.clean = false;
    return;
  }
  // Past the end, Next stays there.
  if (d.source == Impl::None) return;
  d.Step();
}

// An inactive dataset counts as at its end, and a pending run is executed first, so the answer
// follows the latest filter.
bool Dataset::Eof() {
  Impl& d = *impl_;
  if (!d.active) return true;
  if (d.need_run) d.Run(0);
  return d.source == Impl::None;
}

bool Dataset::IsEmpty() {
  Impl& d = *impl_;
  if (!d.active) return true;
  if (d.need_run) d.Run(0);
  if (d.source != Impl::None) return false;
  // A clean, unparked run that ended without a single row is known to be empty without a count
  // query.
  if (!d.parked && d.clean && d.consumed == 0) return true;
  return RecordCount() == 0;
}

// record_count is -1 while unknown. It is filled when a clean run reaches its end, by the server's
// count, or by wrapping the run's SQL in count(*) with the ORDER BY removed and the filter's
// values bound again in the same order. Run, Post and Delete reset it.
int Dataset::RecordCount() {
  Impl& d = *impl_;
  d.CheckActive();
  if (d.need_run) d.Run(0);
  if (d.record_count < 0 && d.server) d.record_count = d.ServerCount();
  if (d.record_count < 0) {
    std::string q = "select count(*) from (" + d.CountedSql() + ")";
    // Stmt finalizes the statement on every exit, including when StatementError throws.
    Impl::Stmt s{nullptr};
    int rc = sqlite3_prepare_v2(d.db, q.c_str(), -1, &s.st, nullptr);
    if (rc != SQLITE_OK) d.StatementError(rc);
    for (std::size_t k = 0; k < d.binds.size(); ++k)
      BindValue(s.st, static_cast<int>(k + 1), d.binds[k]);
    rc = sqlite3_step(s.st);
    if (rc != SQLITE_ROW) d.StatementError(rc);
    d.record_count = sqlite3_column_int64(s.st, 0);
  }
  // Counts above INT_MAX are clamped rather than wrapped.
  return static_cast<int>(std::min<std::int64_t>(d.record_count, std::numeric_limits<int>::max()));
}

int Dataset::FieldCount() const { return static_cast<int>(impl_->fields.size()); }

namespace {
// Kept out of line and cold so the hot path of Fields stays small.
[[noreturn, gnu::noinline, gnu::cold]] void NoSuchField(int index) {
  throw DataError("Pole číslo " + std::to_string(index) + " neexistuje.");
}
}  // namespace

Field& Dataset::Fields(int index) {
  const auto& f = impl_->fields;
  // The size_t cast turns a negative index into a huge one, so one comparison rejects both
  // negative and too-large indexes.
  if (static_cast<std::size_t>(index) >= f.size()) [[unlikely]] NoSuchField(index);
  return *f[static_cast<std::size_t>(index)];
}

Field& Dataset::FieldByName(std::string_view name) {
  // The name is matched exactly first, then ignoring case; FieldByName throws where FindField
  // returns null.
  Field* f = FindField(name);
  if (!f) throw DataError("Pole " + std::string(name) + " nebylo nalezeno.");
  return *f;
}

Field* Dataset::FindField(std::string_view name) {
  int i = impl_->FindIndex(name);
  return i < 0 ? nullptr : impl_->fields[static_cast<std::size_t>(i)].get();
}

// Any pending edit is posted or cancelled first. The previous position is saved for Cancel, and a
// buffered current record is copied; a live statement row is copied later by Park if a write comes
// first. The new row starts as all nulls with nothing assigned.
void Dataset::Append() {
  Impl& d = *impl_;
  d.CheckActive();
  d.CheckBrowseMode();
  d.CheckEditable();
  if (d.need_run) d.Run(0);
  d.prev_source = d.source;
  d.prev_row = d.source == Impl::Buffer ? d.row : std::vector<Value>();
  d.prev_rowid = d.source == Impl::Buffer ? d.row_rowid : 0;
  d.prev_counted = d.current_counted;
  d.row.assign(d.infos.size(), Value());
  d.row_rowid = 0;
  d.assigned.assign(d.infos.size(), 0);
  d.source = Impl::Buffer;
  d.state = dsInsert;
}

// Edit is a no-op while editing or inserting. The current values become both `orig`, the baseline
// Post checks against, and the editable buffer.
void Dataset::Edit() {
  Impl& d = *impl_;
  d.CheckActive();
  if (d.state == dsEdit || d.state == dsInsert) return;
  d.CheckEditable();
  if (d.need_run) d.Run(0);
  if (d.source == Impl::None) throw DataError("Není vybrán žádný záznam, který by bylo možné upravit.");
  d.orig = d.CurrentValues();
  d.orig_rowid = d.CurrentRowid();
  d.row = d.orig;
  d.row_rowid = d.orig_rowid;
  d.prev_source = d.source;
  d.assigned.assign(d.infos.size(), 0);
  d.source = Impl::Buffer;
  d.state = dsEdit;
}

// Post writes the buffer. In edit mode it first finds the stored record by its rowid and original
// writable values, and throws ConflictError if none matches. It updates only the assigned writable
// columns, or inserts them (or default values). It then re-reads the stored columns, so values the
// engine set become visible; columns that are not writable keep their buffer values.
void Dataset::Post() {
  Impl& d = *impl_;
  d.CheckActive();
  if (d.state != dsEdit && d.state != dsInsert)
    throw DataError("Záznam není otevřen k úpravám, není co uložit.");
  // Only edits are skipped when nothing was assigned; an insert with nothing assigned still stores
  // a row of default values.
  if (d.state == dsEdit && !d.Modified()) {
    Cancel();
    return;
  }
  // Parking this dataset first copies its live row into the buffer before the statement is reset.
  d.Park();
  ParkDatasetsForWrite(d.connection->impl(), &d);
  const char* what = "Záznam nelze uložit";
  std::vector<Value> stored;
  std::int64_t rowid = 0;
  if (d.server) {
    d.ServerPost(stored, rowid);
  } else {
    // Every step runs in one immediate transaction; a throw before Commit rolls it back in the
    // Transaction destructor.
    Impl::Transaction txn(d.db);
    if (d.state == dsEdit) {
      std::optional<std::int64_t> found = d.Locate(d.orig, d.orig_rowid, what);
      if (!found) throw ConflictError(kEditConflictMessage);
      rowid = *found;
      std::string q = "update " + sql::QuoteName(d.edit_table) + " set ";
      std::vector<const Value*> args;
      for (std::size_t i = 0; i < d.infos.size(); ++i) {
        if (!d.infos[i].writable || !d.assigned[i]) continue;
        if (!args.empty()) q += ",";
        // Parameters are numbered in order and the rowid comes last: assigning columns 0 and 2
        // gives "set a=?1,c=?2 where _rowid_=?3".
        q += sql::QuoteName(d.infos[i].origin) + "=?" + std::to_string(args.size() + 1);
        args.push_back(&d.row[i]);
      }
      if (!args.empty()) {
        q += " where _rowid_=?" + std::to_string(args.size() + 1);
        Impl::Stmt s{d.PrepareWrite(q, what)};
        for (std::size_t k = 0; k < args.size(); ++k)
          BindValue(s.st, static_cast<int>(k + 1), *args[k]);
        sqlite3_bind_int64(s.st, static_cast<int>(args.size() + 1), rowid);
        int rc = sqlite3_step(s.st);
        if (rc != SQLITE_DONE) ThrowEngineError(d.db, rc, what);
      }
    } else {
      std::string cols, marks;
      std::vector<const Value*> args;
      for (std::size_t i = 0; i < d.infos.size(); ++i) {
        if (!d.infos[i].writable || !d.assigned[i]) continue;
        if (!args.empty()) {
          cols += ",";
          marks += ",";
        }
        cols += sql::QuoteName(d.infos[i].origin);
        marks += "?" + std::to_string(args.size() + 1);
        args.push_back(&d.row[i]);
      }
      std::string q = "insert into " + sql::QuoteName(d.edit_table) +
                      (args.empty() ? " default values" : " (" + cols + ") values (" + marks + ")");
      Impl::Stmt s{d.PrepareWrite(q, what)};
      for (std::size_t k = 0; k < args.size(); ++k)
        BindValue(s.st, static_cast<int>(k + 1), *args[k]);
      int rc = sqlite3_step(s.st);
      if (rc != SQLITE_DONE) ThrowEngineError(d.db, rc, what);
      rowid = sqlite3_last_insert_rowid(d.db);
    }
    stored = d.ReRead(rowid, what);
    txn.Commit();
  }
  // An inserted record is not one of the run's consumed rows, so a later Delete does not move
  // `skip` back for it.
  if (d.state == dsInsert) d.current_counted = false;
  d.row = std::move(stored);
  d.row_rowid = rowid;
  d.source = Impl::Buffer;
  d.state = dsBrowse;
  d.assigned.clear();
  d.orig.clear();
  d.prev_row.clear();
  d.record_count = -1;
}

// Cancelling an edit restores the original values only when the record came from the buffer; a
// live statement row is shown again as it is. Cancelling an insert restores the previous record
// and its counted flag. In browse mode Cancel does nothing.
void Dataset::Cancel() {
  Impl& d = *impl_;
  if (d.state == dsEdit) {
    if (d.prev_source == Impl::Buffer) {
      d.row = d.orig;
      d.row_rowid = d.orig_rowid;
    }
    d.source = d.prev_source;
  } else if (d.state == dsInsert) {
    d.source = d.prev_source;
    d.row = d.prev_row;
    d.row_rowid = d.prev_rowid;
    d.current_counted = d.prev_counted;
  } else {
    return;
  }
  d.state = dsBrowse;
  d.assigned.clear();
  d.orig.clear();
  d.prev_row.clear();
}

void Dataset::Delete() {
  Impl& d = *impl_;
  d.CheckActive();
  // An unsaved insert is simply discarded, and an edit is cancelled before its record is deleted.
  if (d.state == dsInsert) {
    Cancel();
    return;
  }
  if (d.state == dsEdit) Cancel();
  if (d.need_run) d.Run(0);
  if (d.source == Impl::None) throw DataError("Není vybrán žádný záznam, který by bylo možné smazat.");
  d.CheckEditable();
  // Values and rowid are copied before Park resets the statement they may come from.
  std::vector<Value> values = d.CurrentValues();
  std::int64_t rowid = d.CurrentRowid();
  d.Park();
  ParkDatasetsForWrite(d.connection->impl(), &d);
  const char* what = "Záznam nelze smazat";
  if (d.server) {
    // The cursor runs on: the record after the deleted one is its next row.
    d.ServerDelete(values, rowid);
    d.record_count = -1;
    d.clean = false;
    d.Step();
    return;
  }
  {
    Impl::Transaction txn(d.db);
    std::optional<std::int64_t> found = d.Locate(values, rowid, what);
    if (!found) throw ConflictError(kDeleteConflictMessage);
    Impl::Stmt s{d.PrepareWrite("delete from " + sql::QuoteName(d.edit_table) +
                                    " where _rowid_=?1",
                                what)};
    sqlite3_bind_int64(s.st, 1, *found);
    int rc = sqlite3_step(s.st);
    if (rc != SQLITE_DONE) ThrowEngineError(d.db, rc, what);
    txn.Commit();
  }
  // Move on to the record that followed the deleted one.
  std::int64_t skip = d.skip;
  // When the deleted record was one of the consumed rows, the rows after it move up by one.
  // Deleting the third record (skip 3) runs Run(2), which lands on the record that was fourth.
  if (d.current_counted && skip > 0) --skip;
  d.Run(skip);
  d.clean = false;
}

bool Dataset::Modified() const { return impl_->Modified(); }

const std::string& Dataset::Filter() const { return impl_->filter; }

// Filter text can change while filtering is off without touching the run. When it is on, the run
// becomes pending (need_run) and restarts on the next read; compiling the filter now makes a bad
// filter throw here and not on that read.
void Dataset::SetFilter(std::string_view filter) {
  Impl& d = *impl_;
  if (d.filter == filter) return;
  if (d.active) d.CheckBrowseMode();
  d.filter = std::string(filter);
  if (d.active && d.filtered) {
    if (d.exec) sqlite3_reset(d.exec);
    d.need_run = true;
    d.parked = false;
    d.source = Impl::None;
    if (d.FilterOn()) d.CompileCurrentFilter();  // a filter that cannot be read fails here
  }
}

bool Dataset::Filtered() const { return impl_->filtered; }

// Turning filtering on or off always makes the run pending, and any pending edit is resolved
// first.
void Dataset::SetFiltered(bool filtered) {
  Impl& d = *impl_;
  if (d.filtered == filtered) return;
  if (d.active) d.CheckBrowseMode();
  d.filtered = filtered;
  if (d.active) {
    if (d.exec) sqlite3_reset(d.exec);
    d.need_run = true;
    d.parked = false;
    d.source = Impl::None;
    if (d.FilterOn()) d.CompileCurrentFilter();
  }
}

// ---- Field --------------------------------------------------------------------------------

namespace {

// The value is quoted and cut to 60 characters before going into the message.
[[noreturn]] void ConversionFailed(std::string_view value, std::string_view what,
                                   const std::string& field) {
  throw ConversionError(Quoted(value) + " " + std::string(what) + " (pole " +
                        field + ").");
}

}  // namespace

// Read runs a pending run first, so IsNull answers for the current record of the latest filter.
bool Field::IsNull() const { return dataset_->impl().Read(index_).kind == SQLITE_NULL; }

// For raw-text fields on a live statement row, the text comes straight from the server batch or
// from the engine with its byte length. Other statement rows are converted by CellText; buffer
// rows go through Read, which also checks the dataset is active and starts a pending run.
std::string Field::AsString() const {
  const Dataset::Impl& d = dataset_->impl();
  // Streaming text columns: the engine's text as it is, without a second look at the type.
  if (d.source == Dataset::Impl::Statement && raw_text_ && d.server) {
    if (d.batch.IsNull(d.batch_row, index_)) return {};
    return std::string(d.batch.Text(d.batch_row, index_));
  }
  if (d.source == Dataset::Impl::Statement && raw_text_) {
    const unsigned char* p = sqlite3_column_text(d.exec, index_);
    if (!p) return {};
    return std::string(reinterpret_cast<const char*>(p),
                       static_cast<std::size_t>(sqlite3_column_bytes(d.exec, index_)));
  }
  if (d.source == Dataset::Impl::Statement) return CellText(d.CellAt(index_), type_);
  return CellText(dataset_->impl().Read(index_), type_);
}

// Floats are rounded to the nearest integer, and text is tried as a boolean word (boolean fields
// only), then as an integer, then as a float: "12.6" gives 13. Beyond ±9.2e18 conversion fails,
// and null gives 0.
std::int64_t Field::AsLargeInt() const {
  Cell c = dataset_->impl().Read(index_);
  switch (c.kind) {
    case SQLITE_INTEGER:
      return c.i;
    case SQLITE_FLOAT:
      if (std::fabs(c.d) < 9.2e18) return std::llround(c.d);
      // ConversionFailed never returns, so no case falls through into the next.
      ConversionFailed(text::FormatFloat(c.d), "je mimo rozsah celého čísla", name_);
    case SQLITE_TEXT: {
      if (type_ == ftBoolean) {
        if (auto b = ParseBoolean(c.text())) return *b ? 1 : 0;
      }
      if (auto i = text::ParseInteger(Trimmed(c.text()))) return *i;
      if (auto d = text::ParseFloat(c.text()); d && std::fabs(*d) < 9.2e18) return std::llround(*d);
      ConversionFailed(c.text(), "není celé číslo", name_);
    }
    case SQLITE_BLOB:
      ConversionFailed("(binární data)", "není celé číslo", name_);
    default:
      return 0;
  }
}

// The range check rejects values such as 3000000000 instead of truncating them.
std::int32_t Field::AsInteger() const {
  std::int64_t v = AsLargeInt();
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    ConversionFailed(IntegerText(v), "je mimo rozsah celého čísla", name_);
  return static_cast<std::int32_t>(v);
}

// Text in a date field is read as a date and returned as its day count; null gives 0.
double Field::AsFloat() const {
  Cell c = dataset_->impl().Read(index_);
  switch (c.kind) {
    case SQLITE_INTEGER:
      return static_cast<double>(c.i);
    case SQLITE_FLOAT:
      return c.d;
    case SQLITE_TEXT:
      if (IsDateKind(type_)) {
        if (auto d = ParseStoredDate(c.text())) return d->Days();
      }
      if (auto d = text::ParseFloat(c.text())) return *d;
      ConversionFailed(c.text(), "není číslo", name_);
    case SQLITE_BLOB:
      ConversionFailed("(binární data)", "není číslo", name_);
    default:
      return 0;
  }
}

// Numbers are read as day counts; null gives a default-constructed DateTime.
text::DateTime Field::AsDateTime() const {
  Cell c = dataset_->impl().Read(index_);
  switch (c.kind) {
    case SQLITE_INTEGER:
      return text::DateTime(static_cast<double>(c.i));
    case SQLITE_FLOAT:
      return text::DateTime(c.d);
    case SQLITE_TEXT:
      if (auto d = ParseStoredDate(c.text())) return *d;
      ConversionFailed(c.text(), "není platné datum", name_);
    case SQLITE_BLOB:
      ConversionFailed("(binární data)", "není platné datum", name_);
    default:
      return text::DateTime();
  }
}

// Any nonzero number is true; text must be a recognised boolean word, and null gives false.
bool Field::AsBoolean() const {
  Cell c = dataset_->impl().Read(index_);
  switch (c.kind) {
    case SQLITE_INTEGER:
      return c.i != 0;
    case SQLITE_FLOAT:
      return c.d != 0;
    case SQLITE_TEXT:
      if (auto b = ParseBoolean(c.text())) return *b;
      ConversionFailed(c.text(), "není logická hodnota", name_);
    case SQLITE_BLOB:
      ConversionFailed("(binární data)", "není logická hodnota", name_);
    default:
      return false;
  }
}

namespace {

// min and max come from the field's FieldInfo, so 70000 is rejected for a smallint column
// (-32768..32767).
Value WholeNumber(std::int64_t v, std::int64_t min, std::int64_t max, const std::string& field) {
  if (v < min || v > max)
    throw ConversionError("Hodnota " + IntegerText(v) + " je mimo rozsah pole " + field + " (" +
                          IntegerText(min) + " až " + IntegerText(max) + ").");
  return Value::MakeInteger(v);
}

}  // namespace

// An empty string clears the field to null whatever its type. Otherwise the text is parsed by the
// field's kind: dates are stored as ISO text, booleans as 0 or 1, and binary bytes as they are.
// For text fields, size_ limits characters, not bytes.
void Field::SetAsString(std::string_view value) {
  Dataset::Impl& d = dataset_->impl();
  d.CheckActive();
  const FieldInfo& info = d.infos[static_cast<std::size_t>(index_)];
  if (value.empty()) {
    d.Assign(index_, Value());
    return;
  }
  Value v;
  if (IsWholeNumberKind(type_)) {
    std::optional<std::int64_t> n = text::ParseInteger(Trimmed(value));
    if (!n) ConversionFailed(value, "není platné celé číslo", name_);
    v = WholeNumber(*n, info.min, info.max, name_);
  } else if (type_ == ftFloat || type_ == ftCurrency || type_ == ftBCD) {
    std::optional<double> n = text::ParseFloat(value);
    if (!n) ConversionFailed(value, "není platné číslo", name_);
    v = Value::MakeReal(*n);
  } else if (IsDateKind(type_)) {
    // Time fields try the time-only reader first, then the general date-time reader, then trimmed
    // ISO.
    std::optional<text::DateTime> t = type_ == ftTime ? text::ParseTime(value) : std::nullopt;
    if (!t) t = text::ParseDateTime(value);
    if (!t) t = text::DateTime::FromIso(Trimmed(value));
    if (!t) ConversionFailed(value, "není platné datum", name_);
    v = Value::MakeText(StoredDate(*t, type_));
  } else if (type_ == ftBoolean) {
    std::optional<bool> b = ParseBoolean(value);
    if (!b) ConversionFailed(value, "není platná logická hodnota (ano/ne)", name_);
    v = Value::MakeInteger(*b ? 1 : 0);
  } else if (IsBinaryKind(type_)) {
    v.kind = Value::Blob;
    v.s = std::string(value);
  } else {
    if (size_ > 0 && CharCount(value) > static_cast<std::size_t>(size_))
      throw ConversionError("Text je pro pole " + name_ + " příliš dlouhý (nejvýše " +
                            std::to_string(size_) + " znaků): " + Quoted(value) + ".");
    v = Value::MakeText(std::string(value));
  }
  d.Assign(index_, std::move(v));
}

// Integers in date fields are day counts; text and any remaining kinds go through SetAsString, so
// its length check still applies.
void Field::SetAsInteger(std::int64_t value) {
  Dataset::Impl& d = dataset_->impl();
  d.CheckActive();
  const FieldInfo& info = d.infos[static_cast<std::size_t>(index_)];
  if (IsWholeNumberKind(type_)) {
    d.Assign(index_, WholeNumber(value, info.min, info.max, name_));
  } else if (type_ == ftFloat || type_ == ftCurrency || type_ == ftBCD) {
    d.Assign(index_, Value::MakeReal(static_cast<double>(value)));
  } else if (type_ == ftBoolean) {
    d.Assign(index_, Value::MakeInteger(value != 0 ? 1 : 0));
  } else if (IsDateKind(type_)) {
    d.Assign(index_, Value::MakeText(StoredDate(text::DateTime(static_cast<double>(value)), type_)));
  } else {
    SetAsString(IntegerText(value));
  }
}

// NaN and infinities are rejected for every kind. Whole-number fields are rounded half away from
// zero, so 2.5 becomes 3, before the range check.
void Field::SetAsFloat(double value) {
  Dataset::Impl& d = dataset_->impl();
  d.CheckActive();
  const FieldInfo& info = d.infos[static_cast<std::size_t>(index_)];
  if (!std::isfinite(value)) ConversionFailed(text::FormatFloat(value), "není platné číslo", name_);
  if (IsWholeNumberKind(type_)) {
    if (std::fabs(value) >= 9.2e18)
      ConversionFailed(text::FormatFloat(value), "je mimo rozsah celého čísla", name_);
    d.Assign(index_, WholeNumber(std::llround(value), info.min, info.max, name_));
  } else if (type_ == ftFloat || type_ == ftCurrency || type_ == ftBCD) {
    d.Assign(index_, Value::MakeReal(value));
  } else if (type_ == ftBoolean) {
    d.Assign(index_, Value::MakeInteger(value != 0 ? 1 : 0));
  } else if (IsDateKind(type_)) {
    d.Assign(index_, Value::MakeText(StoredDate(text::DateTime(value), type_)));
  } else {
    SetAsString(text::FormatFloat(value));
  }
}

// Whole-number fields get the truncated day count through SetAsFloat; booleans, binary and other
// kinds are rejected.
void Field::SetAsDateTime(text::DateTime value) {
  Dataset::Impl& d = dataset_->impl();
  d.CheckActive();
  if (IsDateKind(type_)) {
    d.Assign(index_, Value::MakeText(StoredDate(value, type_)));
  } else if (type_ == ftFloat || type_ == ftCurrency || type_ == ftBCD) {
    d.Assign(index_, Value::MakeReal(value.Days()));
  } else if (IsWholeNumberKind(type_)) {
    SetAsFloat(std::trunc(value.Days()));
  } else if (IsTextKind(type_) || type_ == ftUnknown) {
    SetAsString(text::FormatDateTime(value));
  } else {
    ConversionFailed(text::FormatDateTime(value), "nelze uložit do tohoto pole", name_);
  }
}

// Whole-number and boolean fields store 1 or 0, text fields store "True" or "False", and other
// kinds are rejected.
void Field::SetAsBoolean(bool value) {
  Dataset::Impl& d = dataset_->impl();
  d.CheckActive();
  if (type_ == ftBoolean || IsWholeNumberKind(type_)) {
    d.Assign(index_, Value::MakeInteger(value ? 1 : 0));
  } else if (type_ == ftFloat || type_ == ftCurrency || type_ == ftBCD) {
    d.Assign(index_, Value::MakeReal(value ? 1 : 0));
  } else if (IsTextKind(type_) || type_ == ftUnknown) {
    SetAsString(value ? "True" : "False");
  } else {
    ConversionFailed(value ? "True" : "False", "nelze uložit do tohoto pole", name_);
  }
}

// Stores null through Assign, so the record must be open for editing.
void Field::Clear() {
  dataset_->impl().CheckActive();
  dataset_->impl().Assign(index_, Value());
}

}  // namespace evidor::data
