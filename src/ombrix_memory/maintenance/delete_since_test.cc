#include "ombrix_memory/maintenance/delete_since.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <iterator>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_memory/event_log/write.h"
#include "ombrix_memory/sqlite/transaction.h"
#include "ombrix_memory/testing/sql.h"
#include "ombrix_memory/testing/state_rows.h"

namespace ombrix_memory::maintenance {
namespace {

using testing::column_texts;
using testing::run;
using testing::scalar_int;
using testing::scalar_text;
using Texts = std::vector<std::string>;

constexpr int64_t kHour = 3'600'000;
constexpr int64_t kDay = 24 * kHour;
constexpr int64_t kCutoff = 1'800'000'000'000;
constexpr int64_t kNow = kCutoff + 5 * kDay + 1'234;  // stamped rows carry it in whole seconds
constexpr int64_t kNowSeconds = kCutoff + 5 * kDay + 1'000;

std::string text(int64_t value) { return std::to_string(value); }

class DeleteSince : public testing::StateMemoryTest {
 protected:
  // An event through the capture log's own write path, so its full-text,
  // gram and thread rows are written as in use.
  int64_t event(int64_t ts, std::string_view content, std::optional<std::string_view> thread = std::nullopt,
                std::string_view source = "capture") {
    const std::string hash = fmt_hash(++hashes_);
    event_log::NewEvent row;
    row.ts = ts;
    row.source = source;
    row.kind = "window";
    row.app_bundle_id = "com.example.editor";
    row.content = content;
    row.content_hash = hash;
    auto id = event_log::insert_with_thread(db_, row, thread);
    EXPECT_TRUE(id) << id.error().to_string();
    return id.value_or(-1);
  }

  int64_t session(std::string_view kind, int64_t started_at, std::optional<int64_t> ended_at) {
    run(db_,
        "INSERT INTO sessions (kind, started_at, ended_at, confidence, provenance, created_at, updated_at) "
        "VALUES (?1, ?2, ?3, 0.9, '{}', ?2, ?2)",
        kind, started_at, ended_at);
    return db_.last_insert_rowid();
  }

  int64_t session_event(int64_t session_id, int64_t ts, std::string_view source, std::string_view content) {
    const int64_t id = event(ts, content, std::nullopt, source);
    run(db_, "UPDATE event_log SET session_id = ?2 WHERE id = ?1", id, session_id);
    return id;
  }

  int64_t segment(int64_t session_id, int64_t ts) {
    run(db_,
        "INSERT INTO transcript_segments (session_id, ts, text, origin, confidence, created_at) "
        "VALUES (?1, ?2, 'said ' || ?2, 'asr', 0.8, ?2)",
        session_id, ts);
    return db_.last_insert_rowid();
  }

  int64_t note(int64_t session_id, int64_t updated_at) {
    run(db_, "INSERT INTO session_notes (session_id, body, updated_at) VALUES (?1, 'notes', ?2)", session_id,
        updated_at);
    return db_.last_insert_rowid();
  }

  // A search document of a source, optionally citing one event.
  int64_t document(std::string_view kind, std::string_view table, std::string_view source_id, std::string_view body,
                   std::optional<int64_t> cites_event = std::nullopt) {
    run(db_,
        "INSERT INTO search_documents (document_kind, source_table, source_id, title, body, confidence, "
        "generation_kind, content_digest, source_updated_at_ms, last_projected_at_ms, created_at_ms, "
        "updated_at_ms) VALUES (?1, ?2, ?3, 'Title', ?4, 0.5, 'canonical', 'd', 1, 1, 1, 1)",
        kind, table, source_id, body);
    const int64_t id = db_.last_insert_rowid();
    if (cites_event) {
      run(db_, "INSERT INTO search_document_provenance (document_id, evidence_kind, event_id) VALUES (?1, 'event', ?2)",
          id, *cites_event);
    }
    return id;
  }

  // A world-model row from the shared writers, created at `at`.
  int64_t created(std::string_view table, int64_t id, int64_t at) {
    run(db_, "UPDATE " + std::string(table) + " SET created_at = ?2 WHERE id = ?1", id, at);
    return id;
  }
  int64_t person(std::string_view name, int64_t at) { return created("people", add_person(name), at); }
  int64_t project(std::string_view name, int64_t at) { return created("projects", add_project(name), at); }
  int64_t commitment(std::string_view description, int64_t at, std::optional<int64_t> counterparty = std::nullopt,
                     std::optional<int64_t> project_id = std::nullopt) {
    const int64_t id = created("commitments", add_commitment(description), at);
    run(db_, "UPDATE commitments SET counterparty_id = ?2, project_id = ?3 WHERE id = ?1", id, counterparty,
        project_id);
    return id;
  }
  int64_t open_loop(std::string_view description, int64_t at, std::optional<int64_t> counterparty = std::nullopt) {
    return created("open_loops", add_open_loop(description, "open", counterparty), at);
  }

  DeleteSinceResult forget(int64_t cutoff = kCutoff) {
    auto result = delete_since_checked(
        db_, cutoff, kNow, [&] { ++before_commit_; }, [&] { ++after_commit_; });
    EXPECT_TRUE(result) << result.error().to_string();
    return result.value_or(DeleteSinceResult{});
  }

  Texts ids(std::string_view sql) { return column_texts(db_, sql); }

  int before_commit_ = 0;
  int after_commit_ = 0;

 private:
  static std::string fmt_hash(int n) {
    std::string hex = std::to_string(n);
    return std::string(16 - hex.size(), '0') + hex;
  }
  int hashes_ = 0;
};

// The time-only rows of the other areas: each insert takes its time as ?1
// (and makes its key from it); rows up to `kept` stay, later ones go.
struct TimedTable {
  std::string_view name;
  std::string insert;
  std::string_view times;
  int64_t kept;  // the latest time that stays
};

std::vector<TimedTable> timed_tables(int64_t mail_event) {
  const int64_t before = kCutoff - 1;
  return {
      {"dictation_stats", "INSERT INTO dictation_stats (ended_at_ms, words, speech_ms) VALUES (?1, 1, 1)",
       "SELECT ended_at_ms FROM dictation_stats", before},
      {"dashboard_edit_counts",
       "INSERT INTO dashboard_edit_counts (local_date, kind, count, latest_activity_ms) "
       "VALUES ('d' || ?1, 'inline_edit', 1, ?1)",
       "SELECT latest_activity_ms FROM dashboard_edit_counts", before},
      {"mail_messages",
       "INSERT INTO mail_messages (message_id, thread_key, event_id, from_addr, from_domain, internal_date_ms) "
       "VALUES ('m' || ?1, 't', " +
           text(mail_event) + ", 'a@example.org', 'example.org', ?1)",
       "SELECT internal_date_ms FROM mail_messages", before},
      {"mail_triage",
       "INSERT INTO mail_triage (thread_key, latest_event_id, label_key, bucket, attention, confidence, stage, "
       "classified_at_ms, updated_at_ms) VALUES ('t' || ?1, " +
           text(mail_event) + ", 'people', 'other', 'fyi', 0.5, 'local', ?1, ?1)",
       "SELECT classified_at_ms FROM mail_triage", before},
      {"mail_triage_feedback",
       "INSERT INTO mail_triage_feedback (ts_ms, thread_key, from_label_key, to_label_key, from_bucket, to_bucket, "
       "origin) VALUES (?1, 't', 'people', 'team', 'other', 'important', 'ui')",
       "SELECT ts_ms FROM mail_triage_feedback", before},
      {"mail_triage_batch_items",
       "INSERT INTO mail_triage_batch_items (batch_id, custom_id, thread_key, submitted_at_ms) "
       "VALUES ('b', 'c' || ?1, 't', ?1)",
       "SELECT submitted_at_ms FROM mail_triage_batch_items", before},
      {"mail_write_log",
       "INSERT INTO mail_write_log (ts_ms, thread_key, action_kind, approval, status) "
       "VALUES (?1, 't', 'archive_thread', 'l2', 'ok')",
       "SELECT ts_ms FROM mail_write_log", before},
      {"traceability_log",
       "INSERT INTO traceability_log (ts, route, purpose, destination, chunk_bytes, chunk_xxh64) "
       "VALUES (?1, 'web', 'read', 'example.org', 1, '0000000000000000')",
       "SELECT ts FROM traceability_log", before},
      {"shared_service_rtt", "INSERT INTO shared_service_rtt (ts, route, rtt_ms, status) VALUES (?1, 'web', 1, 200)",
       "SELECT ts FROM shared_service_rtt", before},
      {"local_writes",
       "INSERT INTO local_writes (source, source_id, format, folder, name, origin, status, created_at, updated_at) "
       "VALUES ('meeting_recap', 1, 'md', '/tmp', 'n', 'ui', 'written', ?1, ?1)",
       "SELECT created_at FROM local_writes", before},
      {"memory_imports",
       "INSERT INTO memory_imports (origin, provenance, format, via, package_bytes, package_xxh64, item_count, "
       "created_at) VALUES ('other', 'imported:other', 'ombrix-memory-import/v1', 'ui', 1, 'x', 1, ?1)",
       "SELECT created_at FROM memory_imports", before},
      {"memory_import_items",
       "INSERT INTO memory_import_items (import_id, package_item, section, name, status, confidence, "
       "requested_confidence, match_key, created_at) SELECT id, 'i', 'goal', 'n', 'active', 0.5, 'low', 'k', "
       "created_at FROM memory_imports WHERE created_at = ?1",
       "SELECT created_at FROM memory_import_items", before},
      {"user_memory_notes",
       "INSERT INTO user_memory_notes (text, revision, created_at, updated_at) VALUES ('note', 1, 0, ?1)",
       "SELECT updated_at FROM user_memory_notes", before},
      {"user_memory_note_versions",
       "INSERT INTO user_memory_note_versions (note_id, revision, text, forgotten, changed_at) "
       "SELECT id, 1, 'note', 0, updated_at FROM user_memory_notes WHERE updated_at = ?1",
       "SELECT changed_at FROM user_memory_note_versions", before},
      {"clarify_questions",
       "INSERT INTO clarify_questions (run_kind, run_id, question, free_text, status, created_at, deadline_at) "
       "VALUES ('skill_run', ?1, 'q', 1, 'expired', ?1, ?1 + 1)",
       "SELECT created_at FROM clarify_questions", before},
      {"chat_messages",
       "INSERT INTO chat_messages (thread_id, pos, role, text, ts) VALUES (1, (SELECT count(*) FROM chat_messages), "
       "'me', 'hi', ?1)",
       "SELECT ts FROM chat_messages WHERE thread_id = 1", before},
      {"feedback_events", "INSERT INTO feedback_events (ts_ms, kind, scope) VALUES (?1, 'reject', 'global')",
       "SELECT ts_ms FROM feedback_events", before},
      {"writing_voice_examples",
       "INSERT INTO writing_voice_examples (app, text, ts_ms) VALUES ('a', 'an example of my voice ' || ?1, ?1)",
       "SELECT ts_ms FROM writing_voice_examples", before},
      {"rewrite_outcomes",
       "INSERT INTO rewrite_outcomes (app, input_digest, input_len, output_text, created_at) "
       "VALUES ('a', 'd', 1, 'o', ?1)",
       "SELECT created_at FROM rewrite_outcomes", before},
      {"dictionary_autoadd_corrections",
       "INSERT INTO dictionary_autoadd_corrections (original, corrected, last_observation_id, created_at_ms) "
       "VALUES ('teh', 'the' || ?1, 1, ?1)",
       "SELECT created_at_ms FROM dictionary_autoadd_corrections", before},
      {"writing_voice_outputs", "INSERT INTO writing_voice_outputs (app, digest, ts_ms) VALUES ('a', 'd' || ?1, ?1)",
       "SELECT ts_ms FROM writing_voice_outputs", before},
      {"briefs", "INSERT INTO briefs (date, payload, generated, built_at) VALUES ('b' || ?1, '{}', 1, ?1)",
       "SELECT built_at FROM briefs", before},
      {"offer_impressions", "INSERT INTO offer_impressions (ts_ms, action_kind, surface) VALUES (?1, 'reply', 'notch')",
       "SELECT ts_ms FROM offer_impressions", before},
      {"dictionary_autoadd_suppression",
       "INSERT INTO dictionary_autoadd_suppression (pair_digest, created_at_ms, reason) "
       "VALUES (randomblob(32), ?1, 'undo')",
       "SELECT created_at_ms FROM dictionary_autoadd_suppression", before},
      // Work that ends after the cutoff covered some of what goes.
      {"wrap_generation",
       "INSERT INTO wrap_generation (date, input_from_ts, input_to_ts, output_language, sources_json, state, "
       "request_id, created_at, updated_at) VALUES ('w' || ?1, 0, ?1, 'en', '[]', 'complete', 'r' || ?1, 0, 0)",
       "SELECT input_to_ts FROM wrap_generation", kCutoff},
      {"brief_generation",
       "INSERT INTO brief_generation (date, input_from_ts, input_to_ts, output_language, sources_json, state, "
       "request_id, created_at, updated_at) VALUES ('g' || ?1, 0, ?1, 'en', '[]', 'complete', 'r' || ?1, 0, 0)",
       "SELECT input_to_ts FROM brief_generation", kCutoff},
      {"timeline_day_summaries",
       "INSERT INTO timeline_day_summaries (period_start_ms, period_end_ms, input_digest, bullets_json, "
       "follow_ups_json, generated_at_ms) VALUES (?1 - 10, ?1, 'd', '[]', '[]', 0)",
       "SELECT period_end_ms FROM timeline_day_summaries", kCutoff},
      {"timeline_chat_lines",
       "INSERT INTO timeline_chat_lines (thread_id, period_start_ms, period_end_ms, line) VALUES (2, ?1 - 10, ?1, 'l')",
       "SELECT period_end_ms FROM timeline_chat_lines", kCutoff},
      // A claimed review of the day before the cutoff covered some of it too.
      {"timeline_review_claims",
       "INSERT INTO timeline_review_claims (purpose, period_start_ms, owner_digest, input_digest, state) "
       "VALUES ('day_summary', ?1, printf('%064d', 0), printf('%064d', ?1 % 1000), 'complete')",
       "SELECT period_start_ms FROM timeline_review_claims", kCutoff - kDay - 1},
  };
}

// Every row of every table as text (the full-text and vector tables by
// rowid, their shadow tables left out), to compare two moments of the memory.
using Snapshot = std::map<std::string, std::multiset<std::string>>;

Snapshot snapshot(sqlite::Connection& db) {
  Snapshot out;
  const Texts tables = column_texts(db,
                                    "SELECT name FROM pragma_table_list WHERE schema = 'main' "
                                    "AND type IN ('table', 'virtual') AND name NOT LIKE 'sqlite_%'");
  for (const std::string& table : tables) {
    const bool is_virtual =
        scalar_text(db, "SELECT type FROM pragma_table_list WHERE schema = 'main' AND name = ?1", table) == "virtual";
    std::string row = "rowid";
    if (!is_virtual) {
      row.clear();
      for (const std::string& column :
           column_texts(db, "SELECT name FROM pragma_table_info('" + table + "') ORDER BY cid")) {
        row += (row.empty() ? "" : " || '|' || ") + std::string("quote(\"") + column + "\")";
      }
    }
    const Texts rows = column_texts(db, "SELECT " + row + " FROM \"" + table + "\"");
    out[table] = std::multiset<std::string>(rows.begin(), rows.end());
  }
  return out;
}

// Per table that differs, the rows of `then` that are gone and the rows of
// `now` that are new (a changed row is one of each), each by its first column.
struct Change {
  Texts gone;
  Texts added;

  friend bool operator==(const Change&, const Change&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Change& change) {
    return out << "gone " << ::testing::PrintToString(change.gone) << ", new "
               << ::testing::PrintToString(change.added);
  }
};

std::map<std::string, Change> differences(const Snapshot& then, const Snapshot& now) {
  const auto keys = [](const std::vector<std::string>& rows) {
    Texts out;
    for (const std::string& row : rows) out.push_back(row.substr(0, row.find('|')));
    return out;
  };
  std::map<std::string, Change> out;
  for (const auto& [table, rows] : then) {
    const std::multiset<std::string>& later = now.at(table);
    std::vector<std::string> gone, added;
    std::set_difference(rows.begin(), rows.end(), later.begin(), later.end(), std::back_inserter(gone));
    std::set_difference(later.begin(), later.end(), rows.begin(), rows.end(), std::back_inserter(added));
    if (!gone.empty() || !added.empty()) out[table] = {keys(gone), keys(added)};
  }
  return out;
}

// The memory as it stood at the cutoff, then everything written since, on
// every table the deletion lists: afterwards the memory is as it stood, but
// for what the deletion takes along by design, named below.
TEST_F(DeleteSince, LeavesTheMemoryAsItStoodAtTheCutoffButForWhatItTakesAlong) {
  // --- As it stood at the cutoff.
  const int64_t old_event = event(kCutoff - kDay, "alpha paragraph 東京会議", "chat:general");
  const std::vector<TimedTable> tables = timed_tables(old_event);
  run(db_, "INSERT INTO chat_threads (id, created_at_ms, updated_at_ms) VALUES (1, 0, 0), (2, 0, 0)");
  run(db_, "INSERT INTO chat_messages (thread_id, pos, role, text, ts) VALUES (2, 0, 'me', 'old', ?1)", kCutoff - kDay);
  for (const TimedTable& table : tables) {
    for (int64_t ts : {table.kept - 1, table.kept}) run(db_, table.insert, ts);
  }
  run(db_,
      "INSERT INTO connector_sync_cursors (service, watermark_ms, page_token, updated_at_ms) "
      "VALUES ('quiet', ?1, 'p1', 0), ('busy', ?1, 'p2', 0)",
      kCutoff - 1);
  run(db_, "INSERT INTO event_vec (rowid, embedding) VALUES (?1, zeroblob(1536))", old_event);
  run(db_, "INSERT INTO screen_frames (created_at_ms, event_id, width, height, bytes) VALUES (?1, ?2, 1, 1, X'00')",
      kCutoff - 1, old_event);
  run(db_,
      "INSERT INTO dashboard_activity_credits (event_id, local_date, captured_ms, latest_activity_ms) "
      "VALUES (?1, '2027-01-14', 10, ?2)",
      old_event, kCutoff - 1);
  const int64_t thread = scalar_int(db_, "SELECT id FROM threads WHERE thread_key = 'capture:chat:general'");
  run(db_, "UPDATE threads SET summary = 'alpha plans' WHERE id = ?1", thread);
  const int64_t thread_document = document("thread_summary", "threads", text(thread), "alpha plans", old_event);
  // A meeting still going on, one finished, and one whose note changes later.
  const int64_t live = session("meeting", kCutoff - 10 * kHour, std::nullopt);
  const int64_t live_index = session_event(live, kCutoff - 10 * kHour, "meeting", "transcript of the live meeting");
  session_event(live, kCutoff - 5, "capture", "slides seen in the live meeting");
  segment(live, kCutoff - 5);
  const int64_t finished = session("call", kCutoff - 5 * kHour, kCutoff - kHour);
  session_event(finished, kCutoff - 5 * kHour, "meeting", "transcript of the call");
  segment(finished, kCutoff - 2 * kHour);
  note(finished, kCutoff - kHour);
  const int64_t noted = session("meeting", kCutoff - 9 * kHour, kCutoff - 8 * kHour);
  const int64_t noted_note = note(noted, kCutoff - 8 * kHour);
  // The world model: what stands on old evidence, what will stand only on new.
  const int64_t seen = person("Seen before", kCutoff - kDay);
  link("people", seen, old_event);
  const int64_t fading = person("Seen only since", kCutoff - kDay);
  const int64_t kept_by_user = person("Pinned", kCutoff - kDay);
  pin("people", kept_by_user);
  const int64_t promise = commitment("promise to the fading person", kCutoff - kDay, fading);
  link("commitments", promise, old_event);
  // Summaries, feedback and what learns from it.
  const int64_t hour_summary = [&] {
    run(db_,
        "INSERT INTO period_summaries (level, period_start_ms, period_end_ms, title, content, generation_mode, "
        "generated, content_digest, generated_at_ms, created_at_ms, updated_at_ms) "
        "VALUES ('hour', ?1, ?2, 't', 'c', 'extractive', 0, 'd', 1, 1, 1)",
        kCutoff - kHour, kCutoff);
    return db_.last_insert_rowid();
  }();
  run(db_, "INSERT INTO period_summary_event_provenance (summary_id, event_id) VALUES (?1, ?2)", hour_summary,
      old_event);
  run(db_,
      "INSERT INTO lessons (id, kind, scope, instruction, confidence, created_at, updated_at, last_evidence_at) "
      "VALUES (1, 'style', 'global', 'be brief', 0.5, 1, 1, 1)");
  run(db_, "INSERT INTO lesson_provenance (lesson_id, feedback_event_id) SELECT 1, min(id) FROM feedback_events");
  run(db_, "UPDATE lesson_distill_meta SET last_processed_feedback_id = (SELECT max(id) FROM feedback_events)");
  run(db_,
      "INSERT INTO work_patterns (kind, key, scope, count_7d, count_30d, trend, confidence, created_at, "
      "updated_at, last_seen_at) VALUES ('activity', 'k', 'global', 4, 9, 0.5, 0.5, 1, 1, 1)");
  run(db_, "INSERT OR REPLACE INTO dictionary_autoadd_settings (id, generation) VALUES (1, 4)");
  run(db_, "INSERT OR REPLACE INTO writing_voice_settings (id, revision) VALUES (1, 9)");
  const int64_t live_arrival =
      scalar_int(db_, "SELECT arrival_seq FROM dream_event_arrivals WHERE event_id = ?1", live_index);
  const Snapshot at_cutoff = snapshot(db_);

  // --- Everything since.
  for (const TimedTable& table : tables) {
    for (int64_t ts : {table.kept + 1, kCutoff + kDay}) run(db_, table.insert, ts);
  }
  run(db_, "INSERT INTO chat_threads (id, created_at_ms, updated_at_ms) VALUES (3, ?1, ?1)", kCutoff);
  run(db_,
      "INSERT INTO chat_messages (thread_id, pos, role, text, ts) VALUES (2, 1, 'me', 'later', ?1), "
      "(3, 0, 'me', 'new', ?1)",
      kCutoff + 1);
  run(db_, "UPDATE connector_sync_cursors SET watermark_ms = ?1, page_token = 'p3' WHERE service = 'busy'",
      kCutoff + kHour);
  const int64_t new_event = event(kCutoff, "omega paragraph 大阪会議", "chat:general");
  const int64_t lone_event = event(kCutoff + kHour, "zeta lone words", "chat:later");
  for (int64_t id : {new_event, lone_event}) {
    run(db_, "INSERT INTO event_vec (rowid, embedding) VALUES (?1, zeroblob(1536))", id);
    run(db_, "INSERT INTO cold_embeddings (event_id, partition, scale, dim, codes) VALUES (?1, 0, 1.0, 384, X'00')",
        id);
  }
  // A frame of the new event, and one taken since that shows old text.
  for (auto [created, shows] : {std::pair{kCutoff, new_event}, std::pair{kCutoff + 5, old_event}}) {
    run(db_, "INSERT INTO screen_frames (created_at_ms, event_id, width, height, bytes) VALUES (?1, ?2, 1, 1, X'00')",
        created, shows);
  }
  run(db_,
      "INSERT INTO dashboard_activity_credits (event_id, local_date, captured_ms, latest_activity_ms) "
      "VALUES (?1, '2027-01-15', 10, ?3), (?2, '2027-01-15', 10, ?3)",
      old_event, new_event, kCutoff);
  run(db_,
      "INSERT INTO mail_triage (thread_key, latest_event_id, label_key, bucket, attention, confidence, stage, "
      "classified_at_ms, updated_at_ms) VALUES ('new', ?1, 'people', 'other', 'fyi', 0.5, 'local', 1, 1)",
      new_event);
  segment(live, kCutoff);
  const int64_t live_note = note(live, kCutoff + 1);
  document("meeting_note", "session_notes", text(live_note), "notes since");
  run(db_, "UPDATE session_notes SET updated_at = ?2 WHERE id = ?1", noted_note, kCutoff + kHour);
  const int64_t started_since = session("meeting", kCutoff + kHour, kCutoff + 2 * kHour);
  session_event(started_since, kCutoff + kHour, "meeting", "transcript of the meeting since");
  segment(started_since, kCutoff + kHour);
  run(db_,
      "INSERT INTO meeting_recaps (session_id, summary, decisions, next_actions, model, created_at) "
      "VALUES (?1, 'recap', '[]', '[]', 'm', ?2)",
      started_since, kCutoff + 2 * kHour);
  run(db_,
      "INSERT INTO session_speakers (session_id, speaker_key, display_name, source, created_at, updated_at) "
      "VALUES (?1, 'other', 'Ana', 'user', ?2, ?2)",
      started_since, kCutoff + kHour);
  link("people", seen, new_event);
  link("people", fading, new_event);
  link("people", kept_by_user, new_event);
  document("person", "people", text(fading), "Seen only since", new_event);
  const int64_t newcomer = person("Met since", kCutoff + 1);
  link("people", newcomer, new_event);
  const int64_t new_promise = commitment("a promise made since", kCutoff + 2, newcomer);
  link("commitments", new_promise, new_event);
  const int64_t day_summary = [&] {
    run(db_,
        "INSERT INTO period_summaries (level, period_start_ms, period_end_ms, title, content, generation_mode, "
        "generated, content_digest, generated_at_ms, created_at_ms, updated_at_ms) "
        "VALUES ('day', ?1, ?2, 't', 'c', 'extractive', 0, 'd', 1, 1, 1)",
        kCutoff, kCutoff + kDay);
    return db_.last_insert_rowid();
  }();
  run(db_, "INSERT INTO period_summary_event_provenance (summary_id, event_id) VALUES (?1, ?2), (?1, ?3)",
      day_summary, old_event, new_event);
  run(db_, "INSERT INTO period_summary_child_provenance (summary_id, child_summary_id) VALUES (?1, ?2)", day_summary,
      hour_summary);
  document("period_summary", "period_summaries", text(day_summary), "day summary");
  run(db_,
      "INSERT INTO lessons (id, kind, scope, instruction, confidence, created_at, updated_at, last_evidence_at) "
      "VALUES (2, 'style', 'global', 'be warmer', 0.5, ?1, ?1, ?1)",
      kCutoff + 1);
  run(db_, "INSERT INTO lesson_provenance (lesson_id, feedback_event_id) SELECT 2, max(id) FROM feedback_events");
  run(db_, "UPDATE lesson_distill_meta SET last_processed_feedback_id = (SELECT max(id) FROM feedback_events)");
  run(db_, "UPDATE work_patterns SET count_7d = 5, count_30d = 10");

  const DeleteSinceResult result = forget();
  const Snapshot after = snapshot(db_);

  for (const TimedTable& table : tables) {
    SCOPED_TRACE(table.name);
    EXPECT_EQ(ids(std::string(table.times) + " ORDER BY 1"), (Texts{text(table.kept - 1), text(table.kept)}));
  }
  // Journals and revision markers the triggers keep for their readers move
  // with any change; they hold no content.
  std::map<std::string, Change> changed = differences(at_cutoff, after);
  for (std::string_view journal : {"memory_markers", "meeting_transcript_revisions", "search_document_invalidations"}) {
    changed.erase(std::string(journal));
  }
  const Texts none;
  const std::map<std::string, Change> expected = {
      // The live meeting's index, rewritten as it went on past the cutoff, and what hangs on it.
      {"event_log", {{text(live_index)}, none}},
      {"event_fts", {{text(live_index)}, none}},
      {"dream_event_arrivals", {{text(live_arrival)}, none}},
      // A meeting whose note changed since goes whole.
      {"sessions", {{text(noted)}, none}},
      {"session_notes", {{text(noted_note)}, none}},
      // A person left standing only on forgotten evidence, and what named them.
      {"people", {{text(fading)}, none}},
      {"commitments", {{text(promise)}, {text(promise)}}},
      // Described again from what stays, as the chat went on past the
      // cutoff: its summary, and the document built from it, go.
      {"threads", {{text(thread)}, {text(thread)}}},
      {"search_documents", {{text(thread_document)}, none}},
      {"search_documents_fts", {{text(thread_document)}, none}},
      {"search_document_provenance", {{text(thread_document)}, none}},
      // Counted again; revised; fetched again.
      {"period_summary_shard_runs", {none, {"1"}}},
      {"work_patterns", {{"1"}, {"1"}}},
      {"dictionary_autoadd_settings", {{"1"}, {"1"}}},
      {"writing_voice_settings", {{"1"}, {"1"}}},
      {"connector_sync_cursors", {{"'busy'"}, {"'busy'"}}},
  };
  EXPECT_EQ(changed, expected);
  EXPECT_EQ(scalar_text(db_, "SELECT coalesce(counterparty_id, 'null') FROM commitments WHERE id = ?1", promise),
            "null");
  EXPECT_EQ(ids("SELECT printf('%d|%s', watermark_ms, coalesce(page_token, 'null')) FROM connector_sync_cursors "
                "WHERE service = 'busy'"),
            Texts{text(kCutoff) + "|null"})
      << "a connector fetches again from the cutoff";
  EXPECT_EQ(result.earlier_meeting_event_ids, std::vector<int64_t>{live_index});
  EXPECT_EQ(to_json(result.report).dump(),
            R"({"events":4,"people":2,"projects":0,"commitments":1,"open_loops":0,"threads":1,"sessions":2,)"
            R"("session_notes":2,"transcript_segments":2,"meeting_recaps":1,"screen_frames":2,"traceability":2,)"
            R"("chat_threads":1,"chat_messages":4,"briefs":2,"feedback_events":2,"lessons":1,)"
            R"("search_documents":4,"search_document_provenance":2,"search_document_invalidations":0,)"
            R"("period_summaries":1,"period_summary_event_provenance":2,"period_summary_child_provenance":1,)"
            R"("period_summary_shard_runs":0})");
}

TEST_F(DeleteSince, EventsGoWithEverythingThatHoldsTheirContent) {
  const int64_t kept = event(kCutoff - 1, "alpha paragraph 東京会議", "chat:general");
  const int64_t gone = event(kCutoff, "omega paragraph 大阪会議", "chat:general");
  const int64_t gone_alone = event(kCutoff + kHour, "zeta lone words", "chat:later");
  for (int64_t id : {kept, gone, gone_alone}) {
    run(db_, "INSERT INTO event_vec (rowid, embedding) VALUES (?1, zeroblob(1536))", id);
    run(db_, "INSERT INTO cold_embeddings (event_id, partition, scale, dim, codes) VALUES (?1, 0, 1.0, 384, X'00')",
        id);
  }
  // A frame of the kept event, one of the forgotten one, and one taken since of old text.
  for (auto [created, shows] : {std::pair{kCutoff - 1, kept}, std::pair{kCutoff, gone}, std::pair{kCutoff + 5, kept}}) {
    run(db_, "INSERT INTO screen_frames (created_at_ms, event_id, width, height, bytes) VALUES (?1, ?2, 1, 1, X'00')",
        created, shows);
  }
  run(db_,
      "INSERT INTO dashboard_activity_credits (event_id, local_date, captured_ms, latest_activity_ms) "
      "VALUES (?1, '2027-01-14', 10, ?2), (?1, '2027-01-15', 10, ?3), (?4, '2027-01-15', 10, ?3)",
      kept, kCutoff - 1, kCutoff, gone);
  run(db_,
      "INSERT INTO mail_triage (thread_key, latest_event_id, label_key, bucket, attention, confidence, stage, "
      "classified_at_ms, updated_at_ms) VALUES ('old', ?1, 'people', 'other', 'fyi', 0.5, 'local', 1, 1), "
      "('new', ?2, 'people', 'other', 'fyi', 0.5, 'local', 1, 1)",
      kept, gone);
  // Documents: one of a source the deletion leaves alone, one of a thread
  // whose summary spoke of the forgotten event, one citing that event too.
  const int64_t before_only = person("Seen only before", kCutoff - kDay);
  link("people", before_only, kept);
  const int64_t old_document = document("person", "people", text(before_only), "alpha summary", kept);
  const int64_t thread = scalar_int(db_, "SELECT id FROM threads WHERE thread_key = 'capture:chat:general'");
  run(db_, "UPDATE threads SET summary = 'omega plans' WHERE id = ?1", thread);
  document("thread_summary", "threads", text(thread), "omega plans", kept);
  const int64_t known = person("Known before", kCutoff - kDay);
  link("people", known, kept);
  link("people", known, gone);
  const int64_t mixed_document = document("person", "people", text(known), "omega summary", gone);
  run(db_, "INSERT INTO search_document_provenance (document_id, evidence_kind, event_id) VALUES (?1, 'event', ?2)",
      mixed_document, kept);
  const int64_t threads_before = scalar_int(db_, "SELECT count(*) FROM threads");

  const DeleteSinceResult result = forget();

  EXPECT_EQ(ids("SELECT id FROM event_log"), Texts{text(kept)});
  EXPECT_EQ(ids("SELECT rowid FROM event_fts WHERE event_fts MATCH 'paragraph'"), Texts{text(kept)});
  EXPECT_EQ(ids("SELECT rowid FROM event_grams_fts"), Texts{text(kept)});
  EXPECT_EQ(ids("SELECT rowid FROM event_grams_fts WHERE event_grams_fts MATCH '\"大阪\"'"), Texts{});
  EXPECT_EQ(ids("SELECT rowid FROM event_vec"), Texts{text(kept)});
  EXPECT_EQ(ids("SELECT event_id FROM cold_embeddings"), Texts{text(kept)});
  EXPECT_EQ(ids("SELECT created_at_ms FROM screen_frames"), Texts{text(kCutoff - 1)});
  EXPECT_EQ(ids("SELECT local_date FROM dashboard_activity_credits"), Texts{"2027-01-14"});
  EXPECT_EQ(ids("SELECT thread_key FROM mail_triage"), Texts{"old"});
  // The untouched source keeps its document; the thread's went with its
  // summary; the person's waits, journaled, until the person is reviewed.
  EXPECT_EQ(ids("SELECT id FROM search_documents"), Texts{text(old_document)});
  EXPECT_EQ(ids("SELECT rowid FROM search_documents_fts WHERE search_documents_fts MATCH 'omega'"), Texts{});
  EXPECT_EQ(ids("SELECT source_table || ':' || source_id FROM search_document_invalidations "
                "WHERE invalidation_kind = 'evidence_deleted'"),
            Texts{"people:" + text(known)});
  EXPECT_EQ(ids("SELECT id FROM people ORDER BY id"), (Texts{text(before_only), text(known)}));
  // The thread that kept an event is described again from it alone; the other is gone.
  EXPECT_EQ(
      ids("SELECT printf('%s|%d|%d|%d|%s|%d', thread_key, first_activity_at, last_activity_at, event_count, "
          "coalesce(summary, 'null'), updated_at) FROM threads WHERE thread_key LIKE 'capture:chat:%'"),
      (Texts{"capture:chat:general|" + text(kCutoff - 1) + "|" + text(kCutoff - 1) + "|1|null|" + text(kNowSeconds)}));
  EXPECT_EQ(result.report.events, 2u);
  EXPECT_EQ(result.report.threads, 1u);
  EXPECT_EQ(result.report.screen_frames, 2u);
  EXPECT_EQ(result.report.search_documents, 2u);
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM threads"), threads_before - 1);
  EXPECT_TRUE(result.earlier_meeting_event_ids.empty());
}

TEST_F(DeleteSince, MeetingsGoOnOrGoWholeByWhatHappenedSinceTheCutoff) {
  // Still going on since before the cutoff: kept, losing what was said and noted since.
  const int64_t live = session("meeting", kCutoff - 10 * kHour, std::nullopt);
  const int64_t live_index = session_event(live, kCutoff - 10 * kHour, "meeting", "transcript of the live meeting");
  const int64_t live_capture = session_event(live, kCutoff - 5, "capture", "slides seen in the live meeting");
  const int64_t live_said = segment(live, kCutoff - 5);
  segment(live, kCutoff);
  const int64_t live_note = note(live, kCutoff + 1);
  const int64_t live_note_document = document("meeting_note", "session_notes", text(live_note), "notes");
  // Finished before the cutoff with nothing since: untouched.
  const int64_t finished = session("call", kCutoff - 5 * kHour, kCutoff - kHour);
  const int64_t finished_index = session_event(finished, kCutoff - 5 * kHour, "meeting", "transcript of the call");
  segment(finished, kCutoff - 2 * kHour);
  note(finished, kCutoff - kHour);
  // Started before, ended after: deleted whole, its earlier words included.
  const int64_t spanning = session("meeting", kCutoff - 2 * kHour, kCutoff + kHour);
  const int64_t spanning_index = session_event(spanning, kCutoff - 2 * kHour, "meeting", "transcript of the span");
  const int64_t spanning_capture = session_event(spanning, kCutoff - kHour, "capture", "a page seen meanwhile");
  segment(spanning, kCutoff - kHour);
  segment(spanning, kCutoff + 1);
  note(spanning, kCutoff - kHour);
  run(db_,
      "INSERT INTO meeting_recaps (session_id, summary, decisions, next_actions, model, created_at) "
      "VALUES (?1, 'recap', '[]', '[]', 'm', 1)",
      spanning);
  run(db_,
      "INSERT INTO session_speakers (session_id, speaker_key, display_name, source, created_at, updated_at) "
      "VALUES (?1, 'other', 'Ana', 'user', 1, 1)",
      spanning);
  document("session_summary", "sessions", text(spanning), "what the span was about");
  // Ended before the cutoff but its note changed since: deleted whole as well.
  const int64_t noted = session("meeting", kCutoff - 9 * kHour, kCutoff - 8 * kHour);
  note(noted, kCutoff + kHour);
  // An unfinished session of another kind is no meeting going on.
  const int64_t focus = session("focus", kCutoff - kHour, std::nullopt);

  const DeleteSinceResult result = forget();

  EXPECT_EQ(ids("SELECT id FROM sessions ORDER BY id"), (Texts{text(live), text(finished)}));
  EXPECT_EQ(ids("SELECT id FROM event_log ORDER BY id"),
            (Texts{text(live_capture), text(finished_index), text(spanning_capture)}));
  EXPECT_EQ(ids("SELECT coalesce(session_id, 'null') FROM event_log ORDER BY id"),
            (Texts{text(live), text(finished), "null"}));
  EXPECT_EQ(ids("SELECT id FROM transcript_segments WHERE session_id <> " + text(finished)), Texts{text(live_said)});
  EXPECT_EQ(ids("SELECT session_id FROM session_notes"), Texts{text(finished)});
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM meeting_recaps") + scalar_int(db_,
                                                                                "SELECT count(*) FROM "
                                                                                "session_speakers"),
            0);
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM search_documents"), 0) << live_note_document;
  EXPECT_EQ(result.earlier_meeting_event_ids, (std::vector<int64_t>{live_index, spanning_index}));
  EXPECT_EQ(result.report.sessions, 3u) << "spanning, noted and focus " << focus;
  EXPECT_EQ(result.report.session_notes, 3u);
  EXPECT_EQ(result.report.transcript_segments, 3u);
  EXPECT_EQ(result.report.meeting_recaps, 1u);
  EXPECT_EQ(result.report.events, 2u);
}

TEST_F(DeleteSince, WorldModelRowsLeftWithoutEvidenceAreSweptUnlessTheUserKeptThem) {
  const int64_t old_event = event(kCutoff - kDay, "old evidence");
  const int64_t new_event = event(kCutoff + kHour, "new evidence");
  struct Row {
    std::string name;
    std::string table;
    int64_t id;
    bool stays;
  };
  std::vector<Row> rows;
  const auto add = [&](std::string name, std::string table, int64_t id, std::vector<int64_t> evidence, bool pinned,
                       bool stays) {
    for (int64_t e : evidence) link(table, id, e);
    if (pinned) pin(table, id);
    rows.push_back({std::move(name), std::move(table), id, stays});
  };
  const int64_t swept_person = person("Only since", kCutoff - kDay);
  add("a person standing only on forgotten evidence", "people", swept_person, {new_event}, false, false);
  add("a person with evidence left", "people", person("Still seen", kCutoff - kDay), {old_event, new_event}, false,
      true);
  add("a pinned person", "people", person("Pinned", kCutoff - kDay), {new_event}, true, true);
  add("a person created since, pinned", "people", person("New", kCutoff + 1), {}, true, false);
  add("a person created before without evidence, never touched", "people", person("Quiet", kCutoff - kDay), {}, false,
      true);
  const int64_t swept_project = project("Gone project", kCutoff - kDay);
  add("a project standing only on forgotten evidence", "projects", swept_project, {new_event}, false, false);
  add("a pinned commitment", "commitments", commitment("pinned promise", kCutoff - kDay), {new_event}, true, true);
  add("an unpinned commitment", "commitments", commitment("fading promise", kCutoff - kDay), {new_event}, false, false);
  add("a commitment created since, pinned", "commitments", commitment("new promise", kCutoff), {}, true, false);
  const int64_t naming = commitment("promise to the swept person", kCutoff - kDay, swept_person, swept_project);
  add("a commitment naming them", "commitments", naming, {old_event}, false, true);
  const int64_t loop = open_loop("reply to the swept person", kCutoff - kDay, swept_person);
  add("an open loop naming them", "open_loops", loop, {old_event}, false, true);
  add("an open loop created since", "open_loops", open_loop("new loop", kCutoff + 2), {new_event}, false, false);
  run(db_, "UPDATE threads SET project_id = ?1", swept_project);
  document("person", "people", text(swept_person), "Only since");

  const DeleteReport report = forget().report;

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM " + row.table + " WHERE id = ?1", row.id), row.stays ? 1 : 0);
  }
  EXPECT_EQ(scalar_text(db_,
                        "SELECT coalesce(counterparty_id, 'null') || '/' || coalesce(project_id, 'null') "
                        "FROM commitments WHERE id = ?1",
                        naming),
            "null/null");
  EXPECT_EQ(scalar_text(db_, "SELECT coalesce(counterparty_id, 'null') FROM open_loops WHERE id = ?1", loop), "null");
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM threads WHERE project_id IS NOT NULL"), 0);
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM search_documents"), 0) << "the swept person's document went too";
  EXPECT_EQ(report.people, 2u);
  EXPECT_EQ(report.projects, 1u);
  EXPECT_EQ(report.commitments, 2u);
  EXPECT_EQ(report.open_loops, 1u);
}

TEST_F(DeleteSince, SummariesCoveringTheSpanAreQueuedAgain) {
  const int64_t old_event = event(kCutoff - kHour, "old");
  const int64_t new_event = event(kCutoff + kHour, "new");
  const auto summary = [&](int64_t start, int64_t end) {
    run(db_,
        "INSERT INTO period_summaries (level, period_start_ms, period_end_ms, title, content, generation_mode, "
        "generated, content_digest, generated_at_ms, created_at_ms, updated_at_ms) "
        "VALUES ('hour', ?1, ?2, 't', 'c', 'extractive', 0, 'd', 1, 1, 1)",
        start, end);
    return db_.last_insert_rowid();
  };
  const int64_t ends_at_cutoff = summary(kCutoff - kHour, kCutoff);
  const int64_t ends_after = summary(kCutoff - kHour + 1, kCutoff + 1);
  const int64_t later = summary(kCutoff + kHour, kCutoff + 2 * kHour);
  run(db_, "INSERT INTO period_summary_event_provenance (summary_id, event_id) VALUES (?1, ?3), (?2, ?3), (?2, ?4)",
      ends_at_cutoff, ends_after, old_event, new_event);
  run(db_, "INSERT INTO period_summary_child_provenance (summary_id, child_summary_id) VALUES (?1, ?2)", later,
      ends_after);
  document("period_summary", "period_summaries", text(ends_after), "hour summary");
  document("period_summary", "period_summaries", text(ends_at_cutoff), "hour summary");
  run(db_,
      "INSERT INTO period_summary_shard_runs (level, period_start_ms, period_end_ms, state, attempts, "
      "failure_class, updated_at_ms) VALUES ('hour', ?1, ?2, 'failed', 3, 'storage', 1)",
      kCutoff + kHour, kCutoff + 2 * kHour);

  const DeleteReport report = forget().report;

  EXPECT_EQ(ids("SELECT id FROM period_summaries"), Texts{text(ends_at_cutoff)});
  EXPECT_EQ(ids("SELECT source_id FROM search_documents"), Texts{text(ends_at_cutoff)});
  EXPECT_EQ(ids("SELECT printf('%d-%d|%s|%d|%s|%d', period_start_ms, period_end_ms, state, attempts, "
                "coalesce(failure_class, 'null'), updated_at_ms) FROM period_summary_shard_runs ORDER BY 1"),
            (Texts{text(kCutoff - kHour + 1) + "-" + text(kCutoff + 1) + "|pending|0|null|" + text(kNowSeconds),
                   text(kCutoff + kHour) + "-" + text(kCutoff + 2 * kHour) + "|pending|3|null|" + text(kNowSeconds)}));
  EXPECT_EQ(report.period_summaries, 2u);
  EXPECT_EQ(report.period_summary_event_provenance, 2u);
  EXPECT_EQ(report.period_summary_child_provenance, 1u);
  EXPECT_EQ(report.period_summary_shard_runs, 0u);
  EXPECT_EQ(report.search_document_invalidations, 0u);
}

TEST_F(DeleteSince, ACutoffAfterEverythingStillResetsCountsAndMovesRevisions) {
  event(kCutoff - kHour, "old");
  run(db_,
      "INSERT INTO work_patterns (kind, key, scope, count_7d, count_30d, trend, confidence, created_at, "
      "updated_at, last_seen_at) VALUES ('activity', 'k', 'global', 4, 9, 0.5, 0.5, 1, 1, 1)");
  run(db_, "INSERT OR REPLACE INTO dictionary_autoadd_settings (id, generation) VALUES (1, 4)");
  run(db_, "INSERT OR REPLACE INTO writing_voice_settings (id, revision) VALUES (1, 9223372036854775807)");
  run(db_, "INSERT INTO feedback_events (id, ts_ms, kind, scope) VALUES (3, 1, 'reject', 'global')");
  run(db_, "INSERT OR REPLACE INTO lesson_distill_meta (id, last_processed_feedback_id) VALUES (1, 8)");
  const int64_t events_before = scalar_int(db_, "SELECT count(*) FROM event_log");

  const DeleteSinceResult result = forget(kCutoff + 100 * kDay);

  EXPECT_EQ(result.report, DeleteReport{});
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM event_log"), events_before);
  EXPECT_EQ(scalar_text(db_, "SELECT printf('%d|%d|%.1f', count_7d, count_30d, trend) FROM work_patterns"), "0|0|0.0");
  EXPECT_EQ(scalar_int(db_, "SELECT generation FROM dictionary_autoadd_settings"), 5);
  EXPECT_EQ(scalar_int(db_, "SELECT revision FROM writing_voice_settings"), std::numeric_limits<int64_t>::max())
      << "a revision at the top stays there rather than wrapping";
  EXPECT_EQ(scalar_int(db_, "SELECT last_processed_feedback_id FROM lesson_distill_meta"), 3);
}

TEST_F(DeleteSince, LessonsLastOnlyWhileFeedbackBehindThemDoes) {
  run(db_,
      "INSERT INTO feedback_events (id, ts_ms, kind, scope) VALUES (1, ?1, 'reject', 'global'), "
      "(2, ?2, 'reject', 'global')",
      kCutoff - 1, kCutoff);
  for (int lesson : {1, 2}) {
    run(db_,
        "INSERT INTO lessons (id, kind, scope, instruction, confidence, created_at, updated_at, "
        "last_evidence_at) VALUES (?1, 'style', 'global', 'be brief', 0.5, 1, 1, 1)",
        static_cast<int64_t>(lesson));
  }
  run(db_, "INSERT INTO lesson_provenance (lesson_id, feedback_event_id) VALUES (1, 1), (1, 2), (2, 2)");
  run(db_, "INSERT OR REPLACE INTO lesson_distill_meta (id, last_processed_feedback_id) VALUES (1, 2)");

  const DeleteReport report = forget().report;

  EXPECT_EQ(ids("SELECT id FROM lessons"), Texts{"1"});
  EXPECT_EQ(ids("SELECT feedback_event_id FROM lesson_provenance"), Texts{"1"});
  EXPECT_EQ(scalar_int(db_, "SELECT last_processed_feedback_id FROM lesson_distill_meta"), 1);
  EXPECT_EQ(report.lessons, 1u);
  EXPECT_EQ(report.feedback_events, 1u);
}

TEST_F(DeleteSince, TheReportReadsAsItsJsonObjectAndTheHooksFrameTheCommit) {
  event(kCutoff, "new");
  bool open_before_commit = false;
  bool open_after_commit = true;
  auto result = delete_since_checked(
      db_, kCutoff, kNow, [&] { open_before_commit = !db_.is_autocommit(); },
      [&] { open_after_commit = !db_.is_autocommit(); });

  ASSERT_TRUE(result) << result.error().to_string();
  EXPECT_TRUE(open_before_commit);
  EXPECT_FALSE(open_after_commit);
  EXPECT_EQ(to_json(result->report).dump(),
            R"({"events":1,"people":0,"projects":0,"commitments":0,"open_loops":0,"threads":0,"sessions":0,)"
            R"("session_notes":0,"transcript_segments":0,"meeting_recaps":0,"screen_frames":0,"traceability":0,)"
            R"("chat_threads":0,"chat_messages":0,"briefs":0,"feedback_events":0,"lessons":0,)"
            R"("search_documents":0,"search_document_provenance":0,"search_document_invalidations":0,)"
            R"("period_summaries":0,"period_summary_event_provenance":0,"period_summary_child_provenance":0,)"
            R"("period_summary_shard_runs":0})");
}

TEST_F(DeleteSince, AFailingStepLeavesNothingOfTheDeletionAndRunsNoHook) {
  const int64_t gone = event(kCutoff, "new");
  run(db_, "INSERT INTO briefs (date, payload, generated, built_at) VALUES ('2027-01-16', '{}', 1, ?1)", kCutoff);
  // Fails one of the last steps, after the events went.
  run(db_,
      "CREATE TEMP TRIGGER refuse_brief_delete BEFORE DELETE ON main.briefs "
      "BEGIN SELECT RAISE(ABORT, 'briefs are kept'); END");
  run(db_, "INSERT INTO dictation_stats (ended_at_ms, words, speech_ms) VALUES (?1, 1, 1)", kCutoff);

  auto failed = delete_since_checked(
      db_, kCutoff, kNow, [&] { ++before_commit_; }, [&] { ++after_commit_; });

  ASSERT_FALSE(failed);
  EXPECT_EQ(before_commit_ + after_commit_, 0);
  EXPECT_TRUE(db_.is_autocommit());
  EXPECT_EQ(ids("SELECT id FROM event_log"), Texts{text(gone)});
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM dictation_stats"), 1);

  auto transaction = sqlite::Transaction::begin(db_);
  ASSERT_TRUE(transaction);
  run(db_, "DROP TRIGGER temp.refuse_brief_delete");
  EXPECT_FALSE(delete_since_checked(
      db_, kCutoff, kNow, [] {}, [] {}))
      << "refused inside an open transaction";
  EXPECT_EQ(ids("SELECT id FROM event_log"), Texts{text(gone)});
}

}  // namespace
}  // namespace ombrix_memory::maintenance
