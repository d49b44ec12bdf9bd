#include "ombrix_memory/session/session.h"

#include <utility>

#include "ombrix_base/try.h"

namespace ombrix_memory::session {

std::expected<Session, sqlite::SqliteError> row(const sqlite::Statement& statement) {
  auto id = OMBRIX_TRY(statement.column_int64(0));
  auto kind = OMBRIX_TRY(statement.column_text(1));
  auto started_at = OMBRIX_TRY(statement.column_int64(2));
  auto ended_at = OMBRIX_TRY(statement.column_optional_int64(3));
  auto title = OMBRIX_TRY(statement.column_optional_text(4));
  auto app = OMBRIX_TRY(statement.column_optional_text(5));
  auto occurrence = OMBRIX_TRY(statement.column_optional_int64(6));
  auto confidence = OMBRIX_TRY(statement.column_double(7));
  auto in_person = OMBRIX_TRY(statement.column_int64(8));
  return Session{id,         std::move(kind), started_at,    ended_at, std::move(title), std::move(app),
                 occurrence, confidence,      in_person != 0};
}

}  // namespace ombrix_memory::session
