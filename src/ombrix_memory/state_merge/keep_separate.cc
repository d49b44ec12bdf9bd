#include "ombrix_memory/state_merge/keep_separate.h"

#include <nlohmann/json.hpp>

#include "ombrix_base/try.h"
#include "ombrix_memory/state_merge/merge.h"
#include "ombrix_memory/state_merge/request_fields.h"

namespace ombrix_memory::state_merge {
namespace {

using state_edit::Refusal;

std::optional<int64_t> id_member(const nlohmann::json& body, const char* name) {
  const auto member = body.find(name);
  if (member == body.end()) return std::nullopt;
  return positive_id(*member);
}

}  // namespace

std::expected<KeepSeparateRequest, state_edit::Refusal> parse_keep_separate(std::string_view body) {
  nlohmann::json parsed;
  auto table = parse_entity_request(body, parsed);
  if (!table) return std::unexpected(std::move(table.error()));
  const std::optional<int64_t> id = id_member(parsed, "id");
  if (!id) return std::unexpected(Refusal{"id must be a positive integer"});
  const std::optional<int64_t> other_id = id_member(parsed, "other_id");
  if (!other_id) return std::unexpected(Refusal{"other_id must be a positive integer"});
  if (*id == *other_id) return std::unexpected(Refusal{"name two different records"});
  return KeepSeparateRequest{*table, *id, *other_id};
}

std::expected<Answer<Done>, sqlite::SqliteError> keep_separate(sqlite::Connection& connection,
                                                               const KeepSeparateRequest& request, int64_t now) {
  if (request.table != state::StateTable::People && request.table != state::StateTable::Projects) {
    return Refusal{"table must be people or projects"};
  }
  if (request.id == request.other_id) return Refusal{"name two different records"};
  if (!OMBRIX_TRY(exists(connection, request.table, request.id)) ||
      !OMBRIX_TRY(exists(connection, request.table, request.other_id))) {
    return NotFound{};
  }
  OMBRIX_TRY(connection.execute_cached(
      "INSERT OR IGNORE INTO state_merge_blocks (state_table, kept_id, split_id, created_at) VALUES (?1, ?2, ?3, ?4)",
      request.table.name(), request.id, request.other_id, now));
  return Done{};
}

}  // namespace ombrix_memory::state_merge
