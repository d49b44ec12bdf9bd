#include "ombrix_core/daemon/db/screen_frames/ocr.h"

#include <algorithm>
#include <limits>

#include "ombrix_core/capture/visual_recall/settings.h"
#include "ombrix_core/daemon/db.h"
#include "ombrix_core/daemon/db/hot/keeper.h"
#include "ombrix_core/daemon/db/screen_frames/purge.h"
#include "ombrix_core/daemon/db/screen_frames/records.h"
#include "ombrix_core/daemon/db/screen_frames/text_access.h"
#include "ombrix_memory/atomic_scope.h"
#include "ombrix_memory/event_log/content_hash.h"
#include "ombrix_memory/event_log/write.h"

namespace ombrix_core::daemon::db::screen_frames {

using ombrix_memory::sqlite::Connection;
using ombrix_platform::ocr::Region;
namespace visual_recall = capture::visual_recall;

namespace {

constexpr uint64_t kDayMs = 86'400'000;
constexpr uint64_t kFutureSlackMs = 300'000;

std::unexpected<FrameTextError> failed(FrameTextErrorKind kind) { return std::unexpected(FrameTextError{kind}); }

int64_t saturating_sub(int64_t a, int64_t b) {
  int64_t out = 0;
  if (!__builtin_sub_overflow(a, b, &out)) return out;
  return b > 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
}

// Outside the window: as old as the retention, or further ahead than the
// retention (at least five minutes) from now.
bool expired(int64_t created_at_ms, int64_t now, uint32_t days) {
  const uint64_t retention = uint64_t{days} * kDayMs;
  const int64_t age = saturating_sub(now, created_at_ms);
  const int64_t lead = saturating_sub(created_at_ms, now);
  if (age >= 0 && static_cast<uint64_t>(age) >= retention) return true;
  return lead > 0 && static_cast<uint64_t>(lead) > std::max(retention, kFutureSlackMs);
}

uint32_t saturating_add(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  return __builtin_add_overflow(a, b, &out) ? std::numeric_limits<uint32_t>::max() : out;
}

}  // namespace

std::string_view FrameTextError::code() const {
  switch (kind) {
    case FrameTextErrorKind::FrameMissing:
      return "frame_missing";
    case FrameTextErrorKind::FrameExpired:
      return "frame_expired";
    case FrameTextErrorKind::VisualRecallOff:
      return "visual_recall_off";
    case FrameTextErrorKind::OcrFailed:
      return "ocr_failed";
    case FrameTextErrorKind::SettingsUnavailable:
    case FrameTextErrorKind::StorageFailed:
      break;
  }
  return "memory_unavailable";
}

std::optional<Region> recognition_region(const ombrix_memory::screen_frames::FrameSummary& frame) {
  if (!frame.focus) return Region{};
  if (frame.width == 0 || frame.height == 0) return std::nullopt;
  const double w = frame.width;
  const double h = frame.height;
  const auto& focus = *frame.focus;
  Region region;
  region.x = std::min(focus.x, frame.width) / w;
  region.y = std::min(focus.y, frame.height) / h;
  region.width = std::min(saturating_add(focus.x, focus.width), frame.width) / w - region.x;
  region.height = std::min(saturating_add(focus.y, focus.height), frame.height) / h - region.y;
  if (!(region.width > 0) || !(region.height > 0)) return std::nullopt;
  return region;
}

std::expected<std::vector<ombrix_platform::ocr::OcrLine>, FrameTextError> screen_frame_text_lines(
    const Db& db, ombrix_platform::ocr::OcrEngine& engine, const std::filesystem::path& settings_path,
    int64_t frame_id) {
  std::optional<FrameRecord> frame;
  {
    auto settings_lock = visual_recall::settings_write_lock().lock();
    if (settings_lock.was_poisoned()) return failed(FrameTextErrorKind::SettingsUnavailable);
    auto file_lock = visual_recall::SettingsFileLock::acquire(settings_path);
    if (!file_lock) return failed(FrameTextErrorKind::SettingsUnavailable);
    const visual_recall::Settings settings = visual_recall::load_settings(settings_path);
    if (!settings.enabled) {
      // Whether the frame exists decides between the two answers; the picture is not needed.
      if (!get_screen_frame_summary(db, frame_id)) return failed(FrameTextErrorKind::FrameMissing);
      return failed(FrameTextErrorKind::VisualRecallOff);
    }
    frame = get_screen_frame(db, frame_id);
    if (!frame) return failed(FrameTextErrorKind::FrameMissing);
    if (expired(frame->summary.created_at_ms, db.now_ms(), settings.retention_days)) {
      return failed(FrameTextErrorKind::FrameExpired);
    }
  }
  const std::optional<Region> region = recognition_region(frame->summary);
  if (!region) return failed(FrameTextErrorKind::OcrFailed);
  auto lines = engine.recognize_lines(frame->bytes, *region);
  if (!lines) return failed(FrameTextErrorKind::OcrFailed);
  return std::move(*lines);
}

std::expected<bool, std::string> update_event_ocr_text(const Db& db, int64_t event_id, std::string_view text) {
  const std::string hash = ombrix_memory::event_log::content_hash(text);
  return with_conn_reported(db, "event_log.update_ocr_text", false,
                            [&](Connection& connection) -> std::expected<bool, std::string> {
                              auto changed = ombrix_memory::event_log::update_content_and_hash(connection, event_id,
                                                                                               text, hash);
                              if (!changed) return std::unexpected("update event OCR text: " + changed.error().message());
                              if (*changed) hot::keeper(db).reconcile_in(connection, event_id);
                              return *changed;
                            });
}

std::expected<std::optional<int64_t>, std::string> link_rescanned_ocr_event(
    const Db& db, const ombrix_memory::screen_frames::FrameSummary& frame, std::string_view text) {
  const std::string hash = ombrix_memory::event_log::content_hash(text);
  ombrix_memory::event_log::NewEvent event;
  event.ts = frame.created_at_ms;
  event.source = "screen_ocr";
  event.kind = "text";
  event.app_bundle_id = frame.app_bundle_id;
  event.window_title = frame.window_title;
  event.content = text;
  event.content_hash = hash;
  event.display_id = frame.display_id;
  return with_conn_reported(
      db, "screen_frames.link_rescan", false,
      [&](Connection& connection) -> std::expected<std::optional<int64_t>, std::string> {
        // Undone unless the frame takes the event: a lost race leaves no stray copy.
        auto scope = ombrix_memory::atomic_scope::transaction_with_behavior(
            connection, ombrix_memory::atomic_scope::Behavior::Deferred);
        if (!scope) return std::unexpected("begin rescan link: " + scope.error().message());
        auto written = ombrix_memory::event_log::insert_or_touch_with_thread(connection, event, std::nullopt);
        if (!written) return std::unexpected("store re-read OCR text: " + written.error().message());
        auto linked = connection.execute_cached(
            "UPDATE screen_frames SET event_id = ?2 WHERE id = ?1 AND event_id IS NULL", frame.id, written->id);
        if (!linked) return std::unexpected("link re-read OCR text: " + linked.error().message());
        if (*linked != 1) return std::nullopt;
        if (auto committed = std::move(*scope).commit(); !committed) {
          return std::unexpected("commit rescan link: " + committed.error().message());
        }
        hot::keeper(db).reconcile_in(connection, written->id);
        return written->id;
      });
}

std::expected<RescannedText, FrameTextError> rescan_screen_frame(const Db& db, ombrix_platform::ocr::OcrEngine& engine,
                                                                 const std::filesystem::path& settings_path,
                                                                 int64_t frame_id) {
  const bool existed = get_screen_frame_summary(db, frame_id).has_value();
  auto settings = enforce_visual_recall_retention(db, settings_path);
  if (!settings) return failed(FrameTextErrorKind::SettingsUnavailable);
  std::optional<FrameRecord> frame = get_screen_frame(db, frame_id);
  if (!frame) {
    if (!existed) return failed(FrameTextErrorKind::FrameMissing);
    return failed(settings->enabled ? FrameTextErrorKind::FrameExpired : FrameTextErrorKind::VisualRecallOff);
  }
  const std::optional<Region> region = recognition_region(frame->summary);
  if (!region) return failed(FrameTextErrorKind::OcrFailed);
  auto text = ombrix_platform::ocr::ocr_jpeg_bytes(engine, frame->bytes, *region);
  if (!text) return failed(FrameTextErrorKind::OcrFailed);

  if (const std::optional<int64_t> ocr_event = frame->summary.event_id) {
    auto updated = update_event_ocr_text(db, *ocr_event, *text);
    if (!updated || !*updated) return failed(FrameTextErrorKind::StorageFailed);
    return RescannedText{std::move(*text), frame_id, *ocr_event};
  }
  auto linked = link_rescanned_ocr_event(db, frame->summary, *text);
  if (!linked || !*linked) return failed(FrameTextErrorKind::StorageFailed);
  return RescannedText{std::move(*text), frame_id, **linked};
}

}  // namespace ombrix_core::daemon::db::screen_frames
