#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "ombrix_platform/app_paths.h"

namespace ombrix_platform::testing {

// A path resolver that answers the folder it was given, or fails when given none.
class FixedPathResolver final : public app_paths::PathResolver {
 public:
  explicit FixedPathResolver(std::optional<std::filesystem::path> folder) : folder_(std::move(folder)) {}
  std::expected<std::filesystem::path, std::string> app_data_dir() const override {
    if (!folder_) return std::unexpected("no application-data folder");
    return *folder_;
  }

 private:
  std::optional<std::filesystem::path> folder_;
};

}  // namespace ombrix_platform::testing
