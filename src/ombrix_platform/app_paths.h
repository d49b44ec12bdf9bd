#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Where the programs keep their files. All three programs resolve the
// application-data folder here, from the XDG base-directory variables, so the
// desktop application and the servers always agree on it.
namespace ombrix_platform::app_paths {

// The application's identifier: the name of its folder in the user's data home.
inline constexpr std::string_view kApplicationId = "com.tavrel.ombrixai";

// Reads one environment variable; nothing when it is unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The process environment.
std::optional<std::string> process_env(std::string_view name);

// "$XDG_DATA_HOME/com.tavrel.ombrixai", or "$HOME/.local/share/com.tavrel.ombrixai"
// when XDG_DATA_HOME is unset, empty or relative (the base-directory rules say
// a relative value is to be ignored). An error text when neither gives an
// absolute folder. Nothing is created.
std::expected<std::filesystem::path, std::string> app_data_dir(const EnvLookup& env = process_env);

// The folder of the file keychain: a sibling of the application-data folder,
// "$XDG_DATA_HOME/com.tavrel.ombrixai-keychain", so that the secrets never sit
// inside the folder whose data they protect (nor in a copy of it).
std::expected<std::filesystem::path, std::string> keychain_dir(const EnvLookup& env = process_env);

// The shell's path resolver. Components that need the application-data folder
// ask the resolver they were given, so tests can point them anywhere.
class PathResolver {
 public:
  virtual ~PathResolver() = default;
  virtual std::expected<std::filesystem::path, std::string> app_data_dir() const = 0;
};

// Resolves from the XDG variables as app_data_dir above.
class XdgPathResolver final : public PathResolver {
 public:
  explicit XdgPathResolver(EnvLookup env = process_env) : env_(std::move(env)) {}
  std::expected<std::filesystem::path, std::string> app_data_dir() const override;

 private:
  EnvLookup env_;
};

}  // namespace ombrix_platform::app_paths
