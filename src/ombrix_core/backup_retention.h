#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

// The user's choice of how many days verified backup snapshots are kept,
// stored as "backup.json" next to the memory. Reading never fails: anything
// that is not a valid setting reads as the default.
namespace ombrix_core::backup_retention {

inline constexpr uint32_t kMinDays = 1;
inline constexpr uint32_t kMaxDays = 30;
inline constexpr uint32_t kDefaultDays = 7;
inline constexpr int64_t kDayMs = 86'400'000;

// "backup.json" beside the backups folder `backups_dir`; the bare relative
// name when that folder has no parent.
std::filesystem::path resolve_path(const std::filesystem::path& backups_dir);

// Nothing when `days` is within 1 to 30; otherwise the message the set command answers.
std::optional<std::string> range_error(uint64_t days);

// The stored days when `bytes` is one JSON object holding "retention_days"
// exactly once as an in-range whole number; the default otherwise.
uint32_t parse_settings_bytes(std::string_view bytes);

// The days stored at `path`; the default when the file cannot be read.
uint32_t load(const std::filesystem::path& path);

// Writes {"retention_days":N} atomically (private temporary file, flushed,
// renamed, folder flushed). The range is the caller's to check.
std::expected<void, std::string> save(const std::filesystem::path& path, uint32_t days);

// The status object of the settings page (members in alphabetical order);
// "snapshots" is null without a list of snapshot times.
nlohmann::json status_json(uint32_t days, std::optional<std::span<const int64_t>> snapshot_times);

}  // namespace ombrix_core::backup_retention
