#include "ombrix_memory/state/shown_confidence.h"

#include <fmt/format.h>

#include "ombrix_memory/entity_pages.h"

namespace ombrix_memory::state {

std::string visible_floor_sql(bool project, std::string_view alias) {
  return fmt::format("CASE WHEN {1} THEN max({0}.confidence, 0.85) ELSE {0}.confidence END", alias,
                     entity_pages::visible_sql(project, alias));
}

std::string dispute_cap_sql(std::string_view alias) {
  return fmt::format(
      "CASE WHEN {0}.user_pinned = 0 AND {0}.id IN ("
      "  SELECT earlier_id FROM live_disputes UNION ALL SELECT later_id FROM live_disputes) "
      "THEN min({0}.confidence, 0.79) ELSE {0}.confidence END",
      alias);
}

}  // namespace ombrix_memory::state
