// The federated search end to end over generated memories of 100k and 1M
// captured events with their threads, world-state rows and the search
// documents built from them, meetings with transcripts and recaps, memory
// notes and imported items: p50 and p95 per question, and where the time goes
// lane by lane. The memories are built once and kept (cached_memory.h).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "cached_memory.h"
#include "generated_events.h"
#include "ombrix_memory/search/federated/search.h"
#include "ombrix_memory/search_documents/backfill.h"

namespace {

using ombrix_memory::sqlite::Connection;
namespace federated = ombrix_memory::search::federated;

// Bumped whenever the generated memory changes, so stale memories are rebuilt.
constexpr int kGeneratorVersion = 1;
constexpr int64_t kYearMs = 365 * 86'400'000LL;
constexpr int64_t kStart = 1'700'000'000'000;
constexpr int64_t kNow = kStart + kYearMs;

template <class T>
void check(const T& outcome) {
  if (!outcome) throw std::runtime_error(outcome.error().to_string());
}

// Everything besides the events, in proportion to them: a person per 200
// events, a project per 500, a commitment per 200, an open loop per 500 (each
// standing on one event), a note per 1,000, a meeting with three transcript lines and a recap per 2,000
// and an imported item per 2,000.
// Parameters: ?1 the number of events, ?2 the time the memory is searched at, ?3 its first event's time.
constexpr std::array<std::string_view, 11> kGenerateRest = {
    R"SQL(
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?1 / 200 - 1),
w(people, things) AS (SELECT
  json_array('Mika', 'Jonas', 'Priya', 'Ana', 'Kenji', 'Lea', 'Omar', 'Sofia'),
  json_array('the billing retry design', 'pull request', 'quarterly budget sheet', 'onboarding checklist',
             'incident report', 'release notes', 'customer interview notes', 'roadmap'))
INSERT INTO people (display_name, confidence, base_confidence, created_at, updated_at, last_evidence_at)
SELECT printf('%s %d', json_extract(people, '$[' || (i % 8) || ']'), i), 0.7, 0.7, ?2, ?2, ?2 FROM n, w
)SQL",
    R"SQL(
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?1 / 500 - 1),
w(things) AS (SELECT json_array('Billing retry', 'Budget planning', 'Onboarding revamp', 'Incident review',
                                'Release train', 'Customer research', 'Roadmap', 'Pricing'))
INSERT INTO projects (name, status, confidence, base_confidence, created_at, updated_at, last_evidence_at)
SELECT printf('%s %d', json_extract(things, '$[' || (i % 8) || ']'), i), 'active', 0.7, 0.7, ?2, ?2, ?2 FROM n, w
)SQL",
    R"SQL(
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?1 / 200 - 1),
w(people, things) AS (SELECT
  json_array('Mika', 'Jonas', 'Priya', 'Ana', 'Kenji', 'Lea', 'Omar', 'Sofia'),
  json_array('the billing retry design', 'pull request', 'quarterly budget sheet', 'onboarding checklist',
             'incident report', 'release notes', 'customer interview notes', 'roadmap'))
INSERT INTO commitments (direction, description, status, confidence, base_confidence, created_at, updated_at,
                         last_evidence_at)
SELECT 'mine', printf('Send %s to %s by Friday (%d)', json_extract(things, '$[' || (i / 3 % 8) || ']'),
                      json_extract(people, '$[' || (i % 8) || ']'), i), 'open', 0.7, 0.7, ?2, ?2, ?2 FROM n, w
)SQL",
    R"SQL(
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?1 / 500 - 1),
w(people) AS (SELECT json_array('Mika', 'Jonas', 'Priya', 'Ana', 'Kenji', 'Lea', 'Omar', 'Sofia'))
INSERT INTO open_loops (kind, description, opened_at, status, confidence, base_confidence, created_at, updated_at,
                        last_evidence_at)
SELECT 'reply_needed', printf('Reply to %s about the follow-up (%d)', json_extract(people, '$[' || (i % 8) || ']'), i),
       ?2, 'open', 0.7, 0.7, ?2, ?2, ?2 FROM n, w
)SQL",
    R"SQL(
INSERT INTO state_provenance (state_table, state_id, event_id, weight)
SELECT 'people', id, id * 97 % ?1 + 1, 1.0 FROM people UNION ALL
SELECT 'projects', id, id * 89 % ?1 + 1, 1.0 FROM projects UNION ALL
SELECT 'commitments', id, id * 83 % ?1 + 1, 1.0 FROM commitments UNION ALL
SELECT 'open_loops', id, id * 79 % ?1 + 1, 1.0 FROM open_loops
)SQL",
    R"SQL(
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?1 / 1000 - 1)
INSERT INTO user_memory_notes (text, revision, created_at, updated_at)
SELECT printf('Note %d: budget approvals go through Priya, incident reports are due within a day', i), 1, ?2, ?2
FROM n
)SQL",
    R"SQL(
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?1 / 2000 - 1)
INSERT INTO sessions (kind, started_at, ended_at, title, confidence, provenance, created_at, updated_at)
SELECT 'meeting', ?3 + i * (?2 - ?3) / (?1 / 2000), ?3 + i * (?2 - ?3) / (?1 / 2000) + 1800000,
       printf('Weekly sync %d', i), 0.9, '{}', ?2, ?2 FROM n
)SQL",
    R"SQL(
INSERT INTO transcript_segments (session_id, ts, text, origin, confidence, created_at, excluded)
SELECT s.id, s.started_at + k.k * 60000,
       CASE k.k WHEN 0 THEN 'Priya walked through the quarterly budget sheet'
                WHEN 1 THEN 'the incident report needs a follow-up by Friday'
                ELSE 'next we review the onboarding checklist' END, 'asr', 0.9, ?2, 0
FROM sessions s, (SELECT 0 AS k UNION ALL SELECT 1 UNION ALL SELECT 2) k
)SQL",
    R"SQL(
INSERT INTO meeting_recaps (session_id, summary, decisions, next_actions, model, created_at, evidence)
SELECT id, 'Budget and incident follow-ups', '["Keep the budget flat"]', '["Send the incident report"]', 'model',
       ?2, '[]' FROM sessions
)SQL",
    R"SQL(
INSERT INTO memory_imports (id, origin, provenance, format, via, package_bytes, package_xxh64, item_count, created_at)
VALUES (1, 'claude', 'imported:claude', 'ombrix-memory-import/v1', 'ui', 1, '0', 1, ?2)
)SQL",
    R"SQL(
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?1 / 2000 - 1)
INSERT INTO memory_import_items (import_id, package_item, section, name, summary, status, confidence,
                                 requested_confidence, match_key, created_at)
SELECT 1, printf('goals/%d', i), 'goal', printf('Keep the quarterly budget flat %d', i), 'Budget goal', 'active', 0.6,
       'high', printf('budget %d', i), ?2 FROM n
)SQL",
};

void generate(Connection& db, int64_t events) {
  const auto started = std::chrono::steady_clock::now();
  check(db.execute_batch("BEGIN"));
  check(db.execute(bench_data::kGenerate, events, kStart, kYearMs / events));
  check(db.execute_batch(bench_data::kGenerateThreads));
  // The generated rows stand for rows whose grams maintenance has caught up with.
  check(db.execute_batch("DELETE FROM event_grams_pending; DELETE FROM dream_event_arrivals"));
  const std::array<int64_t, 3> values = {events, kNow, kStart};
  for (const std::string_view sql : kGenerateRest) {
    auto statement = db.prepare(sql);
    check(statement);
    for (int i = 1; i <= statement->parameter_count(); ++i) check(statement->bind(i, values[i - 1]));
    check(statement->execute());
  }
  check(db.execute_batch("COMMIT"));
  // The search documents of every source, built as the maintenance job's backfill builds them.
  uint64_t documents = 0;
  while (true) {
    auto slice = ombrix_memory::search_documents::backfill_batch(db, 100, kNow);
    if (!slice) throw std::runtime_error(slice.error().debug_string());
    if (slice->processed == 0) break;
    documents += slice->projected;
  }
  check(db.execute_batch("PRAGMA optimize"));
  std::fprintf(stderr, "memory of %lld events and %llu documents built in %.0f s\n", static_cast<long long>(events),
               static_cast<unsigned long long>(documents),
               std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

Connection& memory(int64_t events) {
  return bench_memory::open_cached(
      bench_memory::cached_path("federated-" + std::to_string(events) + "-v" + std::to_string(kGeneratorVersion)),
      [&](Connection& db) { generate(db, events); });
}

const char* kQueries[] = {"quarterly budget", "Priya follow-up", "incident report Friday", "onboarding checklist Ana"};

// Mean milliseconds per search of each lane, from the result's own timings.
struct LaneTimes {
  uint64_t event_text_us = 0, documents_us = 0, meetings_us = 0, imports_us = 0, notes_us = 0;
  uint64_t hydrate_events_us = 0, hydrate_documents_us = 0, hydrate_meetings_us = 0, finish_us = 0;
  // Inside the event full-text lane: posting lists, read-back, ranking, entity boosts.
  uint64_t postings_us = 0, read_back_us = 0, rank_us = 0, boost_us = 0;

  void add(const federated::FederatedSearchResult& result) {
    event_text_us += result.event_text_us;
    postings_us += result.lexical_stats.postings_us;
    read_back_us += result.lexical_stats.hydrate_us;
    rank_us += result.lexical_stats.rank_us;
    boost_us += result.lexical_stats.boost_us;
    documents_us += result.documents_us;
    meetings_us += result.meetings_us;
    imports_us += result.imports_us;
    notes_us += result.notes_us;
    hydrate_events_us += result.hydrate_events_us;
    hydrate_documents_us += result.hydrate_documents_us;
    hydrate_meetings_us += result.hydrate_meetings_us;
    finish_us += result.finish_us;
  }

  void report(benchmark::State& state) const {
    const auto mean_ms = [&](uint64_t us) {
      return static_cast<double>(us) / 1e3 /
             static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    };
    state.counters["event_text_ms"] = mean_ms(event_text_us);
    state.counters["postings_ms"] = mean_ms(postings_us);
    state.counters["read_back_ms"] = mean_ms(read_back_us);
    state.counters["rank_ms"] = mean_ms(rank_us);
    state.counters["boost_ms"] = mean_ms(boost_us);
    state.counters["documents_ms"] = mean_ms(documents_us);
    state.counters["meetings_ms"] = mean_ms(meetings_us);
    state.counters["imports_ms"] = mean_ms(imports_us);
    state.counters["notes_ms"] = mean_ms(notes_us);
    state.counters["hyd_events_ms"] = mean_ms(hydrate_events_us);
    state.counters["hyd_docs_ms"] = mean_ms(hydrate_documents_us);
    state.counters["hyd_meetings_ms"] = mean_ms(hydrate_meetings_us);
    state.counters["finish_ms"] = mean_ms(finish_us);
  }
};

// Every search is timed on its own so the percentiles can be reported.
void BM_FederatedSearch(benchmark::State& state) {
  Connection& db = memory(state.range(0));
  const char* query = kQueries[state.range(1)];
  const bool windowed = state.range(2) != 0;
  state.SetLabel(std::string(query) + (windowed ? " (last 7 days)" : ""));
  federated::FederatedSearchOptions options;
  if (windowed) options.start_ms = kNow - 7 * 86'400'000LL;
  std::vector<double> ms;
  LaneTimes lanes;
  size_t hits = 0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    auto result = federated::search_federated_in(db, query, std::nullopt, kNow, options, 20, std::nullopt,
                                                 federated::never_cancelled);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    if (!result) {
      state.SkipWithError(result.error().debug_string().c_str());
      return;
    }
    hits = result->hits.size();
    lanes.add(*result);
  }
  std::ranges::sort(ms);
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
  state.counters["hits"] = static_cast<double>(hits);
  lanes.report(state);
}

void search_arguments(benchmark::internal::Benchmark* b) {
  for (const int64_t events : {100'000, 1'000'000}) {
    for (int64_t query = 0; query < 4; ++query) {
      for (const int64_t windowed : {0, 1}) b->Args({events, query, windowed});
    }
  }
  b->Unit(benchmark::kMillisecond)->MinTime(1.0);
}
BENCHMARK(BM_FederatedSearch)->Apply(search_arguments);

}  // namespace
