#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "ombrix_memory/search_documents/error.h"
#include "ombrix_memory/search_documents/source_ref.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

// Keeping each source's document in step with its row. The source tables'
// triggers journal every change in `search_document_invalidations`; while a
// source has a journal row its document is withheld. A rebuild settles the
// source (and clears the row) or leaves the row for a later pass.
namespace ombrix_memory::search_documents {

// The failure class of a rebuild that failed with an error, as
// project_source_after_write reports it.
inline constexpr std::string_view kProjectionWrite = "projection_write";

class RebuildOutcome {
 public:
  enum Kind : uint8_t {
    Projected,  // the build was written; journal row cleared
    Unchanged,  // the stored document already matches; nothing written; journal row cleared
    Deleted,    // no document now, and the stored one was deleted; journal row cleared
    Absent,     // no document now, and none was stored; journal row cleared
    Deferred,   // the source has not caught up with its journal row; nothing written
    Failed,     // the build was refused; carries the class; journal row kept
  };

  constexpr RebuildOutcome(Kind kind) : kind_(kind) {}  // NOLINT: an outcome is its kind
  static constexpr RebuildOutcome failed(std::string_view failure_class) {
    RebuildOutcome outcome(Failed);
    outcome.failure_class_ = failure_class;
    return outcome;
  }

  Kind kind() const { return kind_; }
  // The class of a Failed outcome; empty otherwise.
  std::string_view failure_class() const { return failure_class_; }

  friend bool operator==(const RebuildOutcome&, const RebuildOutcome&) = default;

 private:
  Kind kind_;
  std::string_view failure_class_;
};

// Rebuilds the source's document, at the caller's time `now`, in one atomic
// scope (a transaction of its own, or a savepoint of the caller's), deciding
// from the source's journal row and a fresh build. A document is written only
// once the source has reached the change time its journal row requires, so a
// build that predates the change it was journaled for never replaces what is
// withheld. A failed build marks the stored document dirty with its class. An
// error undoes everything the rebuild wrote and is returned.
std::expected<RebuildOutcome, SearchDocumentError> rebuild_source_in(sqlite::Connection& connection,
                                                                     const SourceRef& source, int64_t now);

// What a writer of a source row calls right after its write: the rebuild,
// with any error reported as Failed "projection_write" and nothing written.
// The writer's own write stands whatever happens; the journal row its
// triggers wrote stays for the reconcile pass.
RebuildOutcome project_source_after_write(sqlite::Connection& connection, const SourceRef& source, int64_t now);

// Deletes the source's document (its evidence and index entries go with it);
// answers the rows deleted, 0 or 1.
std::expected<int64_t, SearchDocumentError> delete_source(sqlite::Connection& connection, const SourceRef& source);

// Deletes the source's journal row, if any.
std::expected<void, SearchDocumentError> clear_invalidation(sqlite::Connection& connection, const SourceRef& source);

// Journals the source's stored document as stale at `now`: a "source_changed"
// row requiring the change time the document was built from (none without a
// document), replacing any pending row. Answers the rows written.
std::expected<int64_t, SearchDocumentError> mark_dirty_for_source(sqlite::Connection& connection,
                                                                  const SourceRef& source, int64_t now);

// As mark_dirty_for_source, but a row already pending is kept with the gate it
// set. For a writer whose change reaches documents of sources its own table's
// triggers do not journal (a meeting's title, which its recap and note carry):
// journaled first, those documents stay withheld if their rebuild fails,
// instead of being served with the old text.
std::expected<int64_t, sqlite::SqliteError> mark_dirty_unless_pending(sqlite::Connection& connection,
                                                                      const SourceRef& source, int64_t now);

}  // namespace ombrix_memory::search_documents
