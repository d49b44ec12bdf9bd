#include "ombrix_memory/transcript_segments/utf8_columns.h"

#include "ombrix_redact/unicode.h"

namespace ombrix_memory::transcript_segments {

namespace {

bool valid_utf8(std::string_view text) {
  namespace unicode = ombrix_redact::unicode;
  for (size_t pos = 0; pos < text.size();) {
    const auto decoded = unicode::decode_at(text, pos);
    if (decoded.code_point == unicode::kInvalidByte) return false;
    pos += decoded.length;
  }
  return true;
}

}  // namespace

std::expected<std::string, sqlite::SqliteError> utf8_column(const sqlite::Statement& row, int column) {
  auto text = row.column_text(column);
  if (text && !valid_utf8(*text)) {
    return std::unexpected(sqlite::SqliteError::of(sqlite::SqliteErrorKind::InvalidUtf8,
                                                   "column " + std::to_string(column)));
  }
  return text;
}

std::expected<std::optional<std::string>, sqlite::SqliteError> optional_utf8_column(const sqlite::Statement& row,
                                                                                    int column) {
  auto storage = row.column_class(column);
  if (!storage) return std::unexpected(storage.error());
  if (*storage == sqlite::StorageClass::Null) return std::optional<std::string>();
  auto text = utf8_column(row, column);
  if (!text) return std::unexpected(text.error());
  return std::optional<std::string>(std::move(*text));
}

}  // namespace ombrix_memory::transcript_segments
