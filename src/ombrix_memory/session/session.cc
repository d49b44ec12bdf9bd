#include "ombrix_memory/session/session.h"

#include <utility>

namespace ombrix_memory::session {

std::expected<Session, sqlite::SqliteError> row(const sqlite::Statement& statement) {
  auto id = statement.column_int64(0);
  if (!id) return std::unexpected(id.error());
  auto kind = statement.column_text(1);
  if (!kind) return std::unexpected(kind.error());
  auto started_at = statement.column_int64(2);
  if (!started_at) return std::unexpected(started_at.error());
  auto ended_at = statement.column_optional_int64(3);
  if (!ended_at) return std::unexpected(ended_at.error());
  auto title = statement.column_optional_text(4);
  if (!title) return std::unexpected(title.error());
  auto app = statement.column_optional_text(5);
  if (!app) return std::unexpected(app.error());
  auto occurrence = statement.column_optional_int64(6);
  if (!occurrence) return std::unexpected(occurrence.error());
  auto confidence = statement.column_double(7);
  if (!confidence) return std::unexpected(confidence.error());
  auto in_person = statement.column_int64(8);
  if (!in_person) return std::unexpected(in_person.error());
  return Session{*id,          std::move(*kind),  *started_at, *ended_at, std::move(*title),
                 std::move(*app), *occurrence, *confidence, *in_person != 0};
}

}  // namespace ombrix_memory::session
