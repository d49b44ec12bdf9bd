#include "ombrix_core/memory_startup/plaintext_swap.h"

#include <system_error>

#include <fmt/format.h>

#include "ombrix_base/sync_point.h"
#include "ombrix_core/log.h"
#include "ombrix_memory/backup/filesystem.h"
#include "ombrix_memory/connection_setup.h"
#include "ombrix_memory/plaintext_upgrade.h"

namespace ombrix_core::memory_startup {
namespace {

namespace fs = std::filesystem;

fs::path beside(const fs::path& live_path, std::string_view suffix) { return live_path.native() + std::string(suffix); }
fs::path encrypting_path(const fs::path& live_path) { return beside(live_path, ".encrypting"); }
fs::path set_aside_path(const fs::path& live_path) { return beside(live_path, ".plaintext-backup"); }

bool is_regular(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() == fs::file_type::regular;
}

bool is_absent(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() == fs::file_type::not_found;
}

// Renames and makes the rename durable.
bool durable_rename(ombrix_memory::backup::BackupFilesystem& disk, const fs::path& from, const fs::path& to) {
  return disk.rename(from, to) && disk.sync_directory(to.parent_path());
}

void remove_set_aside(ombrix_memory::backup::BackupFilesystem& disk, const fs::path& live_path) {
  const fs::path set_aside = set_aside_path(live_path);
  auto removed = ombrix_memory::backup::remove_if_present(disk, set_aside);
  if (removed) removed = disk.sync_directory(live_path.parent_path());
  if (!removed) {
    log::line(fmt::format("[quiln] could not remove the plaintext memory DB copy {} ({}); retrying at the next start",
                          set_aside.string(), removed.error().message()));
  }
}

}  // namespace

std::expected<void, DatabaseStartupFailure> restore_interrupted_swap(const fs::path& live_path) {
  const fs::path set_aside = set_aside_path(live_path);
  if (!is_regular(set_aside) || !is_absent(live_path)) return {};
  ombrix_memory::backup::RealFilesystem disk;
  if (!durable_rename(disk, set_aside, live_path)) {
    log::line("[quiln] an interrupted encryption left the plaintext memory DB aside and it cannot be put back");
    return std::unexpected(DatabaseStartupFailure::RecoveryRequired);
  }
  log::line("[quiln] an interrupted encryption was undone: the plaintext memory DB is back in place");
  return {};
}

void remove_swapped_plaintext(const fs::path& live_path, const ombrix_memory::DbKey& key) {
  if (!is_regular(set_aside_path(live_path)) || ombrix_memory::is_plaintext_db(live_path)) return;
  // Only a store that opens with the key proves the swap finished; anything
  // else keeps the plaintext copy for recovery.
  if (!ombrix_memory::open_encrypted_existing_for_upgrade(live_path, key)) return;
  ombrix_memory::backup::RealFilesystem disk;
  remove_set_aside(disk, live_path);
}

std::expected<void, DatabaseStartupFailure> encrypt_in_place(const fs::path& live_path,
                                                             const ombrix_memory::DbKey& key) {
  ombrix_memory::backup::RealFilesystem disk;
  const fs::path encrypting = encrypting_path(live_path);
  const fs::path set_aside = set_aside_path(live_path);
  const auto fail = [&] {
    (void)ombrix_memory::backup::remove_if_present(disk, encrypting);
    return std::unexpected(DatabaseStartupFailure::EncryptionUpgradeFailed);
  };

  (void)ombrix_memory::backup::remove_if_present(disk, encrypting);
  if (!ombrix_memory::encrypt_existing(live_path, encrypting, key) || !disk.sync_file(encrypting)) return fail();
  if (!is_absent(beside(live_path, "-wal"))) {
    log::line("[quiln] the plaintext memory DB is still being written elsewhere — not encrypting it now");
    return fail();
  }
  OMBRIX_SYNC_POINT("memory_startup.swap:encrypted");
  if (!durable_rename(disk, live_path, set_aside)) return fail();
  OMBRIX_SYNC_POINT("memory_startup.swap:set_aside");
  if (!durable_rename(disk, encrypting, live_path)) {
    if (!durable_rename(disk, set_aside, live_path)) {
      log::line("[quiln] the plaintext memory DB could not be put back; it is kept as " + set_aside.string());
    }
    return fail();
  }
  OMBRIX_SYNC_POINT("memory_startup.swap:in_place");
  remove_set_aside(disk, live_path);
  log::line("[quiln] memory DB encrypted in place");
  return {};
}

}  // namespace ombrix_core::memory_startup
