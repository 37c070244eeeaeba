// The server engine on the synthetic inventories, copied onto a PostgreSQL server that
// the benchmark starts itself: streaming the joined object list through Dataset against
// a plain libpq cursor loop over the same statement (fetching in batches of the same
// size), and positioning the list on one record by its ID filter at 1,000 and
// 1,000,000 objects. Without the server programs the benchmarks are skipped.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/data/data.h"
#include "platform/data/data_internal.h"
#include "platform/data/pg_test_server.h"
#include "tools/import/server_import.h"
#include "tools/samples/samples.h"

namespace {

using evidor::data::Connection;
using evidor::data::Dataset;
using evidor::data::testing::PgTestServer;

// The synthetic inventory of `objects` objects as a schema of the benchmark's server,
// opened once for the whole run; nullptr (with the reason set) when there is no server.
Connection* ServerInventory(int objects, std::string& why) {
  static std::map<int, std::unique_ptr<Connection>> open;
  PgTestServer* server = PgTestServer::Get();
  if (!server) {
    why = PgTestServer::Problem();
    return nullptr;
  }
  auto& con = open[objects];
  if (!con) {
    std::filesystem::path file =
        evidor::samples::EnsureSyntheticInventory(EVIDOR_BENCH_CACHE, objects);
    std::string schema = "Synteticka" + std::to_string(objects);
    Connection::CreateServerInventory(server->ConnInfo(), schema, true);
    Connection from;
    from.OpenFile(file.string());
    Connection to;
    to.OpenServer(server->ConnInfo(), schema);
    evidor::import::ImportResult result;
    evidor::import::CopyInventoryToServer(from, to, result, nullptr, nullptr);
    to.ExecuteNative("analyze");
    con = std::make_unique<Connection>();
    con->OpenServer(server->ConnInfo(), schema);
  }
  return con.get();
}

void BM_ServerDatasetStream(benchmark::State& state) {
  std::string why;
  Connection* con = ServerInventory(static_cast<int>(state.range(0)), why);
  if (!con) {
    state.SkipWithError(why.c_str());
    return;
  }
  Dataset ds(con);
  ds.SetCommandText(evidor::samples::SyntheticListStatement());
  std::int64_t rows = 0;
  for (auto _ : state) {
    ds.Close();
    ds.Open();
    const int fields = ds.FieldCount();
    std::size_t bytes = 0;
    for (; !ds.Eof(); ds.Next()) {
      for (int i = 0; i < fields; ++i) bytes += ds.Fields(i).AsString().size();
      ++rows;
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(rows);
}
BENCHMARK(BM_ServerDatasetStream)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same statement as the server receives it from the layer, read with libpq alone.
void BM_ServerPlainCursorLoop(benchmark::State& state) {
  std::string why;
  Connection* con = ServerInventory(static_cast<int>(state.range(0)), why);
  if (!con) {
    state.SkipWithError(why.c_str());
    return;
  }
  std::string sql =
      con->impl().Translate(evidor::samples::SyntheticListStatement()).sql;
  PGconn* pg = PQconnectdb(PgTestServer::Get()->ConnInfo().c_str());
  std::string path = "set search_path to \"Synteticka" + std::to_string(state.range(0)) + "\"";
  PQclear(PQexec(pg, path.c_str()));
  std::int64_t rows = 0;
  for (auto _ : state) {
    PQclear(PQexec(pg, "begin"));
    PGresult* d = PQexec(pg, ("declare c no scroll cursor for " + sql).c_str());
    if (PQresultStatus(d) != PGRES_COMMAND_OK) {
      state.SkipWithError(PQerrorMessage(pg));
      PQclear(d);
      break;
    }
    PQclear(d);
    std::size_t bytes = 0;
    for (bool first = true;; first = false) {
      PGresult* r = PQexec(pg, first ? "fetch 100 from c" : "fetch 2000 from c");
      int n = PQntuples(r), columns = PQnfields(r);
      for (int row = 0; row < n; ++row) {
        for (int i = 0; i < columns; ++i) {
          const char* text = PQgetvalue(r, row, i);
          benchmark::DoNotOptimize(text);
          bytes += static_cast<std::size_t>(PQgetlength(r, row, i));
        }
        ++rows;
      }
      PQclear(r);
      if (n == 0) break;
    }
    PQclear(PQexec(pg, "close c; commit"));
    benchmark::DoNotOptimize(bytes);
  }
  PQfinish(pg);
  state.SetItemsProcessed(rows);
}
BENCHMARK(BM_ServerPlainCursorLoop)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ServerFilterLookup(benchmark::State& state) {
  const int objects = static_cast<int>(state.range(0));
  std::string why;
  Connection* con = ServerInventory(objects, why);
  if (!con) {
    state.SkipWithError(why.c_str());
    return;
  }
  Dataset ds(con);
  ds.SetCommandText(evidor::samples::SyntheticListStatement());
  ds.SetFiltered(true);
  ds.Open();
  std::int64_t n = 0;
  for (auto _ : state) {
    int id = static_cast<int>((n++ * 7919) % objects) + 1;
    ds.SetFilter("ID=" + std::to_string(id));
    if (ds.Eof()) {
      state.SkipWithError("record not found");
      return;
    }
    std::size_t bytes = 0;
    for (int i = 0; i < ds.FieldCount(); ++i) bytes += ds.Fields(i).AsString().size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(n);
}
BENCHMARK(BM_ServerFilterLookup)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace
