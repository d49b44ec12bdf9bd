#include "ombrix_memory/state_merge/merge.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <string>

#include "ombrix_base/try.h"
#include "ombrix_memory/entity_dedupe.h"
#include "ombrix_memory/state_merge/request_fields.h"

namespace ombrix_memory::state_merge {
namespace {

using state_edit::Refusal;

constexpr size_t kMostRecords = 10;

}  // namespace

std::expected<MergeRequest, state_edit::Refusal> parse_merge(std::string_view body) {
  nlohmann::json parsed;
  auto table = parse_entity_request(body, parsed);
  if (!table) return std::unexpected(std::move(table.error()));
  const auto ids = parsed.find("ids");
  if (ids == parsed.end() || !ids->is_array()) return std::unexpected(Refusal{"ids must be a list"});
  std::optional<std::vector<int64_t>> distinct = distinct_positive_ids(*ids);
  if (!distinct) return std::unexpected(Refusal{"ids must be positive integers"});
  if (distinct->size() < 2) return std::unexpected(Refusal{"name at least two different records"});
  if (distinct->size() > kMostRecords) return std::unexpected(Refusal{"too many records for one merge"});
  return MergeRequest{*table, std::move(*distinct)};
}

std::expected<bool, sqlite::SqliteError> exists(sqlite::Connection& connection, state::StateTable table, int64_t id) {
  static const std::array<std::string, 4> kExists = state::per_table("SELECT EXISTS (SELECT 1 FROM {} WHERE id = ?1)");
  return OMBRIX_TRY(connection.query_row_cached(
             kExists[table], [](const sqlite::Statement& row) { return row.column_int64(0); }, id)) != 0;
}

std::expected<Answer<MergeOutcome>, sqlite::SqliteError> merge(sqlite::Connection& connection,
                                                               const MergeRequest& request, int64_t now) {
  if (request.table != state::StateTable::People && request.table != state::StateTable::Projects) {
    return Refusal{"table must be people or projects"};
  }
  std::vector<int64_t> ids = request.ids;
  std::ranges::sort(ids);
  for (int64_t id : ids) {
    if (!OMBRIX_TRY(exists(connection, request.table, id))) return NotFound{};
  }
  const int64_t merged = OMBRIX_TRY(entity_dedupe::merge(connection, request.table, ids, std::nullopt, now));
  if (merged == 0) return Refusal{"these records cannot be merged: you split them apart, or edited both by hand"};
  for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
    if (OMBRIX_TRY(exists(connection, request.table, *id))) return MergeOutcome{*id, merged};
  }
  return Refusal{"merge left no record"};
}

}  // namespace ombrix_memory::state_merge
