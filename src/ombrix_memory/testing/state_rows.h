#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"

namespace ombrix_memory::testing {

// A migrated memory with plain-SQL writers for events and the world-state
// tables, so tests of one state module set up rows without the others.
class StateMemoryTest : public MigratedMemoryTest {
 protected:
  int64_t add_event(std::string_view content, int64_t ts = 1000, std::string_view source = "capture",
                    std::optional<std::string> app_bundle_id = "com.example.chat") {
    run(db_,
        "INSERT INTO event_log (ts, source, kind, app_bundle_id, content, content_hash, last_seen_at, window_key) "
        "VALUES (?1, ?2, 'window', ?3, ?4, '0000000000000000', ?1, '')",
        ts, source, app_bundle_id, content);
    return db_.last_insert_rowid();
  }

  void edit_event(int64_t event_id, std::string_view content) {
    run(db_, "UPDATE event_log SET content = ?2 WHERE id = ?1", event_id, content);
  }

  int64_t add_person(std::string_view name, double confidence = 0.7) {
    run(db_,
        "INSERT INTO people (display_name, confidence, base_confidence, created_at, updated_at, last_evidence_at) "
        "VALUES (?1, ?2, ?2, 100, 100, 100)",
        name, confidence);
    return db_.last_insert_rowid();
  }

  int64_t add_project(std::string_view name, double confidence = 0.7) {
    run(db_,
        "INSERT INTO projects (name, status, confidence, base_confidence, created_at, updated_at, last_evidence_at) "
        "VALUES (?1, 'active', ?2, ?2, 100, 100, 100)",
        name, confidence);
    return db_.last_insert_rowid();
  }

  int64_t add_commitment(std::string_view description, double confidence = 0.7, std::string_view status = "open",
                         int64_t last_evidence_at = 100) {
    run(db_,
        "INSERT INTO commitments (direction, description, status, confidence, base_confidence, created_at, "
        "updated_at, last_evidence_at) VALUES ('mine', ?1, ?2, ?3, ?3, 100, 100, ?4)",
        description, status, confidence, last_evidence_at);
    return db_.last_insert_rowid();
  }

  int64_t add_open_loop(std::string_view description, std::string_view status = "open",
                        std::optional<int64_t> counterparty_id = std::nullopt, int64_t last_evidence_at = 100) {
    run(db_,
        "INSERT INTO open_loops (kind, description, counterparty_id, opened_at, status, confidence, "
        "base_confidence, created_at, updated_at, last_evidence_at) "
        "VALUES ('reply_needed', ?1, ?2, 100, ?3, 0.7, 0.7, 100, 100, ?4)",
        description, counterparty_id, status, last_evidence_at);
    return db_.last_insert_rowid();
  }

  // A provenance link as an earlier writer left it, quote and all.
  int64_t link(std::string_view table, int64_t row_id, int64_t event_id,
               std::optional<std::string> quote = std::nullopt, double weight = 1.0) {
    run(db_,
        "INSERT INTO state_provenance (state_table, state_id, event_id, weight, quote) VALUES (?1, ?2, ?3, ?4, ?5)",
        table, row_id, event_id, weight, quote);
    return db_.last_insert_rowid();
  }

  // The user's edit marks: a pin, and optionally a rewording.
  void pin(std::string_view table, int64_t row_id, bool wording_edited = false) {
    run(db_,
        "UPDATE " + std::string(table) +
            " SET user_pinned = 1, user_edited_at = 500, wording_edited = ?2 WHERE id = ?1",
        row_id, static_cast<int64_t>(wording_edited));
  }
};

}  // namespace ombrix_memory::testing
