#include "ombrix_memory/search/federated/search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ombrix_memory/cold.h"
#include "ombrix_memory/search/filtering/time_window.h"
#include "ombrix_memory/search_documents/backfill.h"
#include "ombrix_memory/testing/state_rows.h"
#include "ombrix_memory/testing/vectors.h"

namespace ombrix_memory::search::federated {
namespace {

using ombrix_memory::testing::run;

constexpr int64_t kDay = 86'400'000;
// A Friday's local midnight, so the tests can place events yesterday and last week.
constexpr int64_t kToday = 20'000 * kDay;
constexpr int64_t kNow = kToday + 10 * 3'600'000;

// One memory with an item of every kind about the budget.
class FederatedSearchTest : public ombrix_memory::testing::StateMemoryTest {
 protected:
  FederatedSearchTest() {
    recent_event = add_event("The quarterly budget review moved to Friday", kNow - 3'600'000);
    old_event = add_event("Old budget numbers from last year", kNow - 40 * kDay);
    person = add_person("Budget Owner Dana");
    link("people", person, recent_event);
    auto built = search_documents::backfill_batch(db_, 100, kNow);
    EXPECT_TRUE(built) << built.error().to_string();
    document = ombrix_memory::testing::scalar_int(db_, "SELECT id FROM search_documents WHERE source_table = 'people'");
    run(db_,
        "INSERT INTO sessions (kind, started_at, ended_at, title, confidence, provenance, created_at, updated_at) "
        "VALUES ('meeting', ?1, ?2, 'Budget sync', 0.9, '{}', ?1, ?1)",
        kNow - 2 * kDay, kNow - 2 * kDay + 3'600'000);
    session = db_.last_insert_rowid();
    run(db_,
        "INSERT INTO transcript_segments (session_id, ts, text, origin, confidence, created_at, excluded) "
        "VALUES (?1, ?2, 'we need to cut the budget', 'asr', 0.9, ?2, 0)",
        session, kNow - 2 * kDay);
    run(db_,
        "INSERT INTO user_memory_notes (text, revision, created_at, updated_at) VALUES "
        "('My budget approvals go through Dana', 1, 0, 0)");
    note = db_.last_insert_rowid();
    run(db_,
        "INSERT INTO memory_imports (id, origin, provenance, format, via, package_bytes, package_xxh64, item_count, "
        "created_at) VALUES (1, 'claude', 'imported:claude', 'ombrix-memory-import/v1', 'ui', 1, '0', 1, 1)");
    run(db_,
        "INSERT INTO memory_import_items (import_id, package_item, section, name, status, confidence, "
        "requested_confidence, match_key, created_at) VALUES (1, 'goals/0', 'goal', 'Keep the budget flat', "
        "'active', 0.6, 'high', 'budget', 1)");
    import_item = db_.last_insert_rowid();
  }

  FederatedSearchResult search(std::string_view query, const FederatedSearchOptions& options = {},
                               const std::optional<Admitted>& admitted = std::nullopt,
                               std::optional<std::span<const float>> embedding = std::nullopt) {
    auto result = search_federated_in(db_, query, embedding, kNow, options, 20, admitted, never_cancelled);
    EXPECT_TRUE(result) << result.error().debug_string();
    return result ? std::move(*result) : FederatedSearchResult{};
  }

  static bool has(const FederatedSearchResult& result, const FederatedSourceId& source) {
    return std::ranges::any_of(result.hits, [&](const FederatedHit& hit) {
      return std::ranges::any_of(hit.sources, [&](const FederatedSource& s) { return s.source_id == source; });
    });
  }

  int64_t recent_event = 0, old_event = 0, person = 0, document = 0, session = 0, note = 0, import_item = 0;
};

TEST_F(FederatedSearchTest, EveryLaneAnswersWithProvedEvidence) {
  const FederatedSearchResult result = search("budget");
  EXPECT_TRUE(has(result, FederatedSourceId::event(recent_event)));
  EXPECT_TRUE(has(result, FederatedSourceId::event(old_event)));
  EXPECT_TRUE(has(result, FederatedSourceId::document(
                              search_documents::SourceRef::of(search_documents::SourceRef::Person, person))));
  EXPECT_TRUE(has(result, FederatedSourceId::meeting(session)));
  EXPECT_TRUE(has(result, FederatedSourceId::note(note)));
  EXPECT_TRUE(has(result, FederatedSourceId::memory_import(import_item)));
  for (const FederatedHit& hit : result.hits) {
    EXPECT_FALSE(hit.evidence.empty());
    EXPECT_EQ(hit.evidence_verified, hit.kind.tag != CandidateTag::MemoryImport) << hit.title;
    EXPECT_GT(hit.score, 0);
  }
  EXPECT_TRUE(std::ranges::is_sorted(result.hits, ranks_before));
  EXPECT_EQ(result.cold_partitions_visited, 0u);
}

TEST_F(FederatedSearchTest, WindowsFromTheQueryKeepEveryHitInside) {
  // Today is a Friday: yesterday is Thursday, and eight days ago lies in last week.
  const int64_t yesterday = add_event("budget call notes", kToday - kDay + 3'600'000);
  const int64_t last_week = add_event("budget draft shared", kToday - 8 * kDay);
  struct Case {
    std::string_view query;
    int64_t inside;
    int64_t outside;
  };
  const std::vector<Case> cases = {{"budget yesterday", yesterday, last_week},
                                   {"昨日の budget", yesterday, last_week},
                                   {"budget last week", last_week, yesterday},
                                   {"先週の budget", last_week, yesterday}};
  for (const Case& c : cases) {
    const std::optional<filtering::TimeWindow> window =
        filtering::query_time_window(c.query, kNow, kToday - kDay, kToday, 0);
    ASSERT_TRUE(window) << c.query;
    const FederatedSearchResult result = search(c.query, {.start_ms = window->start_ms, .end_ms = window->end_ms});
    EXPECT_TRUE(has(result, FederatedSourceId::event(c.inside))) << c.query;
    EXPECT_FALSE(has(result, FederatedSourceId::event(c.outside))) << c.query;
    for (const FederatedHit& hit : result.hits) {
      if (!hit.first_at) continue;
      EXPECT_GE(*hit.last_at, window->start_ms) << c.query << " " << hit.title;
      EXPECT_LT(*hit.first_at, window->end_ms) << c.query << " " << hit.title;
    }
    EXPECT_FALSE(has(result, FederatedSourceId::event(old_event))) << c.query;
    EXPECT_FALSE(has(result, FederatedSourceId::event(recent_event))) << c.query;
  }
}

TEST_F(FederatedSearchTest, AnEndWithoutAStartStillBoundsEveryLane) {
  const std::vector<float> direction = ombrix_memory::testing::unit_vector(5);
  ASSERT_TRUE(ombrix_memory::testing::insert_warm(db_, recent_event, direction));
  const FederatedSearchResult result = search("budget", {.end_ms = kNow - 2 * 3'600'000}, std::nullopt, direction);
  EXPECT_TRUE(has(result, FederatedSourceId::event(old_event)));
  EXPECT_FALSE(has(result, FederatedSourceId::event(recent_event)));
  EXPECT_TRUE(has(result, FederatedSourceId::meeting(session)));
}

TEST_F(FederatedSearchTest, CancellationAtAnyCheckReturnsOnlyTheError) {
  size_t calls = 0;
  const CancelCheck counting = [&]() -> std::expected<void, sqlite::SqliteError> {
    ++calls;
    return {};
  };
  ASSERT_TRUE(search_federated_in(db_, "budget", std::nullopt, kNow, {}, 20, std::nullopt, counting));
  const size_t total = calls;
  ASSERT_GE(total, 6u);
  for (size_t stop_at = 1; stop_at <= total; ++stop_at) {
    size_t seen = 0;
    const CancelCheck stopping = [&]() -> std::expected<void, sqlite::SqliteError> {
      if (++seen == stop_at) return std::unexpected(sqlite::SqliteError::failure(9, ""));
      return {};
    };
    auto result = search_federated_in(db_, "budget", std::nullopt, kNow, {}, 20, std::nullopt, stopping);
    ASSERT_FALSE(result) << stop_at;
    ASSERT_NE(result.error().sqlite(), nullptr);
    EXPECT_EQ(result.error().sqlite()->primary_code(), 9);
    EXPECT_EQ(seen, stop_at) << "the search went on after its check failed";
  }
}

TEST_F(FederatedSearchTest, NothingToSearchReturnsAtOnce) {
  size_t calls = 0;
  const CancelCheck counting = [&]() -> std::expected<void, sqlite::SqliteError> {
    ++calls;
    return {};
  };
  for (const auto& [query, limit] : {std::pair<std::string_view, size_t>{"   ", 5}, {"budget", 0}}) {
    auto result = search_federated_in(db_, query, std::nullopt, kNow, {}, limit, std::nullopt, counting);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->hits.empty());
  }
  EXPECT_EQ(calls, 2u);
}

TEST_F(FederatedSearchTest, AdmittedSetsRestrictEveryLane) {
  const std::vector<float> near = ombrix_memory::testing::unit_vector(1);
  ASSERT_TRUE(ombrix_memory::testing::insert_warm(db_, old_event, near));
  Admitted admitted{.events = {recent_event}};
  const FederatedSearchResult restricted = search("budget", {}, admitted, near);
  ASSERT_FALSE(restricted.hits.empty());
  for (const FederatedHit& hit : restricted.hits) {
    EXPECT_EQ(hit.source_id, FederatedSourceId::event(recent_event)) << hit.title;
  }

  admitted = Admitted{
      .documents = {document}, .meeting_sessions = {session}, .imports = {import_item}, .notes = {note}};
  const FederatedSearchResult others = search("budget", {}, admitted, near);
  EXPECT_FALSE(has(others, FederatedSourceId::event(recent_event)));
  EXPECT_FALSE(has(others, FederatedSourceId::event(old_event)));
  EXPECT_TRUE(has(others, FederatedSourceId::document(
                              search_documents::SourceRef::of(search_documents::SourceRef::Person, person))));
  EXPECT_TRUE(has(others, FederatedSourceId::meeting(session)));
  EXPECT_TRUE(has(others, FederatedSourceId::note(note)));
  EXPECT_TRUE(has(others, FederatedSourceId::memory_import(import_item)));
  EXPECT_EQ(others.hits.size(), 4u);
}

TEST_F(FederatedSearchTest, VectorLanesRunOnlyWithAnEmbedding) {
  const std::vector<float> direction = ombrix_memory::testing::unit_vector(7);
  const int64_t warm = add_event("lunch order", kNow - kDay);
  ASSERT_TRUE(ombrix_memory::testing::insert_warm(db_, warm, ombrix_memory::testing::nudged(direction, 2, 0.1f)));
  const int64_t frozen = add_event("parking permit", kNow - 90 * kDay);
  ASSERT_TRUE(ombrix_memory::testing::insert_warm(db_, frozen, ombrix_memory::testing::nudged(direction, 3, 0.1f)));
  ASSERT_TRUE(cold::demote(db_, frozen, kNow - 90 * kDay));

  const FederatedSearchResult lexical = search("budget", {.include_cold = true});
  EXPECT_FALSE(has(lexical, FederatedSourceId::event(warm)));
  EXPECT_EQ(lexical.cold_partitions_visited, 0u);

  const FederatedSearchResult semantic = search("budget", {.include_cold = true}, std::nullopt, direction);
  EXPECT_TRUE(has(semantic, FederatedSourceId::event(warm)));
  EXPECT_TRUE(has(semantic, FederatedSourceId::event(frozen)));
  EXPECT_GE(semantic.cold_partitions_visited, 1u);
  EXPECT_GE(semantic.cold_vectors_scanned, 1u);
  for (const FederatedHit& hit : semantic.hits) {
    if (hit.source_id == FederatedSourceId::event(warm)) {
      EXPECT_EQ(hit.event_vector_rank, 1u);
    }
    if (hit.source_id == FederatedSourceId::event(frozen)) {
      EXPECT_EQ(hit.cold_rank, 1u);
    }
  }
}

TEST_F(FederatedSearchTest, ARequiredCueSwitchesLanesOff) {
  const FederatedSearchResult meetings = search("budget", {.cue_mode = CueMode::Required, .source_cue = 0});
  ASSERT_FALSE(meetings.hits.empty());
  for (const FederatedHit& hit : meetings.hits) EXPECT_EQ(cue_category(hit.kind), 0);
  EXPECT_EQ(meetings.notes_us, 0u);
  const FederatedSearchResult people = search("budget", {.cue_mode = CueMode::Required, .source_cue = 3});
  ASSERT_EQ(people.hits.size(), 1u);
  EXPECT_EQ(people.hits[0].kind.tag, CandidateTag::Document);
  EXPECT_EQ(people.meetings_us, 0u);
}

}  // namespace
}  // namespace ombrix_memory::search::federated
