#include "ombrix_memory/session/reads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ombrix_memory/browser_provenance/test_rows.h"
#include "ombrix_memory/testing/migrated_memory.h"

namespace ombrix_memory::session {
namespace {

using browser_provenance::test_rows::add_event;
using browser_provenance::test_rows::add_session;
using testing::run;

std::vector<int64_t> ids(const std::vector<Session>& sessions) {
  std::vector<int64_t> out;
  for (const auto& s : sessions) out.push_back(s.id);
  return out;
}

class SessionReadsTest : public testing::MigratedMemoryTest {};

TEST_F(SessionReadsTest, RecentMeetingsPageByIdAndSkipCallsAndFocus) {
  const int64_t m1 = add_session(db_, "meeting");
  add_session(db_, "call");
  const int64_t m2 = add_session(db_, "meeting");
  add_session(db_, "focus");
  const int64_t m3 = add_session(db_, "meeting");

  auto first = recent_meetings(db_, std::nullopt, 2);
  ASSERT_TRUE(first) << first.error().to_string();
  EXPECT_EQ(ids(*first), (std::vector<int64_t>{m3, m2}));
  auto next = recent_meetings(db_, first->back().id, 2);
  ASSERT_TRUE(next);
  EXPECT_EQ(ids(*next), (std::vector<int64_t>{m1}));
}

TEST_F(SessionReadsTest, ReadsEveryColumnOfASession) {
  run(db_,
      "INSERT INTO sessions (kind, started_at, ended_at, title, app_bundle_id, calendar_occurrence_id, confidence, "
      "provenance, created_at, updated_at, in_person) VALUES ('call', 10, 20, 'Sync', 'zoom.us', 7, 0.5, '{}', 1, 1, 2)");
  const int64_t id = db_.last_insert_rowid();
  auto read = get(db_, id);
  ASSERT_TRUE(read && read->has_value());
  EXPECT_EQ(**read, (Session{id, "call", 10, 20, "Sync", "zoom.us", 7, 0.5, true}));
  auto missing = get(db_, id + 1);
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->has_value());
}

TEST_F(SessionReadsTest, ActiveBetweenIncludesBothEndsAndOnlySessionsStartedInside) {
  add_session(db_, "meeting", 999);  // open, started before the window
  const int64_t at_from = add_session(db_, "meeting", 1'000);
  const int64_t at_to = add_session(db_, "focus", 2'000);
  const int64_t same_start = add_session(db_, "call", 1'000);
  add_session(db_, "call", 2'001);

  auto active = active_between(db_, 1'000, 2'000);
  ASSERT_TRUE(active);
  EXPECT_EQ(*active, (std::vector<int64_t>{at_from, same_start, at_to}));
}

TEST_F(SessionReadsTest, EventTextsComeInTimeOrder) {
  const int64_t session = add_session(db_);
  const int64_t late = add_event(db_, "capture", "notes.exe", "second", 20);
  const int64_t early = add_event(db_, "capture", "notes.exe", "first", 10);
  add_event(db_, "capture", "notes.exe", "elsewhere", 15);
  run(db_, "UPDATE event_log SET session_id = ?1 WHERE id IN (?2, ?3)", session, late, early);

  auto texts = event_texts(db_, session);
  ASSERT_TRUE(texts);
  EXPECT_EQ(*texts, (std::vector<std::pair<int64_t, std::string>>{{early, "first"}, {late, "second"}}));
}

TEST_F(SessionReadsTest, SessionIdsForEventsAreDistinctAndAscending) {
  const int64_t a = add_session(db_);
  const int64_t b = add_session(db_);
  const int64_t e1 = add_event(db_, "capture", "x.exe", "1");
  const int64_t e2 = add_event(db_, "capture", "x.exe", "2");
  const int64_t e3 = add_event(db_, "capture", "x.exe", "3");
  const int64_t loose = add_event(db_, "capture", "x.exe", "4");
  run(db_, "UPDATE event_log SET session_id = ?1 WHERE id IN (?2, ?3)", b, e1, e2);
  run(db_, "UPDATE event_log SET session_id = ?1 WHERE id = ?2", a, e3);

  EXPECT_EQ(session_ids_for_events(db_, std::vector<int64_t>{}).value(), std::vector<int64_t>{});
  EXPECT_EQ(session_ids_for_events(db_, std::vector<int64_t>{loose}).value(), std::vector<int64_t>{});
  EXPECT_EQ(session_ids_for_events(db_, std::vector<int64_t>{e1, e2}).value(), std::vector<int64_t>{b});
  EXPECT_EQ(session_ids_for_events(db_, std::vector<int64_t>{e2, loose, e3, e1}).value(), (std::vector<int64_t>{a, b}));
}

TEST_F(SessionReadsTest, SummariesLeaveOutSessionsWithoutOne) {
  const int64_t with_key = add_session(db_);
  const int64_t without_key = add_session(db_);
  const int64_t unsummarised = add_session(db_);
  run(db_, "UPDATE sessions SET summary = 'Decided X', thread_key = 'mail:1' WHERE id = ?1", with_key);
  run(db_, "UPDATE sessions SET summary = 'Shipped Y' WHERE id = ?1", without_key);

  auto summaries = summaries_for_sessions(db_, std::vector<int64_t>{unsummarised, without_key, with_key});
  ASSERT_TRUE(summaries);
  EXPECT_EQ(*summaries, (std::vector<SessionSummary>{{with_key, "mail:1", "Decided X"},
                                                     {without_key, "", "Shipped Y"}}));
  EXPECT_TRUE(summaries_for_sessions(db_, std::vector<int64_t>{}).value().empty());
}

}  // namespace
}  // namespace ombrix_memory::session
