#include "ombrix_memory/maintenance/fts_compact/tables.h"

#include <algorithm>
#include <string>

#include "ombrix_base/try.h"

namespace ombrix_memory::maintenance::fts_compact {
namespace {

constexpr std::string_view kTables[] = {"event_fts", "search_documents_fts", "knowledge_entities_fts"};

// The engine's row id of a leaf: segment id above bit 37, page number below.
constexpr int kSegmentShift = 37;
// Segment ids from here on put their leaves beyond the largest row id, where no row can be.
constexpr uint64_t kFirstUnaddressableSegment = uint64_t{1} << (63 - kSegmentShift);
constexpr int64_t kLeavesSampled = 32;
constexpr int64_t kLeafSlackBytes = 32;

std::string shadow(std::string_view table, std::string_view suffix) {
  return "\"" + std::string(table) + std::string(suffix) + "\"";
}

std::expected<int64_t, sqlite::SqliteError> config_value(sqlite::Connection& connection, std::string_view table,
                                                         std::string_view key, int64_t unset) {
  auto value = OMBRIX_TRY(connection.query_optional_row(
      "SELECT v FROM " + shadow(table, "_config") + " WHERE k = ?1",
      [](const sqlite::Statement& row) { return row.column_int64(0); }, key));
  return value.value_or(unset);
}

}  // namespace

std::expected<std::string_view, Error> checked(std::string_view table) {
  for (std::string_view known : kTables) {
    if (table == known) return known;
  }
  return std::unexpected(RefusedTable{std::string(table)});
}

std::expected<std::optional<std::vector<uint8_t>>, sqlite::SqliteError> structure_record(
    sqlite::Connection& connection, std::string_view table) {
  return connection.query_optional_row("SELECT block FROM " + shadow(table, "_data") + " WHERE id = 10",
                                       [](const sqlite::Statement& row) { return row.column_blob(0); });
}

std::expected<int64_t, sqlite::SqliteError> configured_pgsz(sqlite::Connection& connection, std::string_view table) {
  return config_value(connection, table, "pgsz", 4'050);
}

std::expected<int64_t, sqlite::SqliteError> configured_usermerge(sqlite::Connection& connection,
                                                                 std::string_view table) {
  return config_value(connection, table, "usermerge", 4);
}

std::expected<bool, sqlite::SqliteError> leaves_larger_than(sqlite::Connection& connection, std::string_view table,
                                                            const Segment& segment, int64_t page_size) {
  if (segment.id >= kFirstUnaddressableSegment) return false;
  const int64_t base = static_cast<int64_t>(uint64_t{segment.id} << kSegmentShift);
  const int64_t first = base + segment.first_leaf;
  const int64_t last = std::min<int64_t>(base + segment.last_leaf, first + kLeavesSampled - 1);
  auto longest = OMBRIX_TRY(connection.query_row(
      "SELECT max(length(block)) FROM " + shadow(table, "_data") + " WHERE id BETWEEN ?1 AND ?2",
      [](const sqlite::Statement& row) { return row.column_optional_int64(0); }, first, last));
  // Subtracting from the length, which is never negative, cannot overflow whatever the configuration holds.
  return longest.has_value() && *longest - kLeafSlackBytes > page_size;
}

}  // namespace ombrix_memory::maintenance::fts_compact
