#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ombrix_memory::memory_import::package {

// The kind of an imported item, in the order items are read and listed.
enum class Section : uint8_t {
  Preference,
  WorkingStyle,
  Goal,
  Constraint,
  Entity,
  Relationship,
  OpenLoop,
};

// "preference", "working_style", "goal", "constraint", "entity",
// "relationship" or "open_loop": the name a section is written and stored as.
std::string_view written_name(Section section);

// The section written as exactly `name`.
std::optional<Section> parse_section(std::string_view name);

}  // namespace ombrix_memory::memory_import::package
