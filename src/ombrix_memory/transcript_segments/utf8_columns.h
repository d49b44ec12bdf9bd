#pragma once

#include <expected>
#include <optional>
#include <string>

#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/sqlite/statement.h"

// Transcript readers hand text on to the interface and to model prompts, so a
// text column that is not valid UTF-8 fails the read instead of passing bytes on.
namespace ombrix_memory::transcript_segments {

std::expected<std::string, sqlite::SqliteError> utf8_column(const sqlite::Statement& row, int column);
std::expected<std::optional<std::string>, sqlite::SqliteError> optional_utf8_column(const sqlite::Statement& row,
                                                                                    int column);

}  // namespace ombrix_memory::transcript_segments
