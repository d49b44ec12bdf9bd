#include "ombrix_core/memory_startup/compression.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "ombrix_memory/ascii.h"

namespace ombrix_core::memory_startup {
namespace {

std::optional<uint64_t> unsigned_decimal(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<CompressionSettings> compression_from_env() {
  const char* flag = std::getenv("OMBRIX_COMPRESSION");
  if (flag == nullptr) return std::nullopt;
  if (std::string_view(flag) != "1" && ombrix_memory::ascii_lower(flag) != "on") return std::nullopt;
  CompressionSettings settings{.enabled = true};
  if (const char* budget = std::getenv("OMBRIX_COMPRESSION_BUDGET")) {
    settings.budget = unsigned_decimal(budget).value_or(settings.budget);
  }
  return settings;
}

}  // namespace ombrix_core::memory_startup
