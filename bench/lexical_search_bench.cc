// Lexical event search over generated memories of 100k and 1M captured events,
// against SQLite's own bm25() ranking of the same trigram index, and the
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
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ombrix_memory/migrations.h"
#include "ombrix_memory/search/events/search.h"
#include "ombrix_memory/search/grams/event_grams.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_redact/unicode.h"

namespace {

namespace fs = std::filesystem;
using ombrix_memory::sqlite::Connection;
using ombrix_memory::sqlite::SqliteError;
namespace events = ombrix_memory::search::events;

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

fs::path memory_path(int64_t events) {
  const fs::path folder = fs::temp_directory_path() / "ombrix-bench";
  fs::create_directories(folder);
  return folder / ("lexical-" + std::to_string(events) + "-v" + std::to_string(kGeneratorVersion) + ".db");
}

void generate_memory(const fs::path& path, int64_t events) {
  Connection db = ombrix_memory::testing::open_encrypted(path);
  if (auto migrated = ombrix_memory::migrate_and_check(db); !migrated) {
    std::fprintf(stderr, "%s\n", migrated.error().to_string().c_str());
    std::exit(1);
  }
  Corpus corpus;
  const auto started = std::chrono::steady_clock::now();
  (void)db.execute_batch("BEGIN");
  auto insert = db.prepare(
      "INSERT INTO event_log (ts, source, kind, app_bundle_id, window_title, content, content_hash, last_seen_at) "
      "VALUES (?1, 'capture', 'text', 'com.example.app', ?2, ?3, '0123456789abcdef', ?1)");
  for (int64_t i = 1; i <= events; ++i) {
    const std::string title = corpus.title(i), content = corpus.text(i, events);
    insert->reset();
    (void)insert->bind_all(1'700'000'000'000 + i * 2'000, title, content);
    (void)insert->execute();
    (void)ombrix_memory::search::index_event_grams(db, db.last_insert_rowid(), title, content);
    if (i % 50'000 == 0) {
      (void)db.execute_batch("COMMIT; BEGIN");
      std::fprintf(stderr, "generated %lld events\n", static_cast<long long>(i));
    }
  }
  (void)db.execute_batch("COMMIT; PRAGMA optimize;");
  std::fprintf(stderr, "memory of %lld events built in %.0f s\n", static_cast<long long>(events),
               std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

// Built under another name and renamed once its connection has closed (and so
// folded its write-ahead log into the file): renamed while open, the log keeps
// the old name and the last pages written never reach the kept memory.
void build_memory(const fs::path& path, int64_t events) {
  const fs::path partial = path.string() + ".partial";
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(partial.string() + suffix);
  generate_memory(partial, events);
  fs::rename(partial, path);
}

Connection& memory(int64_t events) {
  // Left open at exit on purpose: SQLCipher's own exit handlers run before
  // static destructors, and closing a connection after them crashes.
  static auto& open = *new std::map<int64_t, Connection>();
  if (auto found = open.find(events); found != open.end()) return found->second;
  const fs::path path = memory_path(events);
  if (!fs::exists(path)) build_memory(path, events);
  return open.emplace(events, ombrix_memory::testing::open_encrypted(path)).first->second;
}

const events::Checkpoint kGoOn = [] { return std::expected<void, SqliteError>(); };

// Every search is timed on its own so the percentiles can be reported.
template <class Search>
void measure(benchmark::State& state, Search&& search) {
  std::vector<double> ms;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    search();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
  }
  std::ranges::sort(ms);
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
}

const char* kQueries[] = {"zanzibar", "quarterly", "update", "quarterly budget", "会議"};

void BM_LexicalEventSearch(benchmark::State& state) {
  Connection& db = memory(state.range(0));
  const char* query = kQueries[state.range(1)];
  state.SetLabel(query);
  size_t hits = 0;
  bool complete = true;
  // Where the time goes, from the result's own timings: mean milliseconds per search.
  uint64_t postings_us = 0, hydrate_us = 0, rank_us = 0, boost_us = 0;
  measure(state, [&] {
    auto result = events::search_events_in(db, query, std::nullopt, 20, std::nullopt, kGoOn);
    if (!result) state.SkipWithError(result.error().to_string().c_str());
    hits = result ? result->hits.size() : 0;
    complete = result && result->complete;
    if (!result) return;
    postings_us += result->postings_us;
    hydrate_us += result->hydrate_us;
    rank_us += result->rank_us;
    boost_us += result->boost_us;
  });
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

// The baseline: FTS5's own ranking over the same trigram index.
void BM_Fts5Bm25(benchmark::State& state) {
  Connection& db = memory(state.range(0));
  const char* query = kQueries[state.range(1)];
  state.SetLabel(query);
  const std::string expression = state.range(1) == 3 ? "\"quarterly\" AND \"budget\"" : std::string("\"") + query + "\"";
  measure(state, [&] {
    auto statement = db.prepare("SELECT rowid FROM event_fts WHERE event_fts MATCH ?1 ORDER BY rank LIMIT 20");
    (void)statement->bind_all(expression);
    size_t rows = 0;
    while (statement->step().value_or(false)) ++rows;
    benchmark::DoNotOptimize(rows);
  });
}

void search_arguments(benchmark::internal::Benchmark* b) {
  for (const int64_t events : {100'000, 1'000'000}) {
    for (int64_t query = 0; query < 5; ++query) b->Args({events, query});
  }
  b->Unit(benchmark::kMillisecond)->MinTime(2.0);
}
BENCHMARK(BM_LexicalEventSearch)->Apply(search_arguments);
BENCHMARK(BM_Fts5Bm25)->Apply(search_arguments);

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
