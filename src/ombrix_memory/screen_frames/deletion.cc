#include "ombrix_memory/screen_frames/deletion.h"

#include <algorithm>
#include <limits>
#include <string>

#include "ombrix_base/try.h"
#include "ombrix_memory/atomic_scope.h"
#include "ombrix_memory/screen_frames/sql_fragments.h"
#include "ombrix_memory/search_documents/delete_canonical_event.h"
#include "ombrix_memory/sqlite/collect_rows.h"

namespace ombrix_memory::screen_frames {

namespace {

using sqlite::SqliteError;

// True when the one-column, one-row answer of `sql` with ?1 bound to `id` is non-zero.
std::expected<bool, SqliteError> holds(sqlite::Connection& db, std::string_view sql, int64_t id) {
  return OMBRIX_TRY(db.query_row(sql, [](const sqlite::Statement& row) { return row.column_int64(0); }, id)) != 0;
}

// Column 0 of every row of `sql`, with ?1 bound to `limit` when the statement has it.
std::expected<std::vector<int64_t>, SqliteError> ids(sqlite::Connection& db, const std::string& sql,
                                                     std::optional<int64_t> limit = std::nullopt) {
  auto statement = OMBRIX_TRY(db.prepare(sql));
  if (limit) OMBRIX_TRY(statement.bind_all(*limit));
  return sqlite::collect_rows(statement, [](const sqlite::Statement& row) { return row.column_int64(0); });
}

struct FrameLinks {
  std::optional<int64_t> ocr_event_id;
  std::optional<int64_t> screen_text_event_id;
};

std::expected<std::optional<FrameLinks>, SqliteError> frame_links(sqlite::Connection& db, int64_t frame_id) {
  return db.query_optional_row(
      "SELECT event_id, screen_text_event_id FROM screen_frames WHERE id = ?1",
      [](const sqlite::Statement& row) -> std::expected<FrameLinks, SqliteError> {
        return FrameLinks{OMBRIX_TRY(row.column_optional_int64(0)), OMBRIX_TRY(row.column_optional_int64(1))};
      },
      frame_id);
}

// An OCR event goes with its last frame; one that another frame still links in
// any of its three roles stays.
constexpr std::string_view kOcrEventOrphaned =
    "SELECT EXISTS (SELECT 1 FROM event_log e WHERE e.id = ?1 AND e.source IN ('screen_ocr', 'user_screenshot') "
    "AND NOT EXISTS (SELECT 1 FROM screen_frames f WHERE f.event_id = ?1) "
    "AND NOT EXISTS (SELECT 1 FROM screen_frames f WHERE f.accessibility_event_id = ?1) "
    "AND NOT EXISTS (SELECT 1 FROM screen_frames f WHERE f.screen_text_event_id = ?1))";

// A copy goes with the last frame that names it, and only while the id still
// holds a screen-text event: ids are reused, so a link that outlived its copy
// may name whatever the user captured since.
constexpr std::string_view kCopyOrphaned =
    "SELECT NOT EXISTS (SELECT 1 FROM screen_frames WHERE screen_text_event_id = ?1) "
    "AND NOT EXISTS (SELECT 1 FROM event_log WHERE id = ?1 AND source <> 'screen_text')";

std::expected<void, SqliteError> delete_event(sqlite::Connection& db, int64_t event_id) {
  OMBRIX_TRY(search_documents::delete_canonical_event_in(db, event_id));
  return {};
}

// Nothing when the frame did not exist, else the screen-text copies deleted with it.
std::expected<std::optional<std::vector<int64_t>>, SqliteError> delete_with_copies(sqlite::Connection& db,
                                                                                   int64_t frame_id) {
  std::vector<int64_t> copies;
  if (!OMBRIX_TRY(delete_by_id_in(db, frame_id, copies))) return std::nullopt;
  return copies;
}

}  // namespace

std::expected<std::optional<DeletedFrame>, SqliteError> delete_by_id_in(sqlite::Connection& db, int64_t frame_id,
                                                                        std::vector<int64_t>& deleted_copies) {
  const std::optional<FrameLinks> links = OMBRIX_TRY(frame_links(db, frame_id));
  if (!links) return std::optional<DeletedFrame>();
  if (OMBRIX_TRY(db.execute("DELETE FROM screen_frames WHERE id = ?1", frame_id)) == 0) {
    return std::optional<DeletedFrame>();
  }

  if (const auto copy = links->screen_text_event_id; copy && OMBRIX_TRY(holds(db, kCopyOrphaned, *copy))) {
    OMBRIX_TRY(delete_event(db, *copy));
    deleted_copies.push_back(*copy);
  }
  const auto ocr = links->ocr_event_id;
  if (ocr && OMBRIX_TRY(holds(db, kOcrEventOrphaned, *ocr))) OMBRIX_TRY(delete_event(db, *ocr));
  return DeletedFrame{ocr};
}

std::expected<std::optional<std::vector<int64_t>>, MemoryError> delete_by_id_with_copies_in(sqlite::Connection& db,
                                                                                            int64_t frame_id) {
  if (db.is_autocommit()) return std::unexpected(MemoryError::TransactionRequired{});
  return OMBRIX_TRY(delete_with_copies(db, frame_id));
}

std::expected<std::optional<std::vector<int64_t>>, SqliteError> delete_by_id_with_copies(sqlite::Connection& db,
                                                                                         int64_t frame_id) {
  auto scope = OMBRIX_TRY(atomic_scope::transaction_with_behavior(db, atomic_scope::Behavior::Deferred));
  // On an error the scope rolls back as it goes.
  std::optional<std::vector<int64_t>> copies = OMBRIX_TRY(delete_with_copies(db, frame_id));
  OMBRIX_TRY(std::move(scope).commit());
  return copies;
}

std::expected<DeletedFramesAndText, SqliteError> delete_frames_and_text_in(sqlite::Connection& db,
                                                                           std::span<const int64_t> frame_ids) {
  DeletedFramesAndText out;
  for (int64_t frame_id : frame_ids) {
    if (const auto deleted = OMBRIX_TRY(delete_by_id_in(db, frame_id, out.deleted_copies))) {
      out.ocr_event_ids.push_back(deleted->ocr_event_id);
    }
  }
  return out;
}

std::expected<std::vector<std::optional<int64_t>>, SqliteError> delete_hidden_self_frames(sqlite::Connection& db) {
  auto scope = OMBRIX_TRY(atomic_scope::transaction_with_behavior(db, atomic_scope::Behavior::Deferred));
  const std::vector<int64_t> own =
      OMBRIX_TRY(ids(db, "SELECT f.id FROM screen_frames f WHERE NOT " + std::string(sql::kVisible)));
  DeletedFramesAndText deleted = OMBRIX_TRY(delete_frames_and_text_in(db, own));
  OMBRIX_TRY(std::move(scope).commit());
  return std::move(deleted.ocr_event_ids);
}

std::expected<AutoPurgeBatch, SqliteError> purge_auto_only_batch(sqlite::Connection& db, size_t limit) {
  const auto batch = static_cast<int64_t>(std::clamp<size_t>(limit, 1, std::numeric_limits<int64_t>::max()));
  auto scope = OMBRIX_TRY(atomic_scope::transaction_with_behavior(db, atomic_scope::Behavior::Deferred));

  AutoPurgeBatch out;
  // Screenshots the user took are never purged with the automatic capture.
  const std::vector<int64_t> frames =
      OMBRIX_TRY(ids(db,
                     "SELECT f.id FROM screen_frames f LEFT JOIN event_log e ON e.id = f.event_id "
                     "WHERE f.event_id IS NULL OR e.source = 'screen_ocr' ORDER BY f.id ASC LIMIT ?1",
                     batch));
  std::vector<int64_t> events;
  if (!frames.empty()) {
    DeletedFramesAndText deleted = OMBRIX_TRY(delete_frames_and_text_in(db, frames));
    out.frame_events = std::move(deleted.ocr_event_ids);
    out.deleted_events = std::move(deleted.deleted_copies);
  } else {
    events = OMBRIX_TRY(ids(db,
                            "SELECT e.id FROM event_log e WHERE e.source = 'screen_text' OR (e.source = 'screen_ocr' "
                            "AND NOT EXISTS (SELECT 1 FROM screen_frames f WHERE f.event_id = e.id) "
                            "AND NOT EXISTS (SELECT 1 FROM screen_frames f WHERE f.accessibility_event_id = e.id) "
                            "AND NOT EXISTS (SELECT 1 FROM screen_frames f WHERE f.screen_text_event_id = e.id)) "
                            "ORDER BY e.id ASC LIMIT ?1",
                            batch));
    for (int64_t event_id : events) {
      if (OMBRIX_TRY(search_documents::delete_canonical_event_in(db, event_id))) out.deleted_events.push_back(event_id);
      // A kept screenshot loses its copy here; its link must not outlive it.
      OMBRIX_TRY(
          db.execute("UPDATE screen_frames SET screen_text_event_id = NULL WHERE screen_text_event_id = ?1", event_id));
    }
  }
  for (auto& ocr_event : out.frame_events) {
    if (ocr_event && OMBRIX_TRY(holds(db, "SELECT EXISTS(SELECT 1 FROM event_log WHERE id=?1)", *ocr_event))) {
      ocr_event.reset();
    }
  }
  OMBRIX_TRY(std::move(scope).commit());

  std::sort(out.deleted_events.begin(), out.deleted_events.end());
  out.deleted_events.erase(std::unique(out.deleted_events.begin(), out.deleted_events.end()), out.deleted_events.end());
  out.more = !frames.empty() || !events.empty();
  return out;
}

}  // namespace ombrix_memory::screen_frames
