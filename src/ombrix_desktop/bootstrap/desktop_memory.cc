#include "ombrix_desktop/bootstrap/desktop_memory.h"

#include "ombrix_core/local_time.h"
#include "ombrix_core/startup_health.h"
#include "ombrix_integrations/keychain_store.h"

namespace ombrix_desktop::bootstrap {

namespace {

namespace memory_startup = ombrix_core::memory_startup;
namespace keychain_store = ombrix_integrations::keychain_store;

memory_startup::SecretStore keychain() {
  return {.get = keychain_store::get_generic_secret, .set = keychain_store::set_generic_secret};
}

}  // namespace

DesktopMemory::DesktopMemory(std::shared_ptr<const ombrix_platform::app_paths::PathResolver> paths)
    : paths_(std::move(paths)),
      backups_([](memory_startup::LiveStore store) { return memory_startup::db_key_for_state(keychain(), store); }) {}

memory_startup::StartupContext DesktopMemory::startup_context(bool show_onboarding) {
  return {.app_data_dir = [paths = paths_] { return paths->app_data_dir(); },
          .show_onboarding = show_onboarding,
          .keychain = keychain(),
          .backups = &backups_,
          // The dream driver names its outcome file; until it does, the handle has none.
          .dream_outcome_path = std::nullopt,
          .clock = ombrix_core::local_time::wall_clock_ms};
}

void DesktopMemory::record_failure(memory_startup::DatabaseStartupFailure failure) {
  if (failure == memory_startup::DatabaseStartupFailure::RecoveryRequired) backups_.health().record_recovery_required();
  ombrix_core::startup_health::set_memory_db_error(failure);
}

}  // namespace ombrix_desktop::bootstrap
