#pragma once

#include <cstdint>
#include <vector>

#include "ombrix_memory/event_log/records.h"

namespace ombrix_core::daemon::db {
class Db;
}

// What the visual-recall status shows of the text window OCR read from the
// screen. Best effort: a fault is noted and answered as nothing read.
namespace ombrix_core::daemon::db::screen_frames {

using ombrix_memory::event_log::RecentEventPreview;

// The newest "screen_ocr" events by id, each with its first `preview_chars`
// characters (at least one), trimmed.
std::vector<RecentEventPreview> screen_ocr_previews(const Db& db, uint64_t limit, uint64_t preview_chars);

// The "screen_ocr" events of the last 24 hours, the current millisecond excluded.
int64_t screen_ocr_count_24h(const Db& db);

}  // namespace ombrix_core::daemon::db::screen_frames
