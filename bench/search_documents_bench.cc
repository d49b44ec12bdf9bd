// The search-document projection's throughput: how many world-model sources
// per second a rebuild turns into documents when the projection starts empty
// (as the backfill does after the projection was dropped or lost), and how
// many an unchanged source costs when the reconcile pass meets it again. The
// baseline is the build alone (the reads, the evidence check and the
// composition, no write). The generated world (10k people, 2k projects, 50k
// commitments, 50k open loops, 100k events, their provenance links with
// quotes) is built once and kept in the temporary folder (ombrix-bench/).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "ombrix_memory/migrations.h"
#include "ombrix_memory/search_documents/backfill.h"
#include "ombrix_memory/search_documents/build.h"
#include "ombrix_memory/search_documents/hydrate.h"
#include "ombrix_memory/search_documents/rebuild.h"
#include "ombrix_memory/search_documents/store.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/transaction.h"
#include "ombrix_memory/testing/encrypted_db.h"

namespace {

namespace fs = std::filesystem;
namespace search_documents = ombrix_memory::search_documents;
using ombrix_memory::sqlite::Connection;
using search_documents::SourceRef;

// Bumped whenever the generated world changes, so a stale one is rebuilt.
constexpr int kGeneratorVersion = 1;

// Sources of each world-model table rebuilt per iteration.
constexpr int64_t kSlice = 1'000;

void check(Connection& db, const std::string& sql) {
  auto done = db.execute_batch(sql);
  if (done) return;
  std::fprintf(stderr, "world build failed: %s\n", done.error().to_string().c_str());
  std::exit(1);
}

// Each event is one person saying what they will do; the rows quote it. One
// commitment in twenty quotes words no event holds, so it has no supported
// evidence and no document; one in four links without a quote. People carry
// summaries and pending items, so documents have bodies of several lines.
void generate_world(const fs::path& file) {
  Connection db = ombrix_memory::testing::open_encrypted(file);
  if (!ombrix_memory::migrate_and_check(db)) std::exit(1);
  const auto started = std::chrono::steady_clock::now();
  check(db, R"sql(
BEGIN;
CREATE TEMP TABLE saying (n INTEGER PRIMARY KEY, text TEXT NOT NULL);
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 119)
INSERT INTO saying SELECT i,
  json_extract('["send","review","book","call","draft","pay","share","check","finish","ask"]', '$[' || (i % 10) || ']')
  || ' ' ||
  json_extract('["the deck","the invoice","the contract","the room","the budget","the notes","the roadmap",
                 "the offer","the report","the slides","the agenda","the draft"]', '$[' || (i / 10) || ']')
FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
INSERT INTO event_log (ts, source, kind, app_bundle_id, window_title, content, content_hash, last_seen_at)
SELECT 1700000000000 + i * 30000, 'capture', 'text', 'com.example.chat', 'Chat - team',
       'Person ' || (i % 10000) || ': I will ' || (SELECT text FROM saying WHERE n = i % 120) || ' by Friday, thanks',
       printf('%016x', i), 1700000000000 + i * 30000
FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)
INSERT INTO people (display_name, relationship_summary, pending_from_me, pending_from_them, confidence,
                    base_confidence, created_at, updated_at, last_evidence_at, mention_count)
SELECT 'Person ' || i, 'Works with the user on project ' || (1 + i % 2000) || ' since spring',
       CASE WHEN i % 3 = 0 THEN 'Reply about ' || (SELECT text FROM saying WHERE n = i % 120) END,
       CASE WHEN i % 4 = 0 THEN 'Their notes on ' || (SELECT text FROM saying WHERE n = (i + 7) % 120) END,
       0.3 + 0.07 * (i % 10), 0.3 + 0.07 * (i % 10), 1700000000000 + i, 1700000000000 + i, 1700000000000 + i, i % 5
FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
INSERT INTO projects (name, status, summary, confidence, base_confidence, created_at, updated_at,
                      last_evidence_at, mention_count)
SELECT 'Project ' || i, 'active', 'Quarterly work stream number ' || i || ' with its own budget and roadmap', 0.7,
       0.7, 1700000000000 + i, 1700000000000 + i, 1700000000000 + i, 3
FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000)
INSERT INTO commitments (direction, counterparty_id, description, status, project_id, confidence, base_confidence,
                         created_at, updated_at, last_evidence_at)
SELECT CASE WHEN i % 3 = 0 THEN 'theirs' ELSE 'mine' END, 1 + i % 10000,
       (SELECT text FROM saying WHERE n = (1 + (i * 7919) % 100000) % 120), 'open', 1 + i % 2000,
       0.4 + 0.01 * (i % 60), 0.4 + 0.01 * (i % 60), 1700000000000 + i, 1700000000000 + i, 1700000000000 + i
FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000)
INSERT INTO open_loops (kind, description, counterparty_id, project_id, opened_at, status, confidence,
                        base_confidence, created_at, updated_at, last_evidence_at)
SELECT CASE WHEN i % 2 = 0 THEN 'reply_needed' ELSE 'waiting_on_them' END,
       (SELECT text FROM saying WHERE n = (1 + (i * 104729) % 100000) % 120), 1 + i % 10000, 1 + i % 2000,
       1700000000000 + i, 'open', 0.6, 0.6, 1700000000000 + i, 1700000000000 + i, 1700000000000 + i
FROM n;
INSERT INTO state_provenance (state_table, state_id, event_id, weight, quote)
SELECT 'people', id, 1 + (id * 31) % 100000, 1.0, NULL FROM people;
INSERT INTO state_provenance (state_table, state_id, event_id, weight, quote)
SELECT 'projects', id, 1 + (id * 37) % 100000, 1.0, NULL FROM projects;
INSERT INTO state_provenance (state_table, state_id, event_id, weight, quote)
SELECT 'commitments', id, 1 + (id * 7919) % 100000, 1.0,
       CASE WHEN id % 20 = 0 THEN 'postpone the offsite' WHEN id % 4 = 1 THEN NULL ELSE description END
FROM commitments;
INSERT INTO state_provenance (state_table, state_id, event_id, weight, quote)
SELECT 'commitments', id, 1 + (id * 13) % 100000, 0.5, NULL FROM commitments WHERE id % 3 = 0;
INSERT INTO state_provenance (state_table, state_id, event_id, weight, quote)
SELECT 'open_loops', id, 1 + (id * 104729) % 100000, 1.0, CASE WHEN id % 4 = 1 THEN NULL ELSE description END
FROM open_loops;
DROP TABLE saying;
COMMIT;
PRAGMA optimize;
)sql");
  std::fprintf(stderr, "world built in %.0f s\n",
               std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

Connection& world() {
  // Left open at exit on purpose: SQLCipher's own exit handlers run before
  // static destructors, and closing a connection after them crashes.
  static Connection& open = [] -> Connection& {
    const fs::path folder = fs::temp_directory_path() / "ombrix-bench";
    fs::create_directories(folder);
    const fs::path path = folder / ("search-documents-v" + std::to_string(kGeneratorVersion) + ".db");
    if (!fs::exists(path)) {
      // Built under another name and renamed once closed, so an interrupted build is never taken for a world.
      const fs::path partial = path.string() + ".partial";
      for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(partial.string() + suffix);
      generate_world(partial);
      fs::rename(partial, path);
    }
    return *new Connection(ombrix_memory::testing::open_encrypted(path));
  }();
  return open;
}

// The first `per_table` rows of each world-model table.
std::vector<SourceRef> first_rows(int64_t per_table) {
  std::vector<SourceRef> all;
  for (SourceRef::Variant variant :
       {SourceRef::Person, SourceRef::Project, SourceRef::Commitment, SourceRef::OpenLoop}) {
    for (int64_t id = 1; id <= per_table; ++id) all.push_back(SourceRef::of(variant, id));
  }
  return all;
}

const std::vector<SourceRef>& slice() {
  static const std::vector<SourceRef> sources = first_rows(kSlice);
  return sources;
}

// An empty projection with every source of the slice journaled, as the
// backfill leaves it right before it rebuilds them.
void empty_projection(Connection& db) {
  check(db, "DELETE FROM search_documents; DELETE FROM search_document_invalidations;");
  for (const char* table : {"people", "projects", "commitments", "open_loops"}) {
    check(db, std::string("INSERT INTO search_document_invalidations (source_table, source_id, invalidation_kind, "
                          "invalidated_at_ms) SELECT '") +
                  table + "', CAST(id AS TEXT), 'source_changed', 0 FROM " + table +
                  " WHERE id <= " + std::to_string(kSlice));
  }
}

void rebuild_all(benchmark::State& state, Connection& db, int64_t per_transaction,
                 const std::vector<SourceRef>& sources = slice()) {
  for (size_t first = 0; first < sources.size(); first += static_cast<size_t>(per_transaction)) {
    std::optional<ombrix_memory::sqlite::Transaction> outer;
    if (per_transaction > 1) outer.emplace(*ombrix_memory::sqlite::Transaction::begin(db));
    const size_t end = std::min(sources.size(), first + static_cast<size_t>(per_transaction));
    for (size_t i = first; i < end; ++i) {
      auto outcome = search_documents::rebuild_source_in(db, sources[i], 1);
      if (!outcome) state.SkipWithError(outcome.error().debug_string().c_str());
    }
    if (outer && !std::move(*outer).commit()) state.SkipWithError("commit");
  }
}

void report(benchmark::State& state) {
  state.counters["docs_per_s"] =
      benchmark::Counter(static_cast<double>(slice().size()), benchmark::Counter::kIsIterationInvariantRate);
}

// Baseline: the builds alone, in one read transaction.
void BM_BuildOnly(benchmark::State& state) {
  Connection& db = world();
  for (auto _ : state) {
    auto read = ombrix_memory::sqlite::Transaction::begin(db);
    for (const SourceRef& source : slice()) {
      auto outcome = search_documents::build_source(db, source);
      if (!outcome) state.SkipWithError(outcome.error().debug_string().c_str());
      benchmark::DoNotOptimize(outcome);
    }
    if (read && !std::move(*read).commit()) state.SkipWithError("commit");
  }
  report(state);
}
BENCHMARK(BM_BuildOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// From an empty projection; the argument is the sources rebuilt per
// transaction (1: each rebuild its own, as a writer's refresh outside a
// transaction; 100: savepoints inside the caller's, as a bulk pass).
void BM_RebuildFromScratch(benchmark::State& state) {
  Connection& db = world();
  for (auto _ : state) {
    state.PauseTiming();
    empty_projection(db);
    state.ResumeTiming();
    rebuild_all(state, db, state.range(0));
  }
  report(state);
}
BENCHMARK(BM_RebuildFromScratch)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every source already projected and nothing journaled: each rebuild builds,
// compares and writes nothing.
void BM_RebuildUnchanged(benchmark::State& state) {
  Connection& db = world();
  empty_projection(db);
  rebuild_all(state, db, 100);
  for (auto _ : state) rebuild_all(state, db, state.range(0));
  report(state);
}
BENCHMARK(BM_RebuildUnchanged)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// Rows of each world-model table projected for hydration: enough for
// 10,000 documents, since a commitment in twenty has none.
constexpr int64_t kHydrated = 2'800;

// `count` document ids of the projected rows, in a fixed random order, as
// the candidates of a search arrive; every one of them current.
std::vector<int64_t> candidate_ids(benchmark::State& state, Connection& db, size_t count) {
  rebuild_all(state, db, 100, first_rows(kHydrated));
  auto ids = db.query_rows("SELECT id FROM search_documents", [](const auto& row) { return row.column_int64(0); });
  if (!ids || ids->size() < count) {
    state.SkipWithError("too few documents");
    return {};
  }
  std::shuffle(ids->begin(), ids->end(), std::mt19937_64(42));
  ids->resize(count);
  return *ids;
}

void report_documents(benchmark::State& state, size_t count) {
  state.counters["docs_per_s"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}

// Baseline: the same documents and their evidence read as stored, unverified.
void BM_ReadDocumentsUnverified(benchmark::State& state) {
  Connection& db = world();
  const std::vector<int64_t> ids = candidate_ids(state, db, static_cast<size_t>(state.range(0)));
  std::string json = "[";
  for (const int64_t id : ids) json += (json.size() > 1 ? "," : "") + std::to_string(id);
  json += "]";
  for (auto _ : state) {
    auto read = ombrix_memory::sqlite::Transaction::begin(db);
    auto rows = db.query_rows(
        "SELECT id, document_kind, source_table, source_id, title, body, period_start_ms, period_end_ms, confidence, "
        "generation_kind, generation_model, generated_at_ms, content_digest, source_updated_at_ms, is_dirty, "
        "dirty_at_ms, last_projected_at_ms, created_at_ms, updated_at_ms FROM search_documents "
        "WHERE id IN (SELECT value FROM json_each(?1)) ORDER BY id",
        [](const auto& row) { return row.column_int64(0); }, json);
    if (!rows) state.SkipWithError("read");
    for (const int64_t id : rows.value_or(std::vector<int64_t>{})) {
      auto evidence = search_documents::load_evidence(db, id);
      if (!evidence) state.SkipWithError("evidence");
      benchmark::DoNotOptimize(evidence);
    }
    if (read && !std::move(*read).commit()) state.SkipWithError("commit");
  }
  report_documents(state, ids.size());
}
BENCHMARK(BM_ReadDocumentsUnverified)->Arg(100)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The search's call: every candidate verified against a fresh build of its source.
void BM_HydrateDocuments(benchmark::State& state) {
  Connection& db = world();
  const std::vector<int64_t> ids = candidate_ids(state, db, static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    auto documents = search_documents::hydrate_documents_in(db, ids, true);
    if (!documents || documents->size() != ids.size()) state.SkipWithError("not every document served");
    benchmark::DoNotOptimize(documents);
  }
  report_documents(state, ids.size());
}
BENCHMARK(BM_HydrateDocuments)->Arg(100)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Sources in one backfill slice, as the maintenance job asks for.
constexpr int64_t kBackfillSlice = 10;

// The slice's people without documents, and the walk standing right before them.
void rewind_backfill(Connection& db) {
  check(db, "DELETE FROM search_documents WHERE source_table = 'people' AND CAST(source_id AS INTEGER) <= " +
                std::to_string(kBackfillSlice) +
                "; UPDATE search_document_backfill_state SET last_source_rowid = 0, is_complete = "
                "(source_table <> 'people');");
}

// Baseline: the slice's rebuilds alone, each in its own transaction, as the walk runs them.
void BM_RebuildSliceAlone(benchmark::State& state) {
  Connection& db = world();
  const std::vector<SourceRef> people = [] {
    std::vector<SourceRef> all;
    for (int64_t id = 1; id <= kBackfillSlice; ++id) all.push_back(SourceRef::of(SourceRef::Person, id));
    return all;
  }();
  for (auto _ : state) {
    state.PauseTiming();
    rewind_backfill(db);
    state.ResumeTiming();
    rebuild_all(state, db, 1, people);
  }
  report_documents(state, kBackfillSlice);
}
BENCHMARK(BM_RebuildSliceAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// One slice of the walk: the schema check, then per row the journal entry,
// the rebuild and the cursor.
void BM_BackfillSlice(benchmark::State& state) {
  Connection& db = world();
  for (auto _ : state) {
    state.PauseTiming();
    rewind_backfill(db);
    state.ResumeTiming();
    auto counts = search_documents::backfill_batch(db, kBackfillSlice, 1);
    if (!counts || counts->projected != static_cast<uint64_t>(kBackfillSlice)) state.SkipWithError("slice");
  }
  report_documents(state, kBackfillSlice);
}
BENCHMARK(BM_BackfillSlice)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
