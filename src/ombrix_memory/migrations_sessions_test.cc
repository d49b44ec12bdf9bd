// Migrations of the sessions, meetings, threads, screen-frame and provenance
// tables: backfills that must cover rows written by earlier versions, and the
// triggers and foreign keys those tables rely on.
#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/migrate_to.h"
#include "ombrix_memory/testing/sql.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_memory {
namespace {

using sqlite::Connection;
using sqlite::Statement;
using testing::migrate_rest;
using testing::run;
using testing::scalar_int;
using testing::scalar_optional_text;
using testing::TempDir;

int64_t add_session(Connection& db, const std::string& kind = "meeting", int64_t started_at = 1'000) {
  auto done = db.execute(
      "INSERT INTO sessions (kind, started_at, confidence, provenance, created_at, updated_at) "
      "VALUES (?1, ?2, 0.8, '{}', ?2, ?2)",
      kind, started_at);
  EXPECT_TRUE(done) << done.error().to_string();
  return db.last_insert_rowid();
}

int64_t add_segment(Connection& db, int64_t session, const std::string& text, int64_t ts = 2'000) {
  auto done = db.execute(
      "INSERT INTO transcript_segments (session_id, ts, speaker, text, origin, confidence, created_at) "
      "VALUES (?1, ?2, 'me', ?3, 'asr_microphone', 0.9, ?2)",
      session, ts, text);
  EXPECT_TRUE(done) << done.error().to_string();
  return db.last_insert_rowid();
}

int64_t add_speaker(Connection& db, int64_t session, const std::string& key, const std::string& name) {
  auto done = db.execute(
      "INSERT INTO session_speakers (session_id, speaker_key, display_name, source, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, 'user', 5, 5)",
      session, key, name);
  EXPECT_TRUE(done) << done.error().to_string();
  return db.last_insert_rowid();
}

int64_t add_event(Connection& db, int64_t ts = 3'000) {
  auto done = db.execute(
      "INSERT INTO event_log (ts, source, kind, app_bundle_id, window_title, content, content_hash, last_seen_at) "
      "VALUES (?1, 'capture', 'text', 'chrome.exe', 'Inbox', 'body', '0123456789abcdef', ?1)",
      ts);
  EXPECT_TRUE(done) << done.error().to_string();
  return db.last_insert_rowid();
}

int64_t add_frame(Connection& db, int64_t created_at_ms, int size, std::optional<int64_t> accessibility_event = {}) {
  const std::vector<uint8_t> jpeg(static_cast<size_t>(size), 0xab);
  auto done = db.execute(
      "INSERT INTO screen_frames (created_at_ms, accessibility_event_id, width, height, mime, bytes) "
      "VALUES (?1, ?2, 640, 480, 'image/jpeg', ?3)",
      created_at_ms, accessibility_event, sqlite::Blob(jpeg));
  EXPECT_TRUE(done) << done.error().to_string();
  return db.last_insert_rowid();
}

int64_t revision(Connection& db, int64_t session) {
  return scalar_int(db, "SELECT revision FROM meeting_transcript_revisions WHERE session_id = ?1", session);
}

std::string lineage(Connection& db, int64_t session) {
  return scalar_optional_text(db, "SELECT lineage FROM meeting_transcript_revisions WHERE session_id = ?1", session)
      .value_or("");
}

bool is_lineage(const std::string& text) {
  return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// --- meeting_transcript_revisions -------------------------------------------

TEST(MeetingTranscriptRevisionsMigration, GivesEverySessionOfAnOlderDatabaseItsOwnFirstRevision) {
  TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");
  testing::migrate_to(db, 111);
  const int64_t meeting = add_session(db, "meeting");
  const int64_t call = add_session(db, "call");
  const int64_t focus = add_session(db, "focus");
  add_segment(db, meeting, "hello");
  add_segment(db, meeting, "again", 2'500);
  add_speaker(db, meeting, "me", "Ann");
  add_speaker(db, call, "other", "Bob");

  migrate_rest(db);

  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM meeting_transcript_revisions"), 3);
  std::map<std::string, int64_t> lineages;
  for (int64_t session : {meeting, call, focus}) {
    EXPECT_EQ(revision(db, session), 1) << session;
    const std::string drawn = lineage(db, session);
    EXPECT_TRUE(is_lineage(drawn)) << drawn;
    lineages[drawn] = session;
  }
  EXPECT_EQ(lineages.size(), 3u) << "every session draws its own lineage";

  // Rows written before the migration are counted from then on.
  run(db, "UPDATE transcript_segments SET excluded = 1 WHERE session_id = ?1 AND text = 'hello'", meeting);
  run(db, "UPDATE session_speakers SET display_name = 'Robert' WHERE session_id = ?1", call);
  run(db, "DELETE FROM session_speakers WHERE session_id = ?1", call);
  EXPECT_EQ(revision(db, meeting), 2);
  EXPECT_EQ(revision(db, call), 3);
  EXPECT_EQ(revision(db, focus), 1);
}

struct RevisionCase {
  const char* name;
  const char* sql;  // ?1 = session A, ?2 = session B, ?3 = a segment of A, ?4 = A's speaker "me"
  int64_t a_delta;
  int64_t b_delta;
};

class MeetingTranscriptRevisionBump : public ::testing::TestWithParam<RevisionCase> {};

TEST_P(MeetingTranscriptRevisionBump, CountsEveryChangeOfTheSessionItsTranscriptAndItsSpeakers) {
  const RevisionCase& c = GetParam();
  TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");
  migrate_rest(db);
  const int64_t a = add_session(db);
  const int64_t b = add_session(db);
  const int64_t segment = add_segment(db, a, "first line");
  const int64_t speaker = add_speaker(db, a, "me", "Ann");
  add_speaker(db, a, "other", "Bob");
  const int64_t a_before = revision(db, a);
  const int64_t b_before = revision(db, b);
  const std::string a_lineage = lineage(db, a);

  auto statement = db.prepare(c.sql);
  ASSERT_TRUE(statement) << statement.error().to_string();
  const int parameters = statement->parameter_count();
  const int64_t all[] = {a, b, segment, speaker};
  for (int i = 0; i < parameters; ++i) ASSERT_TRUE(statement->bind(i + 1, all[i]));
  ASSERT_TRUE(statement->execute()) << c.sql;

  EXPECT_EQ(revision(db, a) - a_before, c.a_delta);
  EXPECT_EQ(revision(db, b) - b_before, c.b_delta);
  EXPECT_EQ(lineage(db, a), a_lineage) << "a change keeps the lineage";
}

INSTANTIATE_TEST_SUITE_P(
    Changes, MeetingTranscriptRevisionBump,
    ::testing::Values(
        RevisionCase{"session_title", "UPDATE sessions SET title = 'Weekly' WHERE id = ?1", 1, 0},
        RevisionCase{"other_session", "UPDATE sessions SET ended_at = 9 WHERE id = ?2", 0, 1},
        RevisionCase{"segment_insert",
                     "INSERT INTO transcript_segments (session_id, ts, text, origin, confidence, created_at) "
                     "VALUES (?1, 3, 'x', 'asr', 0.5, 3)",
                     1, 0},
        RevisionCase{"segment_edit", "UPDATE transcript_segments SET text = 'fixed' WHERE session_id = ?1", 1, 0},
        RevisionCase{"segment_exclusion", "UPDATE transcript_segments SET excluded = 1 WHERE session_id = ?1", 1, 0},
        RevisionCase{"segment_move", "UPDATE transcript_segments SET session_id = ?2 WHERE session_id = ?1", 1, 1},
        RevisionCase{"segment_delete", "DELETE FROM transcript_segments WHERE session_id = ?1", 1, 0},
        // The replaced row of A disappears without a delete trigger; A still counts it.
        RevisionCase{"segment_replaced_by_other_session",
                     "INSERT OR REPLACE INTO transcript_segments (id, session_id, ts, text, origin, confidence, "
                     "created_at) VALUES (?3, ?2, 4, 'y', 'asr', 0.5, 4)",
                     1, 1},
        RevisionCase{"speaker_new_key",
                     "INSERT INTO session_speakers (session_id, speaker_key, display_name, source, created_at, "
                     "updated_at) VALUES (?1, 'other:2', 'Cy', 'user', 6, 6)",
                     1, 0},
        RevisionCase{"speaker_rename", "UPDATE session_speakers SET display_name = 'Anna' WHERE session_id = ?1 "
                                       "AND speaker_key = 'me'",
                     1, 0},
        RevisionCase{"speaker_delete", "DELETE FROM session_speakers WHERE session_id = ?1 AND speaker_key = 'me'",
                     1, 0},
        // Before insert counts the row the conflict removes, after insert the new row.
        RevisionCase{"speaker_replace_same_key",
                     "INSERT OR REPLACE INTO session_speakers (session_id, speaker_key, display_name, source, "
                     "created_at, updated_at) VALUES (?1, 'me', 'Anne', 'user', 7, 7)",
                     2, 0},
        // Moving A's "other" onto the key that A's "me" holds removes that row by REPLACE.
        RevisionCase{"speaker_update_onto_taken_key",
                     "UPDATE OR REPLACE session_speakers SET speaker_key = 'me' WHERE session_id = ?1 "
                     "AND speaker_key = 'other'",
                     2, 0},
        RevisionCase{"speaker_moved_to_other_session",
                     "UPDATE session_speakers SET session_id = ?2 WHERE session_id = ?1 AND speaker_key = 'me'", 1,
                     1}),
    [](const ::testing::TestParamInfo<RevisionCase>& info) { return std::string(info.param.name); });

TEST(MeetingTranscriptRevisions, FollowTheSessionRowFromInsertToDeleteAndRestartOnAReusedId) {
  TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");
  migrate_rest(db);
  const int64_t session = add_session(db);
  EXPECT_EQ(revision(db, session), 1);
  const std::string first = lineage(db, session);
  EXPECT_TRUE(is_lineage(first)) << first;
  run(db, "UPDATE sessions SET title = 'Standup' WHERE id = ?1", session);
  EXPECT_EQ(revision(db, session), 2);

  run(db, "DELETE FROM sessions WHERE id = ?1", session);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM meeting_transcript_revisions WHERE session_id = ?1", session), 0);

  run(db,
      "INSERT INTO sessions (id, kind, started_at, confidence, provenance, created_at, updated_at) "
      "VALUES (?1, 'call', 5, 0.5, '{}', 5, 5)",
      session);
  EXPECT_EQ(revision(db, session), 1);
  EXPECT_NE(lineage(db, session), first) << "a reused id must not continue the old lineage";
}

TEST(MeetingTranscriptRevisions, ARevisionAtTheLargestIntegerRefusesTheChangeInsteadOfWrapping) {
  TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");
  migrate_rest(db);
  const int64_t session = add_session(db);
  run(db, "UPDATE meeting_transcript_revisions SET revision = 9223372036854775807 WHERE session_id = ?1", session);

  EXPECT_FALSE(db.execute("INSERT INTO transcript_segments (session_id, ts, text, origin, confidence, created_at) "
                          "VALUES (?1, 1, 'x', 'asr', 0.5, 1)",
                          session));
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM transcript_segments WHERE session_id = ?1", session), 0);
  EXPECT_EQ(revision(db, session), INT64_MAX);
}

TEST(MeetingTranscriptRevisions, RefuseRowsThatBreakTheirShape) {
  TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");
  migrate_rest(db);
  const int64_t session = add_session(db);
  const char* refused[] = {
      "UPDATE meeting_transcript_revisions SET lineage = upper(lineage) WHERE session_id = ?1",
      "UPDATE meeting_transcript_revisions SET lineage = substr(lineage, 2) WHERE session_id = ?1",
      "UPDATE meeting_transcript_revisions SET revision = 0 WHERE session_id = ?1",
      "UPDATE meeting_transcript_revisions SET revision = 1.5 WHERE session_id = ?1",
      "UPDATE meeting_transcript_revisions SET session_id = 999 WHERE session_id = ?1",
  };
  for (const char* sql : refused) EXPECT_FALSE(db.execute(sql, session)) << sql;
  EXPECT_EQ(revision(db, session), 1);
}

// --- screen_frame_sizes -----------------------------------------------------

TEST(ScreenFrameSizesMigration, FillsOneRowPerFrameStoredBeforeIt) {
  TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");
  testing::migrate_to(db, 86);
  const int64_t first = add_frame(db, 5, 100);
  const int64_t second = add_frame(db, 3, 250);

  migrate_rest(db);

  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM screen_frame_sizes"), 2);
  EXPECT_EQ(scalar_int(db, "SELECT bytes FROM screen_frame_sizes WHERE frame_id = ?1 AND created_at_ms = 5", first),
            100);
  EXPECT_EQ(scalar_int(db, "SELECT bytes FROM screen_frame_sizes WHERE frame_id = ?1 AND created_at_ms = 3", second),
            250);
}

// The totals the capture storage reads instead of the pictures.
struct FrameTotals {
  int64_t count;
  std::optional<int64_t> oldest;
  int64_t bytes;
  bool operator==(const FrameTotals&) const = default;
};

FrameTotals totals(Connection& db) {
  return db
      .query_row("SELECT count(*), min(created_at_ms), coalesce(sum(bytes), 0) FROM screen_frame_sizes",
                 [](const Statement& row) -> std::expected<FrameTotals, sqlite::SqliteError> {
                   return FrameTotals{*row.column_int64(0), *row.column_optional_int64(1), *row.column_int64(2)};
                 })
      .value();
}

TEST(ScreenFrameSizes, FollowEveryInsertResizeRetimeAndDeleteOfAFrame) {
  TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");
  migrate_rest(db);
  EXPECT_EQ(totals(db), (FrameTotals{0, std::nullopt, 0}));

  const int64_t first = add_frame(db, 5, 100);
  const int64_t second = add_frame(db, 3, 250);
  EXPECT_EQ(totals(db), (FrameTotals{2, 3, 350}));

  run(db, "UPDATE screen_frames SET bytes = zeroblob(40) WHERE id = ?1", second);
  EXPECT_EQ(totals(db), (FrameTotals{2, 3, 140}));
  run(db, "UPDATE screen_frames SET created_at_ms = 1 WHERE id = ?1", first);
  EXPECT_EQ(totals(db), (FrameTotals{2, 1, 140}));
  run(db, "UPDATE screen_frames SET window_title = 'Editor', width = 10 WHERE id = ?1", first);
  EXPECT_EQ(totals(db), (FrameTotals{2, 1, 140}));

  run(db, "DELETE FROM screen_frames WHERE id = ?1", first);
  EXPECT_EQ(totals(db), (FrameTotals{1, 3, 40}));
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM screen_frame_sizes WHERE frame_id = ?1", first), 0);
}

// --- what deleting a session, an event or a frame takes along --------------

TEST(SessionDeletion, TakesTheRowsThatCascadeAndLeavesNoOrphans) {
  TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");
  migrate_rest(db);
  const int64_t gone = add_session(db);
  const int64_t kept = add_session(db);
  for (int64_t session : {gone, kept}) {
    run(db, "INSERT INTO meeting_recovery (session_id, attempted) VALUES (?1, 1)", session);
    run(db, "INSERT INTO windows_meeting_auto_recaps (session_id) VALUES (?1)", session);
  }

  run(db, "DELETE FROM sessions WHERE id = ?1", gone);

  for (const char* table : {"meeting_recovery", "windows_meeting_auto_recaps", "meeting_transcript_revisions"}) {
    const std::string count = std::string("SELECT count(*) FROM ") + table + " WHERE session_id = ?1";
    EXPECT_EQ(scalar_int(db, count, gone), 0) << table;
    EXPECT_EQ(scalar_int(db, count, kept), 1) << table;
  }
}

// Notes, transcript, recap and speakers have no cascade: the meeting delete
// removes them first, and a session still holding any of them stays.
TEST(SessionDeletion, IsRefusedWhileRowsWithoutCascadeStillPointAtTheSession) {
  const char* dependants[] = {
      "INSERT INTO session_notes (session_id, body, updated_at) VALUES (?1, 'notes', 1)",
      "INSERT INTO transcript_segments (session_id, ts, text, origin, confidence, created_at) "
      "VALUES (?1, 1, 'x', 'asr', 0.5, 1)",
      "INSERT INTO meeting_recaps (session_id, summary, decisions, next_actions, model, created_at) "
      "VALUES (?1, 's', '[]', '[]', 'm', 1)",
      "INSERT INTO session_speakers (session_id, speaker_key, display_name, source, created_at, updated_at) "
      "VALUES (?1, 'me', 'Ann', 'user', 1, 1)",
      "UPDATE event_log SET session_id = ?1",
  };
  for (const char* dependant : dependants) {
    TempDir dir;
    Connection db = testing::open_encrypted(dir / "memory.db");
    migrate_rest(db);
    const int64_t session = add_session(db);
    add_event(db);
    run(db, dependant, session);
    EXPECT_FALSE(db.execute("DELETE FROM sessions WHERE id = ?1", session)) << dependant;
    EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM sessions WHERE id = ?1", session), 1) << dependant;
    EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM meeting_transcript_revisions WHERE session_id = ?1", session), 1)
        << dependant;
  }
}

TEST(EventDeletion, TakesItsBrowserProvenanceAndUnlinksFramesThatOnlyCitedItForAccessibility) {
  TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");
  migrate_rest(db);
  const std::string digest(64, 'a');
  const int64_t text_event = add_event(db, 10);
  const int64_t visual_event = add_event(db, 11);
  run(db,
      "INSERT INTO event_browser_provenance (event_id, host, provider, attribution_sha256, body_sha256) "
      "VALUES (?1, 'example.com', 'windows-uia-chromium-document-v1', ?2, ?2)",
      text_event, digest);
  run(db,
      "INSERT INTO visual_event_browser_provenance (event_id, host, provider, attribution_sha256, body_sha256) "
      "VALUES (?1, 'example.com', 'windows-wgc-display-uia-chromium-v1', ?2, ?2)",
      visual_event, digest);
  const int64_t frame = add_frame(db, 12, 10, text_event);

  run(db, "DELETE FROM event_log WHERE id IN (?1, ?2)", text_event, visual_event);

  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM event_browser_provenance"), 0);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM visual_event_browser_provenance"), 0);
  EXPECT_EQ(
      scalar_optional_text(db, "SELECT CAST(accessibility_event_id AS TEXT) FROM screen_frames WHERE id = ?1", frame),
      std::nullopt);
}

TEST(EventDeletion, IsRefusedWhileAFrameNamesTheEventAsItsOcrEvent) {
  TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");
  migrate_rest(db);
  const int64_t event = add_event(db);
  const int64_t frame = add_frame(db, 12, 10);
  run(db, "UPDATE screen_frames SET event_id = ?2 WHERE id = ?1", frame, event);

  EXPECT_FALSE(db.execute("DELETE FROM event_log WHERE id = ?1", event));
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM event_log WHERE id = ?1", event), 1);
}

TEST(FrameDeletion, TakesItsBrowserProvenanceAndSize) {
  TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");
  migrate_rest(db);
  const int64_t frame = add_frame(db, 12, 10);
  run(db,
      "INSERT INTO screen_frame_browser_provenance (frame_id, host, provider, attribution_sha256, image_sha256, "
      "source_provider) VALUES (?1, 'example.com', 'windows-wgc-display-uia-chromium-v1', ?2, ?2, "
      "'windows-wgc-display-uia-firefox-v1')",
      frame, std::string(64, '0'));

  run(db, "DELETE FROM screen_frames WHERE id = ?1", frame);

  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM screen_frame_browser_provenance"), 0);
  EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM screen_frame_sizes"), 0);
}

// --- constraints the stored provenance relies on ----------------------------

struct ProvenanceCase {
  const char* name;
  std::string host;
  std::string provider;
  std::string attribution;
  std::optional<std::string> source_provider;
  bool accepted;
};

class EventBrowserProvenanceRow : public ::testing::TestWithParam<ProvenanceCase> {};

TEST_P(EventBrowserProvenanceRow, IsAcceptedOnlyInItsStoredShape) {
  const ProvenanceCase& c = GetParam();
  TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");
  migrate_rest(db);
  const int64_t event = add_event(db);
  auto done = db.execute(
      "INSERT INTO event_browser_provenance (event_id, host, provider, attribution_sha256, body_sha256, "
      "source_provider) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      event, c.host, c.provider, c.attribution, std::string(64, 'f'), c.source_provider);
  EXPECT_EQ(done.has_value(), c.accepted);
}

const std::string kChromium = "windows-uia-chromium-document-v1";
const std::string kDigest(64, 'c');

INSTANTIATE_TEST_SUITE_P(
    Rows, EventBrowserProvenanceRow,
    ::testing::Values(
        ProvenanceCase{"chromium", "example.com", kChromium, kDigest, std::nullopt, true},
        ProvenanceCase{"firefox", "example.com", kChromium, kDigest, "windows-uia-firefox-document-v1", true},
        ProvenanceCase{"longest_host", std::string(253, 'h'), kChromium, kDigest, std::nullopt, true},
        ProvenanceCase{"host_too_long", std::string(254, 'h'), kChromium, kDigest, std::nullopt, false},
        ProvenanceCase{"empty_host", "", kChromium, kDigest, std::nullopt, false},
        ProvenanceCase{"firefox_in_provider", "example.com", "windows-uia-firefox-document-v1", kDigest,
                       std::nullopt, false},
        ProvenanceCase{"visual_source_provider", "example.com", kChromium, kDigest,
                       "windows-wgc-display-uia-firefox-v1", false},
        ProvenanceCase{"upper_case_digest", "example.com", kChromium, std::string(64, 'C'), std::nullopt, false},
        ProvenanceCase{"short_digest", "example.com", kChromium, std::string(63, 'c'), std::nullopt, false}),
    [](const ::testing::TestParamInfo<ProvenanceCase>& info) { return std::string(info.param.name); });

// --- search-document journal written by the meeting tables ------------------

struct Journal {
  std::string kind;
  std::optional<int64_t> required;
  int64_t at;
  bool operator==(const Journal&) const = default;
};

std::optional<Journal> journal(Connection& db, const std::string& table, int64_t id) {
  auto row = db.query_row(
      "SELECT invalidation_kind, required_owner_updated_after_ms, invalidated_at_ms FROM search_document_invalidations "
      "WHERE source_table = ?1 AND source_id = ?2",
      [](const Statement& r) -> std::expected<Journal, sqlite::SqliteError> {
        return Journal{*r.column_text(0), *r.column_optional_int64(1), *r.column_int64(2)};
      },
      table, std::to_string(id));
  if (!row) return std::nullopt;
  return *row;
}

TEST(MeetingSearchJournal, TranscriptChangesMarkTheSessionAndItsRecapWithoutDisplacingPendingRows) {
  TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");
  migrate_rest(db);
  const int64_t session = add_session(db, "meeting", 1'000);
  run(db,
      "INSERT INTO meeting_recaps (session_id, summary, decisions, next_actions, model, created_at) "
      "VALUES (?1, 's', '[]', '[]', 'm', 4000)",
      session);
  const int64_t recap = db.last_insert_rowid();
  run(db, "DELETE FROM search_document_invalidations");

  const int64_t segment = add_segment(db, session, "hello", 2'000);
  EXPECT_EQ(journal(db, "sessions", session), (Journal{"evidence_changed", 1'000, 2'000}));
  EXPECT_EQ(journal(db, "meeting_recaps", recap), (Journal{"evidence_changed", 4'000, 2'000}));

  // A second change keeps the pending row as it is.
  run(db, "UPDATE transcript_segments SET text = 'hi', created_at = 2500 WHERE id = ?1", segment);
  EXPECT_EQ(journal(db, "sessions", session), (Journal{"evidence_changed", 1'000, 2'000}));

  // A deletion overrides it.
  run(db, "DELETE FROM transcript_segments WHERE id = ?1", segment);
  EXPECT_EQ(journal(db, "sessions", session), (Journal{"evidence_deleted", 1'000, 2'500}));
  EXPECT_EQ(journal(db, "meeting_recaps", recap), (Journal{"evidence_deleted", 4'000, 2'500}));
}

TEST(MeetingSearchJournal, AnOwnerUpdateRaisesTheRequiredTimeAndItsDeleteOverridesEverything) {
  TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");
  migrate_rest(db);
  const int64_t session = add_session(db, "meeting", 1'000);
  EXPECT_EQ(journal(db, "sessions", session), (Journal{"source_changed", std::nullopt, 1'000}));

  run(db, "UPDATE sessions SET title = 'A', updated_at = 5000 WHERE id = ?1", session);
  EXPECT_EQ(journal(db, "sessions", session), (Journal{"source_changed", 1'000, 5'000}));
  run(db, "UPDATE sessions SET title = 'B', updated_at = 7000 WHERE id = ?1", session);
  EXPECT_EQ(journal(db, "sessions", session), (Journal{"source_changed", 5'000, 7'000}));
  // An update carrying an older change time never lowers what a rebuild must reach.
  run(db, "UPDATE sessions SET title = 'C', updated_at = 2000 WHERE id = ?1", session);
  EXPECT_EQ(journal(db, "sessions", session), (Journal{"source_changed", 7'000, 2'000}));

  run(db, "DELETE FROM sessions WHERE id = ?1", session);
  EXPECT_EQ(journal(db, "sessions", session), (Journal{"source_delete", std::nullopt, 2'000}));
}

}  // namespace
}  // namespace ombrix_memory
