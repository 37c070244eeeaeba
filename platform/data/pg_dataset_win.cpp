// The server engine's part of a dataset in the Windows build, which has no PostgreSQL
// client library: no dataset can be on a server there (pg_session_win.cpp refuses the
// session), so none of this is reached; should it be, it refuses in Czech.
#include "platform/data/dataset_impl.h"

namespace evidor::data {

namespace {
[[noreturn]] void Unavailable() {
  throw DataError("Inventáře na serveru PostgreSQL nelze ve verzi pro Windows otevřít");
}
}  // namespace

std::vector<FieldInfo> Dataset::Impl::ServerDescribe() { Unavailable(); }
Cell Dataset::Impl::ServerCell(int) const { Unavailable(); }
std::int64_t Dataset::Impl::ServerRowid() const { Unavailable(); }
void Dataset::Impl::CloseCursor() noexcept {
  cursor_open = false;
  cursor_more = false;
}
void Dataset::Impl::FetchBatch() { Unavailable(); }
void Dataset::Impl::ServerRun(std::int64_t, const CompiledFilter*) { Unavailable(); }
void Dataset::Impl::ServerStep() { Unavailable(); }
std::int64_t Dataset::Impl::ServerCount() { Unavailable(); }
void Dataset::Impl::ServerPost(std::vector<Value>&, std::int64_t&) { Unavailable(); }
void Dataset::Impl::ServerDelete(const std::vector<Value>&, std::int64_t) { Unavailable(); }

}  // namespace evidor::data
