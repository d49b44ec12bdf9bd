#include "ombrix_platform/app_paths.h"

#include <cstdlib>

namespace ombrix_platform::app_paths {
namespace {

// An absolute folder named by the variable, or nothing when it is unset, empty or relative.
std::optional<std::filesystem::path> absolute_folder(const EnvLookup& env, std::string_view name) {
  std::optional<std::string> value = env(name);
  if (!value || value->empty()) return std::nullopt;
  std::filesystem::path folder(*value);
  if (!folder.is_absolute()) return std::nullopt;
  return folder;
}

std::expected<std::filesystem::path, std::string> data_home(const EnvLookup& env) {
  if (auto folder = absolute_folder(env, "XDG_DATA_HOME")) return *folder;
  if (auto home = absolute_folder(env, "HOME")) return *home / ".local" / "share";
  return std::unexpected("no data home: neither XDG_DATA_HOME nor HOME names an absolute folder");
}

}  // namespace

std::optional<std::string> process_env(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::expected<std::filesystem::path, std::string> app_data_dir(const EnvLookup& env) {
  auto home = data_home(env);
  if (!home) return home;
  return *home / kApplicationId;
}

std::expected<std::filesystem::path, std::string> keychain_dir(const EnvLookup& env) {
  auto home = data_home(env);
  if (!home) return home;
  return *home / (std::string(kApplicationId) + "-keychain");
}

std::expected<std::filesystem::path, std::string> XdgPathResolver::app_data_dir() const {
  return app_paths::app_data_dir(env_);
}

}  // namespace ombrix_platform::app_paths
