#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/state/table.h"

namespace ombrix_memory::state {

// Where a row's evidence comes from: the events' source and, for screen
// captures ("capture", "screen_ocr") only, the application.
struct EvidenceSource {
  std::string source;
  std::optional<std::string> app_bundle_id;
  int64_t count = 0;  // links in the group

  friend bool operator==(const EvidenceSource&, const EvidenceSource&) = default;
};

// {"source": …, "app_bundle_id": …, "count": …} in that order, without
// "app_bundle_id" when there is no application.
nlohmann::ordered_json to_json(const EvidenceSource& source);

// The row's links grouped by source (and application), largest group first,
// then by source and application (no application first); at most `limit`.
std::expected<std::vector<EvidenceSource>, sqlite::SqliteError> evidence_sources(sqlite::Connection& connection,
                                                                                 StateTable table, int64_t row_id,
                                                                                 size_t limit);

// The same for many rows in one statement, at most `limit` groups a row. Every
// row with links has an entry (empty when the limit is 0); a row without none.
std::expected<std::unordered_map<int64_t, std::vector<EvidenceSource>>, sqlite::SqliteError> evidence_sources_many(
    sqlite::Connection& connection, StateTable table, std::span<const int64_t> row_ids, size_t limit);

}  // namespace ombrix_memory::state
