#include "ombrix_core/memory_startup/memory_db.h"

#include <sys/stat.h>

#include <array>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "ombrix_core/backup/desktop_backups.h"
#include "ombrix_core/daemon/db/dream_cycle.h"
#include "ombrix_core/daemon/db/visual_recall.h"
#include "ombrix_core/log.h"
#include "ombrix_core/memory_startup/backup_then_migrate.h"
#include "ombrix_core/memory_startup/classify_open_error.h"
#include "ombrix_core/memory_startup/data_dir.h"
#include "ombrix_core/memory_startup/live_store.h"
#include "ombrix_core/memory_startup/plaintext_swap.h"
#include "ombrix_core/memory_startup/side_connections.h"
#include "ombrix_core/startup_health.h"
#include "ombrix_memory/connection_setup.h"
#include "ombrix_memory/embedded/migrations.h"
#include "ombrix_memory/migrations.h"
#include "ombrix_memory/plaintext_upgrade.h"

namespace ombrix_core::memory_startup {
namespace {

namespace fs = std::filesystem;
using daemon::db::Db;

// The items read once at start so that later reads come from the keychain store's cache.
constexpr std::array<std::string_view, 6> kWarmedItems{
    "memory-db-key", "quendrak-batch", "composio-api-key", "deepgram-asr", "google-oauth-client-id",
    "google-oauth-client-secret"};

void warm_keychain(const SecretStore& keychain) {
  for (std::string_view item : kWarmedItems) {
    if (auto value = keychain.get(item)) log::line(fmt::format("[keychain] warmed {} ({} bytes)", item, value->size()));
  }
}

std::expected<fs::path, DatabaseStartupFailure> prepare_data_dir(const StartupContext& context) {
  auto app_data = context.app_data_dir();
  if (!app_data) return std::unexpected(DatabaseStartupFailure::StorageUnavailable);
  const fs::path data_dir = memory_data_dir(*app_data);
  if (const std::string suffix = data_suffix(); !suffix.empty()) {
    log::line("[quiln] OMBRIX_DATA_SUFFIX set — using an isolated store: " + suffix);
  }
  std::error_code error;
  fs::create_directories(data_dir, error);
  if (error || ::chmod(data_dir.c_str(), 0700) != 0) return std::unexpected(DatabaseStartupFailure::StorageUnavailable);
  return data_dir;
}

// Opens an existing store and brings it to the current schema.
std::expected<Db, DatabaseStartupFailure> open_existing(const fs::path& live_path, const ombrix_memory::DbKey& key,
                                                        const StartupContext& context) {
  auto connection = ombrix_memory::open_encrypted_existing_for_upgrade(live_path, key);
  if (!connection) return std::unexpected(DatabaseStartupFailure::RecoveryRequired);
  auto version = ombrix_memory::schema_version(*connection);
  const std::optional<uint32_t> read = version ? *version : std::nullopt;
  // A store without a readable version, or without any history, is copied first.
  const bool backup_needed = !read || *read < ombrix_memory::embedded::migrations::kLatestVersion;
  const MigrationContext migration{
      .key = key, .clock = context.clock, .backups = *context.backups, .schema_version = read};
  if (auto failed = backup_then_migrate(*connection, backup_needed, migration)) return std::unexpected(*failed);
  return Db::from_migrated_connection(std::move(*connection), context.clock);
}

// Creates a new store, or opens and migrates the existing one.
std::expected<Db, DatabaseStartupFailure> open_store(LiveStore store, const fs::path& live_path,
                                                     const ombrix_memory::DbKey& key, const StartupContext& context) {
  if (store == LiveStore::Existing) return open_existing(live_path, key, context);
  auto created = Db::open_encrypted(live_path, key, context.clock);
  if (!created) return std::unexpected(classify_open_error(created.error()));
  return std::move(*created);
}

}  // namespace

MemoryStartupOutcome memory_db(const StartupContext& context) {
  startup_health::set_memory_stage(startup_health::kUnlocking);
  if (!context.show_onboarding) warm_keychain(context.keychain);

  auto data_dir = prepare_data_dir(context);
  if (!data_dir) return std::unexpected(data_dir.error());
  const fs::path live_path = *data_dir / "memory.db";
  log::line("[quiln] memory DB: " + live_path.string());
  context.backups->install_runtime(*data_dir, live_path);

  if (auto restored = restore_interrupted_swap(live_path); !restored) return std::unexpected(restored.error());
  auto store = classify_live_store(live_path);
  if (!store) return std::unexpected(store.error());
  auto key = db_key_for_state(context.keychain, *store);
  if (!key) return std::unexpected(key.error());
  startup_health::set_memory_stage(startup_health::kChecking);

  if (*store == LiveStore::Existing) remove_swapped_plaintext(live_path, *key);
  if (ombrix_memory::is_plaintext_db(live_path)) {
    startup_health::set_memory_stage(startup_health::kEncrypting);
    log::line("[quiln] existing plaintext memory DB found — encrypting it");
    if (auto encrypted = encrypt_in_place(live_path, *key); !encrypted) return std::unexpected(encrypted.error());
  }

  auto opened = open_store(*store, live_path, *key, context);
  if (!opened) return std::unexpected(opened.error());

  startup_health::set_memory_stage(startup_health::kOpening);
  Db db = with_side_connections(std::move(*opened), live_path, *key);
  db = daemon::db::dream_cycle::with_dream_outcome_path(std::move(db), context.dream_outcome_path);
  db = daemon::db::visual_recall::with_visual_recall_settings_path(std::move(db), *data_dir / "visual_recall.json");
  return OpenedMemory{.db = std::move(db), .compression = compression_from_env()};
}

}  // namespace ombrix_core::memory_startup
