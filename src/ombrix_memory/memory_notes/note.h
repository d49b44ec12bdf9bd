#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/sqlite/statement.h"

// A memory note the user (or the automatic memory) asked to keep.
namespace ombrix_memory::memory_notes {

struct Note {
  int64_t id = 0;
  std::string text = {};
  int64_t revision = 0;
  bool forgotten = false;
  int64_t created_at = 0;  // unix ms
  int64_t updated_at = 0;  // unix ms

  friend bool operator==(const Note&, const Note&) = default;
};

// The columns every note query selects, in the order `row` reads them.
inline constexpr std::string_view kNoteColumns = "id,text,revision,forgotten,created_at,updated_at";

// A note from a row of kNoteColumns.
std::expected<Note, sqlite::SqliteError> row(const sqlite::Statement& statement);

}  // namespace ombrix_memory::memory_notes
