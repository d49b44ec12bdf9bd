#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ombrix_memory/search_documents/source_ref.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/testing/sql.h"

// What the search-document projection holds for a source, for tests of the
// writers that keep it current and of the rebuild itself.
namespace ombrix_memory::testing {

// The one value `select` (a query of the source's table text ?1 and id text
// ?2) answers for the source; "none" when it answers no row.
inline std::string about_source(sqlite::Connection& db, const search_documents::SourceRef& source,
                                std::string_view select) {
  return scalar_text(db, "SELECT COALESCE((" + std::string(select) + "), 'none')", source.source_table(),
                     source.source_id());
}

// What search may serve of the source: "title|body" of its document while the
// document is clean and nothing is pending for the source; "withheld" while it
// has a document that is dirty or journaled; "none" without a document.
inline std::string served_document(sqlite::Connection& db, const search_documents::SourceRef& source) {
  return about_source(db, source,
                      "SELECT CASE WHEN d.is_dirty = 0 AND NOT EXISTS (SELECT 1 FROM search_document_invalidations i "
                      "WHERE i.source_table = d.source_table AND i.source_id = d.source_id) "
                      "THEN d.title || '|' || d.body ELSE 'withheld' END "
                      "FROM search_documents d WHERE d.source_table = ?1 AND d.source_id = ?2");
}

// "kind required" of the source's journal row ("null" for no required time); "none" without one.
inline std::string journal_row(sqlite::Connection& db, const search_documents::SourceRef& source) {
  return about_source(db, source,
                      "SELECT invalidation_kind || ' ' || COALESCE(required_owner_updated_after_ms, 'null') "
                      "FROM search_document_invalidations WHERE source_table = ?1 AND source_id = ?2");
}

// "is_dirty|last_failure_class" of the source's document ("<null>" for no class); "none" without one.
inline std::string document_state(sqlite::Connection& db, const search_documents::SourceRef& source) {
  return about_source(db, source,
                      "SELECT is_dirty || '|' || COALESCE(last_failure_class, '<null>') "
                      "FROM search_documents WHERE source_table = ?1 AND source_id = ?2");
}

// A stored brief payload with these commitment and open-loop lines (JSON
// arrays) and nothing else of note.
inline std::string brief_payload(std::string_view commitments_due, std::string_view open_loops = "[]") {
  return R"({"date":"2026-03-01","today":[],"commitments_due":)" + std::string(commitments_due) + R"(,"open_loops":)" +
         std::string(open_loops) + R"(,"what_happened":[],"suggested_actions":[]})";
}

// The brief of `date` as its store would leave it; the memory has no brief
// writer of its own yet.
inline void add_brief(sqlite::Connection& db, std::string_view date, std::string_view payload, int64_t built_at) {
  run(db, "INSERT INTO briefs (date, payload, generated, built_at) VALUES (?1, ?2, 0, ?3)", date, payload, built_at);
}

// Refuses every write of a document from now on, as a projection that cannot
// be written would, while the source tables stay writable.
inline void break_projection(sqlite::Connection& db) {
  run(db,
      "CREATE TEMP TRIGGER refuse_document_insert BEFORE INSERT ON search_documents "
      "BEGIN SELECT RAISE(ABORT, 'projection unavailable'); END");
  run(db,
      "CREATE TEMP TRIGGER refuse_document_update BEFORE UPDATE ON search_documents "
      "BEGIN SELECT RAISE(ABORT, 'projection unavailable'); END");
}

}  // namespace ombrix_memory::testing
