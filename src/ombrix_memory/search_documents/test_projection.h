#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_memory/search_documents/rebuild.h"
#include "ombrix_memory/search_documents/source_ref.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/testing/sql.h"

// What the projection holds, as lines that compare across two memories: by
// source rather than by row id, since the order of writes decides the ids.
namespace ombrix_memory::search_documents::testing {

using ombrix_memory::testing::column_texts;
using ombrix_memory::testing::run;

// One line per document: its source, every stored column but the id, and its links.
inline std::vector<std::string> documents(sqlite::Connection& db) {
  return column_texts(
      db,
      "SELECT source_table || '/' || source_id || '|' || document_kind || '|' || title || '|' || body || '|' || "
      "quote(period_start_ms) || '|' || quote(period_end_ms) || '|' || confidence || '|' || generation_kind || '|' || "
      "quote(generation_model) || '|' || quote(generated_at_ms) || '|' || content_digest || '|' || "
      "source_updated_at_ms || '|' || is_dirty || '|' || quote(dirty_at_ms) || '|' || last_projected_at_ms || '|' || "
      "quote(last_failure_class) || '|' || created_at_ms || '|' || updated_at_ms || '|' || "
      "(SELECT COALESCE(group_concat(link, ','), '') FROM (SELECT evidence_kind || ':' || COALESCE(event_id, "
      "session_id, transcript_segment_id, session_note_id, meeting_recap_id, brief_date, feedback_event_id) || ':' || "
      "weight AS link FROM search_document_provenance AS p WHERE p.document_id = d.id ORDER BY link)) "
      "FROM search_documents AS d ORDER BY source_table, source_id");
}

// One line per journal row, by source: "table/id kind required".
inline std::vector<std::string> journal(sqlite::Connection& db) {
  return column_texts(db,
                      "SELECT source_table || '/' || source_id || ' ' || invalidation_kind || ' ' || "
                      "COALESCE(required_owner_updated_after_ms, 'null') FROM search_document_invalidations "
                      "ORDER BY source_table, source_id");
}

// The journaled sources in queue order, as "table/id".
inline std::vector<std::string> queue(sqlite::Connection& db) {
  return column_texts(db, "SELECT source_table || '/' || source_id FROM search_document_invalidations ORDER BY id");
}

// One line per walked table: "table cursor complete".
inline std::vector<std::string> cursors(sqlite::Connection& db) {
  return column_texts(db,
                      "SELECT source_table || ' ' || last_source_rowid || ' ' || is_complete "
                      "FROM search_document_backfill_state ORDER BY source_table");
}

// Makes every write of the source's document fail, as a projection that
// cannot be written would for that one source.
inline void refuse_writes_of(sqlite::Connection& db, const SourceRef& source) {
  const std::string name = "refuse_" + std::string(source.source_table()) + "_" + source.source_id();
  for (std::string_view event : {"INSERT", "UPDATE"}) {
    run(db, "CREATE TEMP TRIGGER " + name + "_" + std::string(event) + " BEFORE " + std::string(event) +
                " ON search_documents WHEN new.source_table = '" + std::string(source.source_table()) +
                "' AND new.source_id = '" + source.source_id() +
                "' BEGIN SELECT RAISE(ABORT, 'projection unavailable'); END");
  }
}

}  // namespace ombrix_memory::search_documents::testing
