#pragma once

#include <string_view>

// SQL pieces every frame read shares, so that what counts as a visible frame
// and what a summary row holds are written down once.
namespace ombrix_memory::screen_frames::sql {

// Holds for frames of other applications (or of none) over the alias f. Frames
// that carry one of this program's own identifiers (an empty one included) stay
// in the table, but no read, search, timeline or lookup shows them.
inline constexpr std::string_view kVisible =
    "(f.app_bundle_id IS NULL OR (lower(f.app_bundle_id) NOT IN ('com.tavrel.ombrixai', 'dev.ombrix.quiln', "
    "'ombrixai', 'ombrix', 'ombrix-desktop-quiln', '') AND lower(f.app_bundle_id) NOT GLOB 'com.tavrel.ombrixai.*' "
    "AND lower(f.app_bundle_id) NOT GLOB 'dev.ombrix.quiln.*'))";

// The 17 columns map_summary reads, in its order; they need kSummaryJoins.
inline constexpr std::string_view kSummaryColumns =
    "f.id, f.created_at_ms, f.event_id, f.accessibility_event_id, f.app_bundle_id, f.window_title, f.display_id, "
    "f.width, f.height, length(f.bytes), coalesce(e.content, ''), coalesce(e.source, 'screen_ocr'), "
    "coalesce(ax.content, ''), f.focus_x, f.focus_y, f.focus_width, f.focus_height";

inline constexpr int kSummaryColumnCount = 17;

// The frame's OCR event as e and its accessibility event as ax.
inline constexpr std::string_view kSummaryJoins =
    " LEFT JOIN event_log e ON e.id = f.event_id LEFT JOIN event_log ax ON ax.id = f.accessibility_event_id";

}  // namespace ombrix_memory::screen_frames::sql
