#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "ombrix_memory/error.h"
#include "ombrix_memory/meeting_index/records.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/transcript_segments/records.h"

// A user's corrections and exclusions of transcript lines, applied as one
// all-or-nothing change: every row is checked against what the editor saw, the
// rows are updated with their first text kept, the recap's evidence (which
// points at rows) is cleared, and a closed meeting is re-indexed. A stale edit
// changes nothing and answers Stale.
namespace ombrix_memory::meeting_index {

using transcript_segments::TranscriptEdit;

// In a deferred transaction of its own, committed for either outcome; an error rolls everything back.
std::expected<TranscriptEditOutcome, MemoryError> edit_transcript(sqlite::Connection& connection, int64_t session_id,
                                                                  const std::vector<TranscriptEdit>& edits,
                                                                  int64_t now);

// Inside the caller's transaction, under a savepoint: an error or a deferral
// undoes exactly the edit's own changes.
std::expected<TranscriptEditOutcome, MemoryError> edit_transcript_with_savepoint_in(
    sqlite::Connection& connection, int64_t session_id, const std::vector<TranscriptEdit>& edits, int64_t now);

// The edit itself, with no savepoint: after an error or a deferral the caller
// must undo what it wrote.
std::expected<TranscriptEditOutcome, MemoryError> edit_transcript_in(
    sqlite::Connection& connection, int64_t session_id, const std::vector<TranscriptEdit>& edits, int64_t now);

}  // namespace ombrix_memory::meeting_index
