#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ombrix_base/testing/manual_clock.h"
#include "ombrix_memory/backup/coordinator.h"
#include "ombrix_memory/backup/test_filesystem.h"
#include "ombrix_memory/connection_setup.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_memory::backup::testing {

// Counts the pauses instead of waiting them out; a test may act at each one.
class CountingSleeper final : public BackupSleeper {
 public:
  void sleep(std::chrono::nanoseconds duration) override {
    ++pauses;
    slept += duration;
    if (on_pause) on_pause(pauses);
  }
  int pauses = 0;
  std::chrono::nanoseconds slept{0};
  std::function<void(int)> on_pause;
};

// A live memory with a few rows, an empty private backups folder and a
// coordinator over it with the desktop's settings, a fault-injecting disk, a
// counting sleeper and a manual clock.
class BackupTest : public ::testing::Test {
 public:
  static constexpr int64_t kDayMs = 86'400'000;
  static constexpr int64_t kWeekMs = 7 * kDayMs;  // the desktop's first retention window
  static constexpr int64_t kNow = 1'800'000'000'000;
  using Op = FaultyFilesystem::Op;

 protected:
  BackupTest() {
    if (!fs_->ensure_private_directory(dir_ / "backups")) throw std::runtime_error("no backups folder");
    backups_ = *fs_->canonicalize(dir_ / "backups");
    coordinator_.emplace(backups_, BackupSettings{}, fs_, sleeper_, clock_, kWeekMs);
    auto made = live_.execute_batch(
        "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT NOT NULL) STRICT;"
        "INSERT INTO notes (body) VALUES ('first'), ('second'), ('third');");
    if (!made) throw std::runtime_error(made.error().to_string());
  }

  // Prepares, copies and publishes one snapshot of the live memory.
  std::expected<PublishedSnapshot, BackupError> snapshot(int64_t timestamp_ms, std::string_view token = "tok",
                                                         bool rotate = false) {
    auto prepared = coordinator_->prepare_snapshot(key_, timestamp_ms, token);
    if (!prepared) return std::unexpected(prepared.error());
    auto pending = coordinator_->copy_prepared_to_closed(live_, std::move(*prepared));
    if (!pending) return std::unexpected(pending.error());
    return coordinator_->publish(key_, std::move(*pending), rotate);
  }

  // The rows of the notes table in a snapshot, read without changing it.
  int64_t count_notes(const std::filesystem::path& snapshot) const {
    auto copy = sqlite::Connection::open(snapshot, sqlite::kOpenReadOnly);
    if (!copy || !apply_key(*copy, key_)) return -1;
    auto count =
        copy->query_row("SELECT count(*) FROM notes", [](const sqlite::Statement& row) { return row.column_int64(0); });
    return count ? *count : -1;
  }

  // The names in the backups folder.
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(backups_)) found.insert(entry.path().filename());
    return found;
  }

  // Copies a snapshot file to another name in the folder, private like the original.
  std::filesystem::path copy_as(const std::filesystem::path& from, const std::string& name) const {
    const std::filesystem::path to = backups_ / name;
    std::filesystem::copy_file(from, to);
    std::filesystem::permissions(to, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return to;
  }
  // A private file in the folder that is no database.
  std::filesystem::path garbage(const std::string& name) const {
    const std::filesystem::path path = backups_ / name;
    std::ofstream(path) << std::string(4096, 'g');
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return path;
  }

  ombrix_memory::testing::TempDir dir_;
  DbKey key_ = ombrix_memory::testing::test_key();
  sqlite::Connection live_ = ombrix_memory::testing::open_encrypted(dir_ / "memory.db", key_);
  std::shared_ptr<FaultyFilesystem> fs_ = std::make_shared<FaultyFilesystem>();
  std::shared_ptr<CountingSleeper> sleeper_ = std::make_shared<CountingSleeper>();
  std::shared_ptr<ombrix_base::testing::ManualClock> clock_ = std::make_shared<ombrix_base::testing::ManualClock>();
  std::filesystem::path backups_;
  std::optional<BackupCoordinator> coordinator_;
};

}  // namespace ombrix_memory::backup::testing
