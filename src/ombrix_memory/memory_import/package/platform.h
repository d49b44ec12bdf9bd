#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ombrix_memory::memory_import::package {

// Where an import came from.
enum class Platform : uint8_t { Chatgpt, Claude, Cursor, Other, ComputerHistory };

// "chatgpt", "claude", "cursor", "other" or "computer_history".
std::string_view platform_name(Platform platform);

// The platform written as exactly `name`.
std::optional<Platform> parse_platform(std::string_view name);

}  // namespace ombrix_memory::memory_import::package
