// The dataset layer on the synthetic inventories: streaming the joined object list
// against a plain engine loop over the same statement, and positioning the list on one
// record by its ID filter at two list sizes.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/data/data.h"
#include "tools/samples/samples.h"

namespace {

using evidor::data::Connection;
using evidor::data::Dataset;

// One open connection per inventory size, kept for the whole run.
Connection& Inventory(int objects) {
  // The file is generated or reused, and opened, only on the first request for this size; each
  // benchmark calls this before its timed loop, so that work is never measured.
  static std::map<int, std::unique_ptr<Connection>> open;
  auto& con = open[objects];
  if (!con) {
    std::filesystem::path file =
        evidor::samples::EnsureSyntheticInventory(EVIDOR_BENCH_CACHE, objects);
    con = std::make_unique<Connection>();
    con->OpenFile(file.string());
  }
  return *con;
}

void BM_DatasetStream(benchmark::State& state) {
  Connection& con = Inventory(static_cast<int>(state.range(0)));
  Dataset ds(&con);
  ds.SetCommandText(evidor::samples::SyntheticListStatement());
  std::int64_t rows = 0;
  for (auto _ : state) {
    // Close then Open in every iteration, so each pass runs the statement again and reads from the
    // first record.
    ds.Close();
    ds.Open();
    const int fields = ds.FieldCount();
    std::size_t bytes = 0;
    for (; !ds.Eof(); ds.Next()) {
      // Every field is read through AsString and its length summed, so the string conversion
      // counts in the time; bytes goes to DoNotOptimize so the loop is kept.
      for (int i = 0; i < fields; ++i) bytes += ds.Fields(i).AsString().size();
      ++rows;
    }
    benchmark::DoNotOptimize(bytes);
  }
  // rows adds up over all iterations, so the reported rate is total rows over total time.
  state.SetItemsProcessed(rows);
}
BENCHMARK(BM_DatasetStream)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same statement on the engine directly, prepared and finalized inside each iteration.
void BM_RawStepStream(benchmark::State& state) {
  Connection& con = Inventory(static_cast<int>(state.range(0)));
  std::string sql = evidor::samples::SyntheticListStatement();
  sqlite3* db = con.Handle();
  std::int64_t rows = 0;
  for (auto _ : state) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      state.SkipWithError(sqlite3_errmsg(db));
      return;
    }
    const int columns = sqlite3_column_count(st);
    std::size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int i = 0; i < columns; ++i) {
        // sqlite3_column_text converts the value to text, like AsString; sqlite3_column_bytes
        // taken after it gives that text's length in bytes.
        const unsigned char* text = sqlite3_column_text(st, i);
        benchmark::DoNotOptimize(text);
        bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, i));
      }
      ++rows;
    }
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(rows);
}
BENCHMARK(BM_RawStepStream)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_FilterLookup(benchmark::State& state) {
  const int objects = static_cast<int>(state.range(0));
  Connection& con = Inventory(objects);
  Dataset ds(&con);
  ds.SetCommandText(evidor::samples::SyntheticListStatement());
  ds.SetFiltered(true);
  // Opened once, outside the timed loop; each iteration only sets a new filter.
  ds.Open();
  std::int64_t n = 0;
  for (auto _ : state) {
    // Records spread over the whole list.
    int id = static_cast<int>((n++ * 7919) % objects) + 1;
    ds.SetFilter("ID=" + std::to_string(id));
    // Eof right after the filter means no record has that ID.
    if (ds.Eof()) {
      state.SkipWithError("record not found");
      return;
    }
    std::size_t bytes = 0;
    for (int i = 0; i < ds.FieldCount(); ++i) bytes += ds.Fields(i).AsString().size();
    benchmark::DoNotOptimize(bytes);
  }
  // n counts the lookups made, one per iteration.
  state.SetItemsProcessed(n);
}
BENCHMARK(BM_FilterLookup)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
