#pragma once

#include <cstdint>
#include <string_view>

namespace ombrix_core::daemon::db {
class Db;
}

namespace ombrix_core::daemon::db::screen_frames {

// Stores OCR text recognised later for a frame that is already stored: a
// "screen_ocr" event linked as the frame's OCR event and, when the text has
// words enough to say something, a "screen_text" event linked as its screen
// text, each collapsed onto a recent near-identical body of its source and
// application. Both land together or not at all, and only while the frame is
// still the one captured at `created_at_ms` and has no OCR event. The
// commitments and open loops of a new event's text are then stored as its
// evidence, best effort, and the panel is told when any were. False only when
// the write failed (noted under "screen_frames.ingest_deferred_ocr"); a frame
// that is gone, changed or already read is no failure.
bool ingest_deferred_screen_ocr(const Db& db, int64_t frame_id, int64_t created_at_ms, std::string_view text);

}  // namespace ombrix_core::daemon::db::screen_frames
