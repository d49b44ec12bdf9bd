#include "ombrix_memory/browser_provenance/event_row.h"

#include "ombrix_base/try.h"

namespace ombrix_memory::browser_provenance {

CanonicalArray AttributedEvent::fields(bool with_bounds) const {
  CanonicalArray out;
  out.integer(id)
      .integer(ts)
      .string(source)
      .string(kind)
      .string(app_bundle_id)
      .string(window_title)
      .optional_string(thread_key)
      .optional_integer(session_id)
      .optional_integer(display_id);
  if (with_bounds) out.optional_string(window_bounds);
  return out;
}

std::expected<AttributedEvent, sqlite::SqliteError> read_attributed_event(const sqlite::Statement& row) {
  AttributedEvent event;
  event.id = OMBRIX_TRY(row.column_int64(0));
  event.ts = OMBRIX_TRY(row.column_int64(1));
  event.source = OMBRIX_TRY(row.column_text(2));
  event.kind = OMBRIX_TRY(row.column_text(3));
  event.app_bundle_id = OMBRIX_TRY(row.column_text(4));
  event.window_title = OMBRIX_TRY(row.column_text(5));
  event.thread_key = OMBRIX_TRY(row.column_optional_text(6));
  event.session_id = OMBRIX_TRY(row.column_optional_int64(7));
  event.display_id = OMBRIX_TRY(row.column_optional_int64(8));
  if (row.column_count() > 9) event.window_bounds = OMBRIX_TRY(row.column_optional_text(9));
  return event;
}

}  // namespace ombrix_memory::browser_provenance
