#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "ombrix_core/capture/visual_recall/settings.h"

namespace ombrix_core::daemon::db {
class Db;
}

// Screen frames leave the memory when their retention ends, and automatically
// captured ones when visual recall is switched off. Long deletions never hold
// the connection for long: short page transactions with pauses, or batches,
// each taking and releasing the lock. Failures answer a sentence; the fault
// is noted under the operation's name.
namespace ombrix_core::daemon::db::screen_frames {

// Deletes the frames at least `max_age_ms` old and those dated more than
// max(max_age_ms, five minutes) ahead; answers how many rows went.
std::expected<uint64_t, std::string> purge_screen_frames(const Db& db, int64_t max_age_ms);

// Deletes every automatically captured frame with its text events, then the
// screen text copies and orphaned OCR events; answers how many frames went.
// Raises the erase generation first, so frames captured before it began are
// not stored after it.
std::expected<uint64_t, std::string> purge_auto_screen_frames(const Db& db);

// Under the visual-recall settings locks: reads the settings, purges what
// their retention no longer allows and, while visual recall is off, the
// automatic frames. Answers the settings as read.
std::expected<capture::visual_recall::Settings, std::string> enforce_visual_recall_retention(
    const Db& db, const std::filesystem::path& settings_path);

}  // namespace ombrix_core::daemon::db::screen_frames
