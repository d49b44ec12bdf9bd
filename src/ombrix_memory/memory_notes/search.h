#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "ombrix_memory/memory_notes/note.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

namespace ombrix_memory::memory_notes {

// The notes, at most `limit`, that are not forgotten and contain any of the
// query's terms: ranked by the trigram index when every term has three or
// more characters, else found by substring and newest first. With `guarded`,
// rows that break the note invariants (ids, revisions, times, sizes) are
// never returned; with `admitted`, only those notes. An empty admitted set or
// a query without terms finds nothing.
std::expected<std::vector<Note>, sqlite::SqliteError> search_in(sqlite::Connection& connection,
                                                                std::string_view query, size_t limit, bool guarded,
                                                                const std::optional<std::set<int64_t>>& admitted);

}  // namespace ombrix_memory::memory_notes
