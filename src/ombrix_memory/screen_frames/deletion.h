#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "ombrix_memory/error.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

// Removing saved screens on the user's request or when visual recall is turned
// off. A frame's text lives in up to three events: its OCR event, its
// accessibility event and the durable screen-text copy. Deleting a frame also
// deletes the copy and the OCR event once no remaining frame needs them, each
// through the canonical event deletion; accessibility events are never deleted
// here. Functions ending in _in run inside the caller's transaction; the others
// are atomic on their own.
namespace ombrix_memory::screen_frames {

// A frame that existed and was deleted, with the OCR event it had.
struct DeletedFrame {
  std::optional<int64_t> ocr_event_id;

  bool operator==(const DeletedFrame&) const = default;
};

struct DeletedFramesAndText {
  std::vector<std::optional<int64_t>> ocr_event_ids;  // one per frame that existed, in the given order
  std::vector<int64_t> deleted_copies;                // screen-text copies deleted with them
};

struct AutoPurgeBatch {
  // One per deleted frame, in order: its OCR event when that event is gone after the batch.
  std::vector<std::optional<int64_t>> frame_events;
  // Events the batch deleted (screen-text copies, or the events of the event phase), ascending, once each.
  std::vector<int64_t> deleted_events;
  // The batch found something to purge; repeat until false.
  bool more = false;
};

// Deletes one frame and the text events only it needed; appends each deleted
// screen-text copy to `deleted_copies`. Nothing when the frame did not exist.
std::expected<std::optional<DeletedFrame>, sqlite::SqliteError> delete_by_id_in(sqlite::Connection& db,
                                                                                int64_t frame_id,
                                                                                std::vector<int64_t>& deleted_copies);

// As delete_by_id_in, answering the deleted screen-text copies. Refuses with
// TransactionRequired, touching nothing, outside a transaction.
std::expected<std::optional<std::vector<int64_t>>, MemoryError> delete_by_id_with_copies_in(sqlite::Connection& db,
                                                                                           int64_t frame_id);

// As delete_by_id_with_copies_in, atomic on its own: the user deleting one saved screen.
std::expected<std::optional<std::vector<int64_t>>, sqlite::SqliteError> delete_by_id_with_copies(
    sqlite::Connection& db, int64_t frame_id);

// Deletes the frames in the given order; frames that did not exist are skipped.
std::expected<DeletedFramesAndText, sqlite::SqliteError> delete_frames_and_text_in(
    sqlite::Connection& db, std::span<const int64_t> frame_ids);

// Deletes every frame that shows this program; one OCR event id entry per frame.
std::expected<std::vector<std::optional<int64_t>>, sqlite::SqliteError> delete_hidden_self_frames(
    sqlite::Connection& db);

// One batch of the purge of automatically captured screens, atomic on its own:
// up to `limit` (at least 1) frames that are not the user's own screenshots,
// oldest first; once none is left, up to `limit` screen-text copies and
// orphaned OCR events. A kept screenshot loses its copy too, and its link to
// it. An interrupted purge resumes where it stopped.
std::expected<AutoPurgeBatch, sqlite::SqliteError> purge_auto_only_batch(sqlite::Connection& db, size_t limit);

}  // namespace ombrix_memory::screen_frames
