#include "ombrix_memory/memory_import/package/platform.h"

#include <array>

namespace ombrix_memory::memory_import::package {
namespace {

constexpr std::array<std::string_view, 5> kNames = {"chatgpt", "claude", "cursor", "other", "computer_history"};

}  // namespace

std::string_view platform_name(Platform platform) { return kNames[static_cast<size_t>(platform)]; }

std::optional<Platform> parse_platform(std::string_view name) {
  for (size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return static_cast<Platform>(i);
  }
  return std::nullopt;
}

}  // namespace ombrix_memory::memory_import::package
