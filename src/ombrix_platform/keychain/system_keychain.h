#pragma once

#include <memory>

#include "ombrix_platform/app_paths.h"
#include "ombrix_platform/keychain/keychain.h"

namespace ombrix_platform::keychain {

// The keychain the programs use: the Secret Service of the desktop session when
// one answers, otherwise the file keychain in its own folder beside the
// application-data folder (app_paths::keychain_dir), which is said once on
// standard error. Nothing when neither can be had (no data home), with the reason.
std::expected<std::unique_ptr<Keychain>, std::string> open_system_keychain(
    const app_paths::EnvLookup& env = app_paths::process_env);

}  // namespace ombrix_platform::keychain
