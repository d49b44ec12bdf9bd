#include "ombrix_memory/transcript_segments/utf8_columns.h"

#include "ombrix_base/try.h"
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
  std::string text = OMBRIX_TRY(row.column_text(column));
  if (!valid_utf8(text)) {
    return std::unexpected(sqlite::SqliteError::of(sqlite::SqliteErrorKind::InvalidUtf8,
                                                   "column " + std::to_string(column)));
  }
  return text;
}

std::expected<std::optional<std::string>, sqlite::SqliteError> optional_utf8_column(const sqlite::Statement& row,
                                                                                    int column) {
  if (OMBRIX_TRY(row.column_class(column)) == sqlite::StorageClass::Null) return std::optional<std::string>();
  return std::optional<std::string>(OMBRIX_TRY(utf8_column(row, column)));
}

}  // namespace ombrix_memory::transcript_segments
