#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_memory/screen_frames/store.h"
#include "ombrix_platform/ocr/engine.h"

namespace ombrix_core::daemon::db {
class Db;
}

// Reading the text of a stored frame again: its lines for the text view, and
// the user's re-scan, whose text replaces the frame's OCR event or becomes one.
// Recognition runs with no lock held.
namespace ombrix_core::daemon::db::screen_frames {

enum class FrameTextErrorKind {
  SettingsUnavailable,
  FrameMissing,
  FrameExpired,
  VisualRecallOff,
  OcrFailed,
  StorageFailed,
};

struct FrameTextError {
  FrameTextErrorKind kind;

  // The code callers log and show: "memory_unavailable", "frame_missing",
  // "frame_expired", "visual_recall_off" or "ocr_failed".
  std::string_view code() const;
  bool operator==(const FrameTextError&) const = default;
};

struct RescannedText {
  std::string text;
  int64_t frame_id = 0;
  int64_t event_id = 0;  // the event that now holds the text

  bool operator==(const RescannedText&) const = default;
};

// The part of the picture to read: its focused element, or all of it.
// Nothing when the focus leaves no area.
std::optional<ombrix_platform::ocr::Region> recognition_region(const ombrix_memory::screen_frames::FrameSummary& frame);

// The recognised lines of a visible frame within the retention of the
// settings at `settings_path`.
std::expected<std::vector<ombrix_platform::ocr::OcrLine>, FrameTextError> screen_frame_text_lines(
    const Db& db, ombrix_platform::ocr::OcrEngine& engine, const std::filesystem::path& settings_path,
    int64_t frame_id);

// Enforces the retention, then reads the frame again and stores the text.
std::expected<RescannedText, FrameTextError> rescan_screen_frame(const Db& db, ombrix_platform::ocr::OcrEngine& engine,
                                                                 const std::filesystem::path& settings_path,
                                                                 int64_t frame_id);

// Replaces the event's content with `text`; true when the row changed.
std::expected<bool, std::string> update_event_ocr_text(const Db& db, int64_t event_id, std::string_view text);

// Stores `text` as the frame's new "screen_ocr" event, dated at its capture,
// and links it unless the frame got an OCR event meanwhile (then nothing stays
// written and the answer is none).
std::expected<std::optional<int64_t>, std::string> link_rescanned_ocr_event(
    const Db& db, const ombrix_memory::screen_frames::FrameSummary& frame, std::string_view text);

}  // namespace ombrix_core::daemon::db::screen_frames
