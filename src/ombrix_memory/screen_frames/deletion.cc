#include "ombrix_memory/screen_frames/deletion.h"

#include <algorithm>
#include <limits>
#include <string>

#include "ombrix_memory/atomic_scope.h"
#include "ombrix_memory/screen_frames/sql_fragments.h"
#include "ombrix_memory/search_documents/delete_canonical_event.h"
#include "ombrix_memory/sqlite/collect_rows.h"

namespace ombrix_memory::screen_frames {

namespace {

using sqlite::SqliteError;

// True when the one-column, one-row answer of `sql` with ?1 bound to `id` is non-zero.
std::expected<bool, SqliteError> holds(sqlite::Connection& db, std::string_view sql, int64_t id) {
  auto value = db.query_row(sql, [](const sqlite::Statement& row) { return row.column_int64(0); }, id);
  if (!value) return std::unexpected(value.error());
  return *value != 0;
}

// Column 0 of every row of `sql`, with ?1 bound to `limit` when the statement has it.
std::expected<std::vector<int64_t>, SqliteError> ids(sqlite::Connection& db, const std::string& sql,
                                                     std::optional<int64_t> limit = std::nullopt) {
  auto statement = db.prepare(sql);
  if (!statement) return std::unexpected(statement.error());
  if (limit) {
    if (auto bound = statement->bind_all(*limit); !bound) return std::unexpected(bound.error());
  }
  return sqlite::collect_rows(*statement, [](const sqlite::Statement& row) { return row.column_int64(0); });
}

struct FrameLinks {
  std::optional<int64_t> ocr_event_id;
  std::optional<int64_t> screen_text_event_id;
};

std::expected<std::optional<FrameLinks>, SqliteError> frame_links(sqlite::Connection& db, int64_t frame_id) {
  auto statement = db.prepare("SELECT event_id, screen_text_event_id FROM screen_frames WHERE id = ?1");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_all(frame_id); !bound) return std::unexpected(bound.error());
  auto row = statement->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<FrameLinks>();
  auto ocr = statement->column_optional_int64(0);
  if (!ocr) return std::unexpected(ocr.error());
  auto copy = statement->column_optional_int64(1);
  if (!copy) return std::unexpected(copy.error());
  return FrameLinks{*ocr, *copy};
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
  auto deleted = search_documents::delete_canonical_event_in(db, event_id);
  if (!deleted) return std::unexpected(deleted.error());
  return {};
}

}  // namespace

std::expected<std::optional<DeletedFrame>, SqliteError> delete_by_id_in(sqlite::Connection& db, int64_t frame_id,
                                                                        std::vector<int64_t>& deleted_copies) {
  auto links = frame_links(db, frame_id);
  if (!links) return std::unexpected(links.error());
  if (!*links) return std::optional<DeletedFrame>();
  auto removed = db.execute("DELETE FROM screen_frames WHERE id = ?1", frame_id);
  if (!removed) return std::unexpected(removed.error());
  if (*removed == 0) return std::optional<DeletedFrame>();

  if (const auto copy = (*links)->screen_text_event_id) {
    auto orphaned = holds(db, kCopyOrphaned, *copy);
    if (!orphaned) return std::unexpected(orphaned.error());
    if (*orphaned) {
      if (auto done = delete_event(db, *copy); !done) return std::unexpected(done.error());
      deleted_copies.push_back(*copy);
    }
  }
  const auto ocr = (*links)->ocr_event_id;
  if (ocr) {
    auto orphaned = holds(db, kOcrEventOrphaned, *ocr);
    if (!orphaned) return std::unexpected(orphaned.error());
    if (*orphaned) {
      if (auto done = delete_event(db, *ocr); !done) return std::unexpected(done.error());
    }
  }
  return DeletedFrame{ocr};
}

std::expected<std::optional<std::vector<int64_t>>, SqliteError> delete_by_id_with_copies_in(sqlite::Connection& db,
                                                                                            int64_t frame_id) {
  if (db.is_autocommit()) {
    return std::unexpected(SqliteError::of(sqlite::SqliteErrorKind::InvalidQuery, "no transaction is open"));
  }
  std::vector<int64_t> copies;
  auto deleted = delete_by_id_in(db, frame_id, copies);
  if (!deleted) return std::unexpected(deleted.error());
  if (!*deleted) return std::optional<std::vector<int64_t>>();
  return copies;
}

std::expected<std::optional<std::vector<int64_t>>, SqliteError> delete_by_id_with_copies(sqlite::Connection& db,
                                                                                         int64_t frame_id) {
  auto scope = atomic_scope::transaction_with_behavior(db, atomic_scope::Behavior::Deferred);
  if (!scope) return std::unexpected(scope.error());
  auto copies = delete_by_id_with_copies_in(db, frame_id);
  if (!copies) return copies;
  if (auto committed = std::move(*scope).commit(); !committed) return std::unexpected(committed.error());
  return copies;
}

std::expected<DeletedFramesAndText, SqliteError> delete_frames_and_text_in(sqlite::Connection& db,
                                                                           std::span<const int64_t> frame_ids) {
  DeletedFramesAndText out;
  for (int64_t frame_id : frame_ids) {
    auto deleted = delete_by_id_in(db, frame_id, out.deleted_copies);
    if (!deleted) return std::unexpected(deleted.error());
    if (*deleted) out.ocr_event_ids.push_back((*deleted)->ocr_event_id);
  }
  return out;
}

std::expected<std::vector<std::optional<int64_t>>, SqliteError> delete_hidden_self_frames(sqlite::Connection& db) {
  auto scope = atomic_scope::transaction_with_behavior(db, atomic_scope::Behavior::Deferred);
  if (!scope) return std::unexpected(scope.error());
  auto own = ids(db, "SELECT f.id FROM screen_frames f WHERE NOT " + std::string(sql::kVisible));
  if (!own) return std::unexpected(own.error());
  auto deleted = delete_frames_and_text_in(db, *own);
  if (!deleted) return std::unexpected(deleted.error());
  if (auto committed = std::move(*scope).commit(); !committed) return std::unexpected(committed.error());
  return std::move(deleted->ocr_event_ids);
}

std::expected<AutoPurgeBatch, SqliteError> purge_auto_only_batch(sqlite::Connection& db, size_t limit) {
  const auto batch = static_cast<int64_t>(std::clamp<size_t>(limit, 1, std::numeric_limits<int64_t>::max()));
  auto scope = atomic_scope::transaction_with_behavior(db, atomic_scope::Behavior::Deferred);
  if (!scope) return std::unexpected(scope.error());

  AutoPurgeBatch out;
  // Screenshots the user took are never purged with the automatic capture.
  auto frames = ids(db,
                    "SELECT f.id FROM screen_frames f LEFT JOIN event_log e ON e.id = f.event_id "
                    "WHERE f.event_id IS NULL OR e.source = 'screen_ocr' ORDER BY f.id ASC LIMIT ?1",
                    batch);
  if (!frames) return std::unexpected(frames.error());
  std::vector<int64_t> events;
  if (!frames->empty()) {
    auto deleted = delete_frames_and_text_in(db, *frames);
    if (!deleted) return std::unexpected(deleted.error());
    out.frame_events = std::move(deleted->ocr_event_ids);
    out.deleted_events = std::move(deleted->deleted_copies);
  } else {
    auto selected = ids(db,
                        "SELECT e.id FROM event_log e WHERE e.source = 'screen_text' OR (e.source = 'screen_ocr' "
                        "AND NOT EXISTS (SELECT 1 FROM screen_frames f WHERE f.event_id = e.id) "
                        "AND NOT EXISTS (SELECT 1 FROM screen_frames f WHERE f.accessibility_event_id = e.id) "
                        "AND NOT EXISTS (SELECT 1 FROM screen_frames f WHERE f.screen_text_event_id = e.id)) "
                        "ORDER BY e.id ASC LIMIT ?1",
                        batch);
    if (!selected) return std::unexpected(selected.error());
    events = std::move(*selected);
    for (int64_t event_id : events) {
      auto existed = search_documents::delete_canonical_event_in(db, event_id);
      if (!existed) return std::unexpected(existed.error());
      if (*existed) out.deleted_events.push_back(event_id);
      // A kept screenshot loses its copy here; its link must not outlive it.
      auto unlinked =
          db.execute("UPDATE screen_frames SET screen_text_event_id = NULL WHERE screen_text_event_id = ?1", event_id);
      if (!unlinked) return std::unexpected(unlinked.error());
    }
  }
  for (auto& ocr_event : out.frame_events) {
    if (!ocr_event) continue;
    auto still_there = holds(db, "SELECT EXISTS(SELECT 1 FROM event_log WHERE id=?1)", *ocr_event);
    if (!still_there) return std::unexpected(still_there.error());
    if (*still_there) ocr_event.reset();
  }
  if (auto committed = std::move(*scope).commit(); !committed) return std::unexpected(committed.error());

  std::sort(out.deleted_events.begin(), out.deleted_events.end());
  out.deleted_events.erase(std::unique(out.deleted_events.begin(), out.deleted_events.end()), out.deleted_events.end());
  out.more = !frames->empty() || !events.empty();
  return out;
}

}  // namespace ombrix_memory::screen_frames
