#include "ombrix_memory/screen_frames/recall.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "ombrix_base/try.h"
#include "ombrix_memory/screen_frames/sql_fragments.h"
#include "ombrix_memory/search/excerpt/window.h"
#include "ombrix_memory/search/query/fts.h"
#include "ombrix_memory/search/terms/normalize.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::screen_frames {

using ombrix_redact::unicode::trim_white_space;

namespace {

using sqlite::SqliteError;

constexpr size_t kShortOcrChars = 100;

// Each frame's best match: the lowest BM25 score, accessibility text before
// OCR text on a tie, then the lower event id.
std::string ranked_sql() {
  return "WITH matches(frame_id, evidence_event_id, score, text_source) AS ("
         "SELECT f.id, f.event_id, bm25(event_fts), 'ocr' FROM event_fts "
         "JOIN screen_frames f ON f.event_id = event_fts.rowid WHERE event_fts MATCH ?3 "
         "UNION ALL SELECT f.id, f.accessibility_event_id, bm25(event_fts), 'accessibility' FROM event_fts "
         "JOIN screen_frames f ON f.accessibility_event_id = event_fts.rowid WHERE event_fts MATCH ?3), "
         "best AS (SELECT frame_id, evidence_event_id, score, text_source, row_number() OVER (PARTITION BY frame_id "
         "ORDER BY score ASC, CASE text_source WHEN 'accessibility' THEN 0 ELSE 1 END, evidence_event_id ASC) AS pick "
         "FROM matches) SELECT " + std::string(sql::kSummaryColumns) +
         ", best.evidence_event_id, best.text_source FROM best JOIN screen_frames f ON f.id = best.frame_id" +
         std::string(sql::kSummaryJoins) +
         " WHERE best.pick = 1 AND f.created_at_ms >= ?1 AND f.created_at_ms <= ?2 "
         "AND (f.event_id IS NULL OR e.source IN ('screen_ocr', 'user_screenshot')) AND " +
         std::string(sql::kVisible) + " ORDER BY best.score ASC, f.created_at_ms DESC LIMIT ?4";
}

std::expected<std::vector<FrameRecallHit>, SqliteError> ranked_hits(sqlite::Connection& db, std::string_view match,
                                                                    std::string_view query, int64_t start_ms,
                                                                    int64_t end_ms, size_t limit,
                                                                    size_t excerpt_chars) {
  const auto bound_limit = static_cast<int64_t>(std::min<uint64_t>(limit, std::numeric_limits<int64_t>::max()));
  return db.query_rows(
      ranked_sql(),
      [&](const sqlite::Statement& row) -> std::expected<FrameRecallHit, SqliteError> {
        const FrameSummary frame = OMBRIX_TRY(map_summary(row));
        const int64_t evidence = OMBRIX_TRY(row.column_int64(sql::kSummaryColumnCount));
        const std::string source = OMBRIX_TRY(row.column_text(sql::kSummaryColumnCount + 1));
        const auto text_source = source == "accessibility" ? RecallTextSource::Accessibility : RecallTextSource::Ocr;
        return recall_hit_from_summary(frame, evidence, text_source, query, excerpt_chars);
      },
      start_ms, end_ms, match, bound_limit);
}

}  // namespace

std::string_view text_source_name(RecallTextSource source) {
  return source == RecallTextSource::Accessibility ? "accessibility" : "ocr";
}

FrameRecallHit recall_hit_from_summary(const FrameSummary& frame, int64_t evidence_event_id,
                                       RecallTextSource text_source, std::string_view query, size_t excerpt_chars) {
  FrameRecallHit hit;
  hit.frame_id = frame.id;
  hit.created_at_ms = frame.created_at_ms;
  hit.event_id = frame.event_id;
  hit.evidence_event_id = evidence_event_id;
  hit.text_source = text_source;
  hit.source = frame.source;
  hit.app_bundle_id = frame.app_bundle_id;
  hit.window_title = frame.window_title;
  hit.width = frame.width;
  hit.height = frame.height;
  hit.ocr_excerpt = search::excerpt::window(frame.ocr_text, query, excerpt_chars, excerpt_chars / 3);
  hit.accessibility_excerpt = search::excerpt::window(frame.accessibility_text, query, excerpt_chars, excerpt_chars / 3);
  const bool accessibility_shown = text_source == RecallTextSource::Accessibility && !hit.accessibility_excerpt.empty();
  hit.snippet = accessibility_shown ? hit.accessibility_excerpt : hit.ocr_excerpt;
  hit.ocr_is_short =
      frame.event_id.has_value() && search::terms::char_count(trim_white_space(frame.ocr_text)) < kShortOcrChars;
  return hit;
}

std::expected<std::vector<FrameRecallHit>, SqliteError> search_for_recall(sqlite::Connection& db,
                                                                          std::string_view query, int64_t start_ms,
                                                                          int64_t end_ms, size_t limit,
                                                                          size_t excerpt_chars) {
  std::vector<FrameRecallHit> hits;
  if (limit == 0) return hits;
  if (auto match = search::query::fts_query(query)) {
    hits = OMBRIX_TRY(ranked_hits(db, *match, query, start_ms, end_ms, limit, excerpt_chars));
  }
  if (hits.size() >= limit) return hits;

  std::unordered_set<int64_t> taken;
  for (const auto& hit : hits) taken.insert(hit.frame_id);
  constexpr uint64_t kMaxLimit = std::numeric_limits<int64_t>::max();
  const uint64_t wanted = std::min<uint64_t>(limit - hits.size(), kMaxLimit - taken.size()) + taken.size();
  const std::vector<FrameSummary> newest =
      OMBRIX_TRY(list_in_range(db, start_ms, end_ms, static_cast<int64_t>(wanted)));
  for (const FrameSummary& frame : newest) {
    if (hits.size() >= limit) break;
    if (taken.contains(frame.id)) continue;
    if (frame.accessibility_event_id && !trim_white_space(frame.accessibility_text).empty()) {
      hits.push_back(recall_hit_from_summary(frame, *frame.accessibility_event_id, RecallTextSource::Accessibility,
                                             query, excerpt_chars));
    } else if (frame.event_id) {
      hits.push_back(
          recall_hit_from_summary(frame, *frame.event_id, RecallTextSource::Ocr, query, excerpt_chars));
    }
  }
  return hits;
}

}  // namespace ombrix_memory::screen_frames
