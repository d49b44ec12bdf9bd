#include "ombrix_memory/memory_notes/note.h"

#include "ombrix_base/try.h"

namespace ombrix_memory::memory_notes {

std::expected<Note, sqlite::SqliteError> row(const sqlite::Statement& statement) {
  Note note;
  note.id = OMBRIX_TRY(statement.column_int64(0));
  note.text = OMBRIX_TRY(statement.column_text(1));
  note.revision = OMBRIX_TRY(statement.column_int64(2));
  note.forgotten = OMBRIX_TRY(statement.column_int64(3)) != 0;
  note.created_at = OMBRIX_TRY(statement.column_int64(4));
  note.updated_at = OMBRIX_TRY(statement.column_int64(5));
  return note;
}

}  // namespace ombrix_memory::memory_notes
