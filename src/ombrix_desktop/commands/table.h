#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// The fixed set of command names the web interface can call in native code.
// The table is compiled in: nothing outside the process can add a name.
namespace ombrix_desktop::commands {

enum class ExecutionMode : uint8_t {
  // Decoded and run inside the dispatch call on the main thread.
  Synchronous,
  // Moved into a task on the asynchronous runtime, answered when it ends.
  Asynchronous,
  // Never answers: the process ends.
  EndsProcess,
};

struct CommandEntry {
  std::string_view name;
  ExecutionMode mode;
  // The subsystem whose code decodes the arguments and carries the command out.
  uint8_t subsystem;
};

inline constexpr std::size_t kShortestName = 6;
inline constexpr std::size_t kLongestName = 35;

// Every entry, sorted by name.
std::span<const CommandEntry> table();

// The entry of exactly `name` (byte for byte, case-sensitive), or null.
const CommandEntry* find(std::string_view name);

}  // namespace ombrix_desktop::commands
