#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "ombrix_memory/maintenance/fts_compact/error.h"
#include "ombrix_memory/maintenance/fts_compact/structure.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

// The full-text tables the compaction works on and what it reads of their
// shadow tables. Only an accepted name is ever written into a statement.
namespace ombrix_memory::maintenance::fts_compact {

// "event_fts", "search_documents_fts" or "knowledge_entities_fts", as the
// program's own constant; any other name is refused.
std::expected<std::string_view, Error> checked(std::string_view table);

// The table's structure record; nothing when the index has none yet.
std::expected<std::optional<std::vector<uint8_t>>, sqlite::SqliteError> structure_record(
    sqlite::Connection& connection, std::string_view table);

// The configured leaf page size ('pgsz'), 4050 when never set.
std::expected<int64_t, sqlite::SqliteError> configured_pgsz(sqlite::Connection& connection, std::string_view table);
// The segment count at which the engine starts a merge of its own accord ('usermerge'), 4 when never set.
std::expected<int64_t, sqlite::SqliteError> configured_usermerge(sqlite::Connection& connection,
                                                                 std::string_view table);

// True when a leaf among the segment's first 32 is longer than `page_size`
// plus 32 bytes: the pages were written for a larger page size and a merge
// would rewrite them at the configured one. False when none is stored.
std::expected<bool, sqlite::SqliteError> leaves_larger_than(sqlite::Connection& connection, std::string_view table,
                                                            const Segment& segment, int64_t page_size);

}  // namespace ombrix_memory::maintenance::fts_compact
