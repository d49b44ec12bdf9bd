// Japanese captured text against a plain substring scan of the same rows.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ombrix_memory/search/events/search.h"
#include "ombrix_memory/search/grams/event_grams.h"
#include "ombrix_memory/search/test_japanese_capture.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"

namespace ombrix_memory::search::events {
namespace {

class JapaneseSearch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fixture_ = new Fixture();
    ombrix_memory::testing::run(fixture_->db, "BEGIN");
    for (const testing::CapturedText& row : fixture_->rows) {
      ombrix_memory::testing::run(
          fixture_->db,
          "INSERT INTO event_log (ts, source, kind, window_title, content, content_hash, last_seen_at) "
          "VALUES (1000, 'capture', 'text', ?1, ?2, '0123456789abcdef', 1000)",
          row.title, row.content);
      const int64_t id = fixture_->db.last_insert_rowid();
      ASSERT_TRUE(index_event_grams(fixture_->db, id, row.title, row.content));
    }
    ombrix_memory::testing::run(fixture_->db, "COMMIT");
  }
  static void TearDownTestSuite() { delete fixture_; }

  static std::set<int64_t> search(std::string_view query) {
    auto result = search_events_in(fixture_->db, query, std::nullopt, 1'000, std::nullopt,
                                   [] { return std::expected<void, sqlite::SqliteError>(); });
    EXPECT_TRUE(result) << result.error().to_string();
    std::set<int64_t> ids;
    if (result) {
      for (const EventHit& hit : result->hits) ids.insert(hit.event_id);
    }
    return ids;
  }

  struct Fixture {
    ombrix_memory::testing::MigratedMemory memory;
    sqlite::Connection& db = memory.db();
    std::vector<testing::CapturedText> rows = testing::japanese_capture();
  };
  static inline Fixture* fixture_ = nullptr;
};

TEST_F(JapaneseSearch, FindsExactlyTheEventsHoldingEachTerm) {
  testing::expect_each_term_finds_its_texts(fixture_->rows, search);
}

TEST_F(JapaneseSearch, CompoundsWithAndWithoutOkuriganaFindEachOther) {
  testing::expect_okurigana_spellings_find_each_other(fixture_->rows, search);
}

TEST_F(JapaneseSearch, SingleCharactersAndParticlesFindNothing) {
  testing::expect_single_characters_and_particles_find_nothing(search);
}

}  // namespace
}  // namespace ombrix_memory::search::events
