#include "ombrix_memory/memory_import/package/section.h"

#include <array>

namespace ombrix_memory::memory_import::package {
namespace {

constexpr std::array<std::string_view, 7> kWrittenNames = {"preference", "working_style", "goal",     "constraint",
                                                           "entity",     "relationship",  "open_loop"};

}  // namespace

std::string_view written_name(Section section) { return kWrittenNames[static_cast<size_t>(section)]; }

std::optional<Section> parse_section(std::string_view name) {
  for (size_t i = 0; i < kWrittenNames.size(); ++i) {
    if (kWrittenNames[i] == name) return static_cast<Section>(i);
  }
  return std::nullopt;
}

}  // namespace ombrix_memory::memory_import::package
