// Lexical event search over generated memories of 100k and 1M captured events
// and lexical document search over 200k search documents of the same text,
// each against SQLite's own bm25() ranking of the same trigram index, and the
// throughput of gram-index writes. The memories are built once and kept in
// the temporary folder (ombrix-bench/), since a million indexed events take a
// while to write.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "cached_memory.h"
#include "ombrix_memory/search/checkpoint.h"
#include "ombrix_memory/search/documents/search.h"
#include "ombrix_memory/search/events/search.h"
#include "ombrix_memory/search/grams/event_grams.h"
#include "ombrix_memory/search/query/fts.h"
#include "ombrix_memory/search_documents/source_ref.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_redact/unicode.h"

namespace {

using ombrix_memory::sqlite::Connection;
using ombrix_memory::sqlite::SqliteError;
namespace events = ombrix_memory::search::events;
namespace documents = ombrix_memory::search::documents;
namespace query = ombrix_memory::search::query;
namespace search_documents = ombrix_memory::search_documents;

// Bumped whenever the generated text changes, so stale memories are rebuilt.
constexpr int kGeneratorVersion = 1;

const std::vector<std::string> kCommonWords = {
    "meeting", "review", "project", "customer", "design", "report", "sales", "team", "email", "calendar",
    "invoice", "deadline", "draft", "account", "support", "release", "server", "feature", "feedback", "schedule",
    "contract", "launch", "agenda", "notes", "ticket", "deploy", "database", "analytics", "marketing", "hiring",
    "interview", "roadmap", "metrics", "revenue", "forecast", "pipeline", "partner", "vendor", "policy", "security",
    "password", "settings", "profile", "dashboard", "export", "import", "search", "filter", "upload", "download"};

const std::vector<std::string> kJapanesePhrases = {
    "明日の打ち合わせの資料を共有しました。", "確認をお願いします。", "本番環境でエラーが発生しています。",
    "来週のスケジュールを調整してください。", "見積書を添付いたします。", "お疲れ様です。",
    "データベースの接続がタイムアウトしました。", "ログイン画面の不具合を修正しました。",
    "売上は前年比で増加しました。", "新しい企画書のドラフトです。", "よろしくお願いいたします。",
    "ＡＰＩのレスポンスを確認しました。", "東京オフィスで面談があります。", "経費精算の締め切りは金曜日です。"};

// Pseudo-words drawn from syllables give a long vocabulary tail, as real text has.
std::string pseudo_word(std::mt19937_64& random) {
  static const char* kSyllables[] = {"ka", "lo", "ven", "tri", "mar", "sol", "de", "pri", "qu", "ex", "ton", "bel",
                                     "ra", "mi", "sta", "gor", "ul", "fen", "pa", "zo"};
  std::uniform_int_distribution<int> length(2, 4), pick(0, 19);
  std::string word;
  for (int i = length(random); i > 0; --i) word += kSyllables[pick(random)];
  return word;
}

struct Corpus {
  std::vector<std::string> vocabulary;
  std::mt19937_64 random{42};

  Corpus() {
    vocabulary = kCommonWords;
    for (int i = 0; i < 20'000; ++i) vocabulary.push_back(pseudo_word(random));
  }

  // A captured text of 15 to 60 words, Zipf-like over the vocabulary; about a
  // fifth of the events are Japanese. The measured terms are planted at fixed
  // rates: zanzibar in 20 events, quarterly in 2%, budget in 5%, update in 60%,
  // 会議 in about 2%.
  std::string text(int64_t i, int64_t total) {
    std::string out;
    if (i % 5 == 4) {
      std::uniform_int_distribution<size_t> phrase(0, kJapanesePhrases.size() - 1);
      for (int p = 0; p < 4; ++p) out += kJapanesePhrases[phrase(random)];
      if (i % 50 == 9) out += "定例会議は午後三時からです。";
    } else {
      std::uniform_int_distribution<int> words(15, 60);
      std::uniform_real_distribution<double> unit(0.0, 1.0);
      for (int w = words(random); w > 0; --w) {
        const auto rank = static_cast<size_t>(std::pow(unit(random), 3.0) * static_cast<double>(vocabulary.size()));
        out += vocabulary[std::min(rank, vocabulary.size() - 1)];
        out += ' ';
      }
    }
    if (i % 5 < 3) out += " update";
    if (i % 50 == 3) out += " quarterly";
    if (i % 20 == 3) out += " budget";
    if (i % (total / 20) == 7) out += " zanzibar";
    return out;
  }

  std::string title(int64_t i) {
    static const char* kApps[] = {"Mail", "Slack", "Chrome", "Notion", "Xcode", "Calendar", "Terminal"};
    return std::string(kApps[i % 7]) + " - " + vocabulary[static_cast<size_t>(i * 7919) % 200];
  }
};

// Writes `count` rows through `insert` (given the connection, the row number
// and the corpus), committing every 50,000.
template <class Insert>
void generate(Connection& db, const char* what, int64_t count, Insert&& insert) {
  Corpus corpus;
  const auto started = std::chrono::steady_clock::now();
  (void)db.execute_batch("BEGIN");
  for (int64_t i = 1; i <= count; ++i) {
    insert(db, i, corpus);
    if (i % 50'000 == 0) {
      (void)db.execute_batch("COMMIT; BEGIN");
      std::fprintf(stderr, "generated %lld %s\n", static_cast<long long>(i), what);
    }
  }
  (void)db.execute_batch("COMMIT; PRAGMA optimize;");
  std::fprintf(stderr, "memory of %lld %s built in %.0f s\n", static_cast<long long>(count), what,
               std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

void generate_events(Connection& db, int64_t events) {
  std::optional<ombrix_memory::sqlite::Statement> statement;
  generate(db, "events", events, [&](Connection& db, int64_t i, Corpus& corpus) {
    if (!statement) {
      statement = *db.prepare(
          "INSERT INTO event_log (ts, source, kind, app_bundle_id, window_title, content, content_hash, "
          "last_seen_at) VALUES (?1, 'capture', 'text', 'com.example.app', ?2, ?3, '0123456789abcdef', ?1)");
    }
    const std::string title = corpus.title(i), content = corpus.text(i, events);
    statement->reset();
    (void)statement->bind_all(1'700'000'000'000 + i * 2'000, title, content);
    (void)statement->execute();
    (void)ombrix_memory::search::index_event_grams(db, db.last_insert_rowid(), title, content);
  });
}

// Search documents written straight into the projection (its full-text index
// follows by trigger), the eleven kinds in turn; summaries, recaps, notes and
// period summaries span an hour.
void generate_documents(Connection& db, int64_t documents) {
  using search_documents::SearchDocumentKind;
  using search_documents::SourceRef;
  std::optional<ombrix_memory::sqlite::Statement> statement;
  generate(db, "documents", documents, [&](Connection& db, int64_t i, Corpus& corpus) {
    if (!statement) {
      statement = *db.prepare(
          "INSERT INTO search_documents (document_kind, source_table, source_id, title, body, period_start_ms, "
          "period_end_ms, confidence, generation_kind, content_digest, source_updated_at_ms, last_projected_at_ms, "
          "created_at_ms, updated_at_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 0.5, 'canonical', '0000000000000000', "
          "?8, ?8, ?8, ?8)");
    }
    const auto kind = static_cast<SearchDocumentKind::Value>(i % 11);
    const SourceRef source = kind == SearchDocumentKind::Brief ? SourceRef::brief(std::to_string(i))
                                                               : SourceRef::of(static_cast<SourceRef::Variant>(kind), i);
    const int64_t at = 1'700'000'000'000 + i * 60'000;
    const bool spans = kind == SearchDocumentKind::SessionSummary || kind == SearchDocumentKind::MeetingRecap ||
                       kind == SearchDocumentKind::MeetingNote || kind == SearchDocumentKind::PeriodSummary;
    statement->reset();
    (void)statement->bind_all(SearchDocumentKind(kind).text(), source.source_table(), source.source_id(),
                              corpus.title(i), corpus.text(i, documents),
                              spans ? std::optional<int64_t>(at) : std::nullopt,
                              spans ? std::optional<int64_t>(at + 3'600'000) : std::nullopt, at);
    (void)statement->execute();
  });
}

// The kept memory of `name`, built by `generate_into` the first time.
template <class Generate>
Connection& memory_named(const std::string& name, Generate&& generate_into) {
  return bench_memory::open_cached(bench_memory::cached_path(name + "-v" + std::to_string(kGeneratorVersion)),
                                   generate_into);
}

Connection& memory(int64_t events) {
  return memory_named("lexical-" + std::to_string(events), [&](Connection& db) { generate_events(db, events); });
}

constexpr int64_t kDocuments = 200'000;

Connection& document_memory() {
  return memory_named("lexical-documents-" + std::to_string(kDocuments),
                      [](Connection& db) { generate_documents(db, kDocuments); });
}

const ombrix_memory::search::Checkpoint kGoOn = [] { return std::expected<void, SqliteError>(); };

double milliseconds_since(std::chrono::steady_clock::time_point started) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

double percentile(std::vector<double>& ms, int which) {
  std::ranges::sort(ms);
  return ms[std::min(ms.size() - 1, ms.size() * static_cast<size_t>(which) / 100)];
}

// Every search is timed on its own so the percentiles can be reported.
template <class Search>
void measure(benchmark::State& state, Search&& search) {
  std::vector<double> ms;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    search();
    ms.push_back(milliseconds_since(started));
  }
  state.counters["p50_ms"] = percentile(ms, 50);
  state.counters["p95_ms"] = percentile(ms, 95);
}

// The search and its baseline run by turns in each iteration, each timed on
// its own, so that whatever else the machine is doing weighs on both alike;
// the ratios are the figures to compare across runs.
template <class Search, class Baseline>
void measure_against(benchmark::State& state, Search&& search, Baseline&& baseline) {
  std::vector<double> ours, theirs;
  for (auto _ : state) {
    auto started = std::chrono::steady_clock::now();
    search();
    ours.push_back(milliseconds_since(started));
    started = std::chrono::steady_clock::now();
    baseline();
    theirs.push_back(milliseconds_since(started));
  }
  const double p50 = percentile(ours, 50), p95 = percentile(ours, 95);
  const double base_p50 = percentile(theirs, 50), base_p95 = percentile(theirs, 95);
  state.counters["p50_ms"] = p50;
  state.counters["p95_ms"] = p95;
  state.counters["base_p50_ms"] = base_p50;
  state.counters["base_p95_ms"] = base_p95;
  state.counters["ratio_p50"] = p50 / base_p50;
  state.counters["ratio_p95"] = p95 / base_p95;
}

// FTS5's own ranking of `expression` over `table`, 20 rows.
void fts5_bm25(Connection& db, const std::string& table, const std::string& expression) {
  auto statement = db.prepare("SELECT rowid FROM " + table + " WHERE " + table + " MATCH ?1 ORDER BY rank LIMIT 20");
  (void)statement->bind_all(expression);
  size_t rows = 0;
  while (statement->step().value_or(false)) ++rows;
  benchmark::DoNotOptimize(rows);
}

const char* kQueries[] = {"zanzibar", "quarterly", "update", "quarterly budget", "会議"};

// The baseline's expression: every word of the query as a phrase, all required.
std::string bm25_expression(int64_t query) {
  return query == 3 ? "\"quarterly\" AND \"budget\"" : std::string("\"") + kQueries[query] + "\"";
}

// The lexical event search against FTS5's own bm25() ranking of the same
// trigram index (which finds nothing for a two-character term).
void BM_LexicalEventSearch(benchmark::State& state) {
  Connection& db = memory(state.range(0));
  const char* query = kQueries[state.range(1)];
  state.SetLabel(query);
  size_t hits = 0;
  bool complete = true;
  // Where the time goes, from the result's own timings: mean milliseconds per search.
  uint64_t postings_us = 0, hydrate_us = 0, rank_us = 0, boost_us = 0;
  measure_against(
      state,
      [&] {
        auto result = events::search_events_in(db, query, std::nullopt, 20, std::nullopt, kGoOn);
        if (!result) state.SkipWithError(result.error().to_string().c_str());
        hits = result ? result->hits.size() : 0;
        complete = result && result->complete;
        if (!result) return;
        postings_us += result->postings_us;
        hydrate_us += result->hydrate_us;
        rank_us += result->rank_us;
        boost_us += result->boost_us;
      },
      [&] { fts5_bm25(db, "event_fts", bm25_expression(state.range(1))); });
  state.counters["hits"] = static_cast<double>(hits);
  state.counters["complete"] = complete ? 1 : 0;
  const auto mean_ms = [&](uint64_t us) {
    return static_cast<double>(us) / 1e3 / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  };
  state.counters["postings_ms"] = mean_ms(postings_us);
  state.counters["hydrate_ms"] = mean_ms(hydrate_us);
  state.counters["rank_ms"] = mean_ms(rank_us);
  state.counters["boost_ms"] = mean_ms(boost_us);
}

void search_arguments(benchmark::internal::Benchmark* b) {
  for (const int64_t events : {100'000, 1'000'000}) {
    for (int64_t query = 0; query < 5; ++query) b->Args({events, query});
  }
  b->Unit(benchmark::kMillisecond)->MinTime(2.0);
}
BENCHMARK(BM_LexicalEventSearch)->Apply(search_arguments);

// The lexical document search over 200,000 documents against FTS5's own
// bm25() ranking of the same search_documents_fts for the query's words as
// the search asks for them (any of them: "quarterly" OR "budget"). For the
// two-character term, which no trigram matches, the baseline is the plain
// scan for it as one substring, newest first, 120 rows.
void BM_LexicalDocumentSearch(benchmark::State& state) {
  Connection& db = document_memory();
  const char* query = kQueries[state.range(0)];
  state.SetLabel(query);
  size_t hits = 0;
  measure_against(
      state,
      [&] {
        auto found = documents::search_documents_admitted(db, query, {}, documents::DocumentKindFilter::Any, 20,
                                                          std::nullopt, kGoOn);
        if (!found) state.SkipWithError(found.error().debug_string().c_str());
        hits = found ? found->size() : 0;
      },
      [&] {
        if (state.range(0) != 4) return fts5_bm25(db, "search_documents_fts", *query::fts_query(query));
        auto ids = db.query_rows(
            "SELECT id FROM search_documents WHERE instr(lower(title || ' ' || body), ?1) > 0 "
            "ORDER BY id DESC LIMIT 120",
            [](const ombrix_memory::sqlite::Statement& row) { return row.column_int64(0); }, query);
        benchmark::DoNotOptimize(ids);
      });
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_LexicalDocumentSearch)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A question pasted as one unbroken run of Chinese, 4 KiB to 1 MiB: its concept
// covers only the run's beginning, so the index work stays the same as the run
// grows and only reading the text itself takes longer.
void BM_PastedCjkRun(benchmark::State& state) {
  Connection& db = memory(100'000);
  std::string query;
  for (size_t i = 0; query.size() < static_cast<size_t>(state.range(0)); ++i) {
    ombrix_redact::unicode::append_utf8(query, U'一' + static_cast<char32_t>(i * 7'919 % 20'000));
  }
  state.SetLabel(std::to_string(query.size() / 1'024) + " KiB");
  measure(state, [&] {
    auto result = events::search_events_in(db, query, std::nullopt, 20, std::nullopt, kGoOn);
    if (!result) state.SkipWithError(result.error().to_string().c_str());
  });
}
BENCHMARK(BM_PastedCjkRun)->Arg(1 << 12)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// Gram rows written per second: an event's grams computed and replaced, inside
// one transaction that is rolled back so the memory stays as built.
void BM_GramIndexWrite(benchmark::State& state) {
  Connection& db = memory(100'000);
  Corpus corpus;
  std::vector<std::pair<std::string, std::string>> texts;
  for (int64_t i = 1; i <= 1'000; ++i) texts.emplace_back(corpus.title(i), corpus.text(i, 100'000));
  (void)db.execute_batch("BEGIN");
  int64_t i = 0;
  for (auto _ : state) {
    const auto& [title, content] = texts[static_cast<size_t>(i % 1'000)];
    benchmark::DoNotOptimize(ombrix_memory::search::index_event_grams(db, i % 1'000 + 1, title, content));
    ++i;
  }
  (void)db.execute_batch("ROLLBACK");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GramIndexWrite);

}  // namespace
