#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_memory/screen_frames/store.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

// Saved screens that answer a question: frames ranked by the full-text
// relevance of their linked text, then filled up with the newest frames of the
// window, each with excerpts of its texts around the query.
namespace ombrix_memory::screen_frames {

// Which of a frame's two texts is the evidence of a hit.
enum class RecallTextSource { Ocr, Accessibility };

// "ocr" or "accessibility".
std::string_view text_source_name(RecallTextSource source);

struct FrameRecallHit {
  int64_t frame_id = 0;
  int64_t created_at_ms = 0;
  std::optional<int64_t> event_id;  // the frame's OCR event
  int64_t evidence_event_id = 0;    // the event whose text matched or was chosen
  RecallTextSource text_source = RecallTextSource::Ocr;
  std::string source;  // of the OCR event; "screen_ocr" when the frame has none
  std::optional<std::string> app_bundle_id;
  std::optional<std::string> window_title;
  uint32_t width = 0;
  uint32_t height = 0;
  std::string ocr_excerpt;
  std::string accessibility_excerpt;
  // The accessibility excerpt when that text is the evidence and the excerpt is
  // not empty, the OCR excerpt otherwise.
  std::string snippet;
  // The frame has an OCR event whose trimmed text is under 100 characters.
  bool ocr_is_short = false;
};

// Builds a hit whose excerpts are the search excerpts of each text, at most
// `excerpt_chars` characters with a lead of a third of that.
FrameRecallHit recall_hit_from_summary(const FrameSummary& frame, int64_t evidence_event_id,
                                       RecallTextSource text_source, std::string_view query, size_t excerpt_chars);

// At most `limit` hits in the window: the frames whose OCR or accessibility
// text matches the query, best first, then the newest other frames that carry
// text. A query without search concepts gives only the newest frames.
std::expected<std::vector<FrameRecallHit>, sqlite::SqliteError> search_for_recall(
    sqlite::Connection& db, std::string_view query, int64_t start_ms, int64_t end_ms, size_t limit,
    size_t excerpt_chars);

}  // namespace ombrix_memory::screen_frames
