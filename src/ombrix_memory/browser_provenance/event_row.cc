#include "ombrix_memory/browser_provenance/event_row.h"

#include <utility>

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
  auto id = row.column_int64(0);
  if (!id) return std::unexpected(id.error());
  auto ts = row.column_int64(1);
  if (!ts) return std::unexpected(ts.error());
  auto source = row.column_text(2);
  if (!source) return std::unexpected(source.error());
  auto kind = row.column_text(3);
  if (!kind) return std::unexpected(kind.error());
  auto app = row.column_text(4);
  if (!app) return std::unexpected(app.error());
  auto title = row.column_text(5);
  if (!title) return std::unexpected(title.error());
  auto thread_key = row.column_optional_text(6);
  if (!thread_key) return std::unexpected(thread_key.error());
  auto session_id = row.column_optional_int64(7);
  if (!session_id) return std::unexpected(session_id.error());
  auto display_id = row.column_optional_int64(8);
  if (!display_id) return std::unexpected(display_id.error());
  if (row.column_count() > 9) {
    auto bounds = row.column_optional_text(9);
    if (!bounds) return std::unexpected(bounds.error());
    event.window_bounds = std::move(*bounds);
  }
  event.id = *id;
  event.ts = *ts;
  event.source = std::move(*source);
  event.kind = std::move(*kind);
  event.app_bundle_id = std::move(*app);
  event.window_title = std::move(*title);
  event.thread_key = std::move(*thread_key);
  event.session_id = *session_id;
  event.display_id = *display_id;
  return event;
}

}  // namespace ombrix_memory::browser_provenance
