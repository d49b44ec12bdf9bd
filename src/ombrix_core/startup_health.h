#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "ombrix_core/backup/health.h"
#include "ombrix_core/daemon/db.h"
#include "ombrix_core/memory_startup/failure.h"

// Why the desktop's memory handle does not exist (yet): the stage its
// background start-up has reached and, after a failure, the failure class.
// One process-wide record, written by the start-up and read by every command
// that needs the memory. Its texts are all static.
namespace ombrix_core::startup_health {

// "unlocking", "checking", "encrypting", "backing_up", "updating", "opening".
inline constexpr std::string_view kUnlocking = "unlocking";
inline constexpr std::string_view kChecking = "checking";
inline constexpr std::string_view kEncrypting = "encrypting";
inline constexpr std::string_view kBackingUp = "backing_up";
inline constexpr std::string_view kUpdating = "updating";
inline constexpr std::string_view kOpening = "opening";

struct Record {
  std::optional<std::string_view> stage;
  std::optional<std::string_view> memory_db_error;
};

// Replaces the stage; a recorded failure stays. `stage` must be one of the constants above.
void set_memory_stage(std::string_view stage);
// Records the failure class; the stage stays.
void set_memory_db_error(memory_startup::DatabaseStartupFailure failure);
// A copy of the record: both empty before the first write.
Record record();

// "memory_unavailable" once a failure is recorded, "memory_starting" before.
std::string_view missing_memory_reason();
// The registered handle, or the reason it is missing as the error text.
std::expected<daemon::db::Db, std::string> memory(const std::optional<daemon::db::Db>& registered);

// What the health command reads besides the record and the backup health,
// each asked at the moment the command needs it.
struct Sources {
  const backup::BackupHealth* backup_health = nullptr;            // the desktop's backup health
  std::function<std::optional<daemon::db::Db>()> registered_db;  // the application's handle, once registered
  std::function<bool()> accessibility_trusted;                   // the platform's trust check
  std::function<bool()> onboarding_complete;                     // the onboarding owner's completion check
};

// The answer of the `startup_health` command, members in their fixed order.
nlohmann::ordered_json startup_health(const Sources& sources);

// The `retry_startup` command: relaunches through `relaunch` (which does not
// return) when a failure is recorded; otherwise "No startup recovery is needed.".
std::expected<void, std::string> retry_startup(const std::function<void()>& relaunch);

}  // namespace ombrix_core::startup_health
