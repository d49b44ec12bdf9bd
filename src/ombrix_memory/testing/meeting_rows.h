#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"

namespace ombrix_memory::testing {

// A migrated memory with plain-SQL writers for the meeting tables, so tests of
// one meeting module do not depend on the writers of the others.
class MeetingMemoryTest : public MigratedMemoryTest {
 protected:
  // A session of `kind` ('meeting', 'call' or 'focus'); open when `ended_at` is none.
  int64_t add_session(std::string_view kind, int64_t started_at, std::optional<int64_t> ended_at = std::nullopt,
                      std::optional<std::string> title = std::nullopt) {
    run(db_,
        "INSERT INTO sessions (kind, started_at, ended_at, title, app_bundle_id, confidence, provenance, "
        "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 'us.zoom.xos', 0.9, '{}', ?2, ?2)",
        kind, started_at, ended_at, title);
    return db_.last_insert_rowid();
  }

  // A transcript row written directly, with whatever origin and speaker the test needs.
  int64_t add_segment(int64_t session_id, int64_t ts, std::string_view text,
                      std::optional<std::string> speaker = std::nullopt, std::string_view origin = "asr",
                      int64_t excluded = 0) {
    run(db_,
        "INSERT INTO transcript_segments (session_id, ts, speaker, text, origin, confidence, created_at, excluded) "
        "VALUES (?1, ?2, ?3, ?4, ?5, 0.8, ?2, ?6)",
        session_id, ts, speaker, text, origin, excluded);
    return db_.last_insert_rowid();
  }

  void add_note(int64_t session_id, std::string_view body, int64_t updated_at) {
    run(db_, "INSERT INTO session_notes (session_id, body, updated_at) VALUES (?1, ?2, ?3)", session_id, body,
        updated_at);
  }

  int64_t add_recap(int64_t session_id, std::optional<std::string> evidence = std::nullopt) {
    run(db_,
        "INSERT INTO meeting_recaps (session_id, summary, decisions, next_actions, model, created_at, evidence) "
        "VALUES (?1, 'summary', '[]', '[]', 'model', 1, ?2)",
        session_id, evidence);
    return db_.last_insert_rowid();
  }

  // An event written directly, bypassing the event log's write path.
  int64_t add_event(std::optional<int64_t> session_id, std::string_view source, std::string_view kind,
                    std::string_view content, std::string_view hash = "0000000000000000") {
    run(db_,
        "INSERT INTO event_log (ts, source, kind, content, content_hash, last_seen_at, session_id, window_key) "
        "VALUES (1000, ?1, ?2, ?3, ?4, 1000, ?5, '')",
        source, kind, content, hash, session_id);
    return db_.last_insert_rowid();
  }

  // Makes an unfinished dream cycle hold the event as active input, which the
  // event log's guard triggers then refuse to rewrite or delete.
  void pin_event(int64_t event_id) {
    run(db_,
        "INSERT OR IGNORE INTO dream_cycles (cycle_id, input_from_ts, input_to_ts, status, batch_stage, "
        "snapshot_max_arrival_seq, created_at, updated_at) VALUES ('held', 0, 1, 'running', 'pending', 0, 1, 1)");
    run(db_,
        "INSERT INTO dream_cycle_inputs (cycle_id, arrival_seq, event_id, event_ts, source, content) "
        "VALUES ('held', ?1, ?1, 1000, 'meeting', 'snapshot')",
        event_id);
  }
};

}  // namespace ombrix_memory::testing
