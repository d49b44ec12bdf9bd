#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "ombrix_memory/browser_provenance/canonical_json.h"
#include "ombrix_memory/sqlite/statement.h"

namespace ombrix_memory::browser_provenance {

// The event columns an attribution covers, in digest order. Text bindings
// select the first nine; visual ones add the window bounds as a tenth.
struct AttributedEvent {
  int64_t id = 0;
  int64_t ts = 0;
  std::string source;
  std::string kind;
  std::string app_bundle_id;
  std::string window_title;
  std::optional<std::string> thread_key;
  std::optional<int64_t> session_id;
  std::optional<int64_t> display_id;
  std::optional<std::string> window_bounds;

  // The columns as one canonical array; the bounds only when `with_bounds`.
  CanonicalArray fields(bool with_bounds) const;
};

// Reads "id, ts, source, kind, app_bundle_id, window_title, thread_key,
// session_id, display_id" and, when the row has a tenth column, window_bounds.
std::expected<AttributedEvent, sqlite::SqliteError> read_attributed_event(const sqlite::Statement& row);

inline bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace ombrix_memory::browser_provenance
