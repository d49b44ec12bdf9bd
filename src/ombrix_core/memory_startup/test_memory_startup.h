#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_base/sync_point.h"
#include "ombrix_core/backup/desktop_backups.h"
#include "ombrix_core/memory_startup/memory_db.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_core::memory_startup::testing {

// A keychain in memory whose reads or writes can be made to refuse, counting both.
struct ScriptedKeychain {
  std::map<std::string, std::string, std::less<>> items;
  std::optional<int32_t> refuse_reads;
  std::optional<int32_t> refuse_writes;
  std::vector<std::string> read_names;
  int writes = 0;

  SecretStore store() {
    namespace keychain = ombrix_platform::keychain;
    return {.get = [this](std::string_view name) -> std::expected<keychain::Secret, keychain::Status> {
              read_names.emplace_back(name);
              if (refuse_reads) return std::unexpected(*refuse_reads);
              auto found = items.find(name);
              if (found == items.end()) return std::unexpected(keychain::kItemNotFound);
              return keychain::Secret(found->second);
            },
            .set = [this](std::string_view name, const keychain::Secret& secret) -> keychain::Status {
              ++writes;
              if (refuse_writes) return *refuse_writes;
              items[std::string(name)] = std::string(secret.view());
              return keychain::kSuccess;
            }};
  }
};

// An application-data folder, its keychain and backups, and the start-up
// context over them; `data_dir()` is where the memory goes.
class MemoryStartupTest : public ::testing::Test {
 protected:
  static constexpr int64_t kNow = 1'800'000'000'000;

  std::filesystem::path data_dir() const { return app_.path(); }
  std::filesystem::path live_path() const { return app_ / "memory.db"; }

  StartupContext context() {
    return {.app_data_dir = [this] { return std::expected<std::filesystem::path, std::string>(app_.path()); },
            .show_onboarding = false,
            .keychain = keychain_.store(),
            .backups = &backups_,
            .dream_outcome_path = std::nullopt,
            .clock = [] { return kNow; }};
  }

  // The stages the start-up reports while `run` runs, in order.
  template <class Run>
  std::vector<std::string> stages_of(Run&& run) {
    std::vector<std::string> stages;
    ombrix_base::sync_point::Scope scope;
    for (const char* stage : {"unlocking", "checking", "encrypting", "backing_up", "updating", "opening"}) {
      scope.on(std::string("startup_health.stage:") + stage, [&stages, stage] { stages.emplace_back(stage); });
    }
    run();
    return stages;
  }

  ombrix_memory::testing::TempDir app_;
  ScriptedKeychain keychain_;
  backup::DesktopBackups backups_{[this](LiveStore store) { return db_key_for_state(keychain_.store(), store); }};
};

}  // namespace ombrix_core::memory_startup::testing
