// The Windows build has no PostgreSQL client library: an inventory on a server cannot
// be opened there, and says so in Czech when a session is asked for. Nothing else of
// the server engine can run without a session.
#include "platform/data/data.h"
#include "platform/data/pg_session.h"

namespace evidor::data::pg {

namespace {
[[noreturn]] void Unavailable() {
  throw DataError(
      "Inventáře na serveru PostgreSQL nelze ve verzi pro Windows otevřít; "
      "použijte inventář v souboru");
}
}  // namespace

Result::~Result() = default;
Result& Result::operator=(Result&& o) noexcept {
  std::swap(r_, o.r_);
  return *this;
}
int Result::Rows() const { return 0; }
int Result::Columns() const { return 0; }
bool Result::IsNull(int, int) const { return true; }
std::string_view Result::Text(int, int) const { return {}; }
long Result::Affected() const { return 0; }

Param ToParam(const Value&) { Unavailable(); }

std::string LostConnectionMessage() {
  return "Spojení se serverem PostgreSQL se přerušilo";
}

Session::Session(const std::string&, const std::string&) { Unavailable(); }
Session::~Session() = default;
void Session::Configure() { Unavailable(); }
Result Session::Exec(std::string_view, const std::vector<Param>&, std::string_view) {
  Unavailable();
}
std::int64_t Session::CopyIn(std::string_view,
                             const std::function<bool(std::vector<std::optional<std::string>>&)>&,
                             std::string_view) {
  Unavailable();
}
Result Session::Describe(std::string_view, std::string_view) { Unavailable(); }
bool Session::Healthy() const { return false; }
void Session::EnsureConnected() { Unavailable(); }
bool Session::InTransaction() const { return false; }
void Session::Throw(pg_result*, std::string_view) const { Unavailable(); }

FieldType FieldTypeForServer(std::string_view, bool, int*) { Unavailable(); }
FieldType FieldTypeForOid(unsigned) { Unavailable(); }
int CellKindForOid(unsigned) { Unavailable(); }
std::string QuoteIdent(std::string_view) { Unavailable(); }

}  // namespace evidor::data::pg
