#include "ombrix_core/daemon/db/screen_frames/purge.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <span>
#include <vector>

#include "ombrix_base/try.h"
#include "ombrix_core/daemon/db.h"
#include "ombrix_core/daemon/db/hot/keeper.h"
#include "ombrix_core/daemon/db/screen_frames/frame_cap.h"
#include "ombrix_core/daemon/db/screen_frames/text_access.h"
#include "ombrix_core/daemon/db/wipe.h"
#include "ombrix_memory/screen_frames/deletion.h"
#include "ombrix_memory/screen_frames/retention.h"

namespace ombrix_core::daemon::db::screen_frames {

namespace store = ombrix_memory::screen_frames;
using ombrix_memory::sqlite::Connection;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view kPurgeExpired = "screen_frames.purge_expired";
constexpr std::string_view kPurgeAuto = "screen_frames.purge_auto";
constexpr size_t kPageSize = 10;
constexpr size_t kAutoBatch = 200;
constexpr auto kTransactionBudget = 20ms;
constexpr auto kSlowTransaction = 150ms;
constexpr uint64_t kDayMs = 86'400'000;

}  // namespace

std::expected<uint64_t, std::string> purge_screen_frames(const Db& db, int64_t max_age_ms) {
  const int64_t now = db.now_ms();
  std::vector<store::ExpiredFrame> listed;
  auto read = with_conn_reported(db, kPurgeExpired, false, [&](Connection& connection) -> std::expected<void, std::string> {
    auto frames = store::expired_frames(connection, max_age_ms, now);
    if (!frames) return std::unexpected(std::string("frame retention read failed"));
    listed = std::move(*frames);
    return {};
  });
  if (!read) return std::unexpected(std::move(read.error()));

  const ombrix_base::MonotonicClock& clock = db.monotonic_clock();
  std::span<const store::ExpiredFrame> remaining = listed;
  uint64_t deleted = 0;
  while (!remaining.empty()) {
    // One transaction takes at least one page and as many more as fit its
    // budget, so capture writes wait for a page, not for the whole purge.
    auto ran_for = with_conn_reported(
        db, kPurgeExpired, true, [&](Connection& connection) -> std::expected<std::chrono::nanoseconds, std::string> {
          const auto started = clock.now();
          do {
            const std::span<const store::ExpiredFrame> page = remaining.first(std::min(kPageSize, remaining.size()));
            auto gone = store::expire_frames(connection, page);
            if (!gone) return std::unexpected(std::string("maintenance page write failed"));
            deleted += static_cast<uint64_t>(*gone);
            remaining = remaining.subspan(page.size());
          } while (!remaining.empty() && clock.now() - started < kTransactionBudget);
          return clock.now() - started;
        });
    // A page that failed rolled back; the frames it counted are not gone.
    if (!ran_for) return std::unexpected(std::move(ran_for.error()));
    if (!remaining.empty()) clock.sleep_for(*ran_for >= kSlowTransaction ? 20ms : 2ms);
  }

  if (wipe::erase_state(db).frame_cap_reached.load(std::memory_order_acquire)) {
    auto refreshed = with_conn_reported(db, kPurgeExpired, false, [&](Connection& connection) {
      refresh_frame_cap_in(db, connection, kPurgeExpired);
      return std::expected<void, std::string>();
    });
    if (!refreshed) return std::unexpected(std::move(refreshed.error()));
  }
  return deleted;
}

std::expected<uint64_t, std::string> purge_auto_screen_frames(const Db& db) {
  wipe::EraseState& erase = wipe::erase_state(db);
  hot::HotKeeper& hot = hot::keeper(db);
  bool first = true;
  uint64_t purged = 0;
  bool more = true;
  while (more) {
    auto batch = with_conn_reported(db, kPurgeAuto, false, [&](Connection& connection) -> std::expected<bool, std::string> {
      if (first) {
        erase.erase_generation.fetch_add(1, std::memory_order_acq_rel);
        first = false;
      }
      auto done = store::purge_auto_only_batch(connection, kAutoBatch);
      if (!done) return std::unexpected("purge automatic screen frames: " + done.error().message());
      purged += done->frame_events.size();
      std::vector<int64_t> gone = done->deleted_events;
      for (const std::optional<int64_t>& event : done->frame_events) {
        if (event) gone.push_back(*event);
      }
      std::ranges::sort(gone);
      gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
      for (const int64_t event : gone) hot.remove_in(event);
      if (!done->more) refresh_frame_cap_in(db, connection, kPurgeAuto);
      return done->more;
    });
    if (!batch) return std::unexpected(std::move(batch.error()));
    more = *batch;
  }
  return purged;
}

std::expected<capture::visual_recall::Settings, std::string> enforce_visual_recall_retention(
    const Db& db, const std::filesystem::path& settings_path) {
  auto settings_lock = capture::visual_recall::settings_write_lock().lock();
  if (settings_lock.was_poisoned()) return std::unexpected(std::string("visual recall settings lock poisoned"));
  auto file_lock = capture::visual_recall::SettingsFileLock::acquire(settings_path);
  if (!file_lock) return std::unexpected(std::move(file_lock.error()));
  const capture::visual_recall::Settings settings = capture::visual_recall::load_settings(settings_path);
  const uint64_t max_age = uint64_t{settings.retention_days} * kDayMs;
  OMBRIX_TRY(purge_screen_frames(db, static_cast<int64_t>(max_age)));
  if (!settings.enabled) OMBRIX_TRY(purge_auto_screen_frames(db));
  return settings;
}

}  // namespace ombrix_core::daemon::db::screen_frames
