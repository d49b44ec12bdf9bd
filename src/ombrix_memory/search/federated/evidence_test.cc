#include "ombrix_memory/search/federated/evidence.h"

#include <gtest/gtest.h>

#include <set>

#include "ombrix_memory/search/federated/event_places.h"
#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"
#include "ombrix_memory/testing/vectors.h"

namespace ombrix_memory::search::federated {
namespace {

using ombrix_memory::testing::run;

class FederatedEvidenceTest : public ombrix_memory::testing::MigratedMemoryTest {
 protected:
  std::set<int64_t> add_events(size_t count) {
    std::set<int64_t> ids;
    for (size_t i = 0; i < count; ++i) ids.insert(ombrix_memory::testing::insert_event(db_, 1000).value_or(0));
    return ids;
  }

  static std::set<int64_t> ids_of(const EvidenceSet& evidence, EvidenceKind kind) {
    std::set<int64_t> ids;
    for (const CanonicalEvidenceId& id : evidence) {
      if (id.kind() == kind) ids.insert(id.id());
    }
    return ids;
  }
};

TEST_F(FederatedEvidenceTest, OnlyExistingRowsAreProved) {
  // 901 ids take the range scan, 900 the list statement; both must miss the deleted and unknown ids.
  for (const size_t count : {size_t{900}, size_t{901}}) {
    std::set<int64_t> ids = add_events(count);
    const int64_t deleted = *std::next(ids.begin(), 10);
    run(db_, "DELETE FROM event_log WHERE id = ?1", deleted);
    std::set<int64_t> expected = ids;
    expected.erase(deleted);
    ids.insert(*ids.rbegin() + 1000);  // never written
    ids.erase(*ids.begin());
    expected.erase(*expected.begin());
    EvidenceSet found;
    auto done = resolve_numeric_evidence(db_, "event_log", ids, EvidenceKind::Event, found);
    ASSERT_TRUE(done) << done.error().to_string();
    EXPECT_EQ(ids_of(found, EvidenceKind::Event), expected) << count;
  }
}

TEST_F(FederatedEvidenceTest, OtherTablesAreProvedInChunksAndBriefsByDate) {
  std::set<int64_t> notes;
  for (int i = 0; i < 901; ++i) {
    run(db_, "INSERT INTO user_memory_notes (text, revision, created_at, updated_at) VALUES ('n', 1, 0, 0)");
    notes.insert(db_.last_insert_rowid());
  }
  notes.insert(-1);
  EvidenceSet found;
  ASSERT_TRUE(resolve_numeric_evidence(db_, "user_memory_notes", notes, EvidenceKind::UserNote, found));
  EXPECT_EQ(ids_of(found, EvidenceKind::UserNote).size(), 901u);

  run(db_, "INSERT INTO briefs (date, payload, generated, built_at) VALUES ('2026-03-01', '{}', 1, 1)");
  ASSERT_TRUE(resolve_text_evidence(db_, {"2026-03-01", "2026-03-02"}, found));
  EXPECT_TRUE(found.contains(CanonicalEvidenceId::brief("2026-03-01")));
  EXPECT_FALSE(found.contains(CanonicalEvidenceId::brief("2026-03-02")));
}

TEST_F(FederatedEvidenceTest, CollectingNeedsExactlyOneParameter) {
  const std::set<int64_t> events = add_events(2);
  EvidenceSet evidence;
  ASSERT_TRUE(collect_numeric_evidence(db_, "SELECT id FROM event_log WHERE id >= ?1 ORDER BY id", *events.begin(),
                                       EvidenceKind::Event, evidence));
  EXPECT_EQ(ids_of(evidence, EvidenceKind::Event), events);
  auto refused = collect_numeric_evidence(db_, "SELECT id FROM event_log WHERE id BETWEEN ?1 AND ?2", 1,
                                          EvidenceKind::Event, evidence);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), sqlite::SqliteErrorKind::InvalidParameterCount);
}

TEST_F(FederatedEvidenceTest, EventPlacesReadEachEventOnce) {
  run(db_,
      "INSERT INTO event_log (ts, source, kind, content, content_hash, last_seen_at, app_bundle_id, window_title) "
      "VALUES (42, 'capture', 'text', 'x', '0000000000000000', 42, 'com.example.app', 'Plan')");
  const int64_t id = db_.last_insert_rowid();
  const std::vector<int64_t> asked = {id, id, id + 100};
  auto places = event_places(db_, asked);
  ASSERT_TRUE(places) << places.error().to_string();
  EXPECT_EQ(*places, (std::map<int64_t, EventPlace>{{id, {42, "com.example.app", "Plan"}}}));
  EXPECT_TRUE(event_places(db_, {}).value().empty());
}

}  // namespace
}  // namespace ombrix_memory::search::federated
