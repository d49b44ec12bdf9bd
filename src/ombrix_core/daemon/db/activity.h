#pragma once

#include <cstdint>
#include <string_view>

namespace ombrix_core::daemon::db {
class Db;
}

// The dashboard's activity counters on the handle. Both count only while the
// erase generation still has the value the caller read, so that activity seen
// before an automatic-frame purge or a wipe began is not counted after it.
// A fault is noted and answered as false, like a moved generation.
namespace ombrix_core::daemon::db::activity {

enum class EditActivityKind { ScribeRewrite = 0, InlineEdit = 1, ReplyDraftInsert = 2 };

// "scribe_rewrite", "inline_edit" or "reply_draft_insert".
std::string_view edit_activity_kind_text(EditActivityKind kind);

// Credits at most 2,000 ms of capture time ending now to the event, split at
// local midnight when it spans one. True when recorded.
bool record_capture_activity(const Db& db, int64_t event_id, int64_t captured_ms, uint64_t generation);

// Counts one edit today. True when counted.
bool record_edit_activity(const Db& db, EditActivityKind kind, uint64_t generation);

}  // namespace ombrix_core::daemon::db::activity
