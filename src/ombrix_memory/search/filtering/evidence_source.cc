#include "ombrix_memory/search/filtering/evidence_source.h"

#include <array>
#include <utility>

namespace ombrix_memory::search::filtering {

std::string evidence_source_label(std::string_view source) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kLabels = {{
      {"gcal", "calendar"},
      {"gmail", "mail"},
      {"slack", "chat"},
      {"notion", "doc"},
      {"github", "code"},
      {"linear", "issue"},
      {"capture", "window"},
      {"meeting", "meeting"},
      {"granola", "meeting notes"},
      {"screen_ocr", "screen text"},
      {"screen_text", "screen text"},
  }};
  for (const auto& [known, label] : kLabels) {
    if (source == known) return std::string(label);
  }
  return std::string(source);
}

}  // namespace ombrix_memory::search::filtering
