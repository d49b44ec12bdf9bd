#include "ombrix_memory/hot/projection.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ombrix_redact/unicode.h"

namespace ombrix_memory::hot {
namespace {

using sqlite::SqliteError;
using sqlite::SqliteErrorKind;
using sqlite::StorageClass;

// Whether `tail` (shorter than four bytes) is the start of a well-formed UTF-8
// sequence that the byte cut ended before its last byte.
bool is_cut_sequence(std::string_view tail) {
  const auto lead = static_cast<uint8_t>(tail[0]);
  size_t length = 0;
  uint8_t second_low = 0x80;
  uint8_t second_high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) second_low = 0xA0;   // no overlong forms
    if (lead == 0xED) second_high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_low = 0x90;   // no overlong forms
    if (lead == 0xF4) second_high = 0x8F;  // nothing above U+10FFFF
  } else {
    return false;
  }
  if (tail.size() >= length) return false;
  for (size_t i = 1; i < tail.size(); ++i) {
    const auto byte = static_cast<uint8_t>(tail[i]);
    const uint8_t low = i == 1 ? second_low : 0x80;
    const uint8_t high = i == 1 ? second_high : 0xBF;
    if (byte < low || byte > high) return false;
  }
  return true;
}

// The bytes of `text` that are valid UTF-8 once a character cut at the end is
// dropped; nothing when anything else is invalid.
std::optional<std::string> decoded_prefix(std::string text) {
  for (size_t pos = 0; pos < text.size();) {
    const auto decoded = ombrix_redact::unicode::decode_at(text, pos);
    if (decoded.code_point == ombrix_redact::unicode::kInvalidByte) {
      if (!is_cut_sequence(std::string_view(text).substr(pos))) return std::nullopt;
      text.resize(pos);
      break;
    }
    pos += decoded.length;
  }
  return text;
}

// Reads one row, keeping the first error so the mapping reads as a list of fields.
class RowReader {
 public:
  explicit RowReader(const sqlite::Statement& row) : row_(row) {}

  const std::optional<SqliteError>& error() const { return error_; }

  int64_t integer(int column) { return keep(row_.column_int64(column)).value_or(0); }

  std::optional<int64_t> optional_integer(int column) {
    return keep(row_.column_optional_int64(column)).value_or(std::nullopt);
  }

  std::string text(int column) { return optional_text(column, false).value_or(std::string()); }

  std::optional<std::string> optional_text(int column) { return optional_text(column, true); }

 private:
  template <class T>
  std::optional<T> keep(std::expected<T, SqliteError> value) {
    if (error_) return std::nullopt;
    if (!value) {
      error_ = value.error();
      return std::nullopt;
    }
    return std::move(*value);
  }

  std::optional<std::string> optional_text(int column, bool null_allowed) {
    const auto storage = keep(row_.column_class(column));
    if (!storage) return std::nullopt;
    if (*storage == StorageClass::Null && null_allowed) return std::nullopt;
    const auto bytes = keep(row_.column_blob(column));
    if (!bytes) return std::nullopt;
    auto decoded = decoded_prefix(std::string(bytes->begin(), bytes->end()));
    if (!decoded) error_ = SqliteError::of(SqliteErrorKind::InvalidUtf8, "column " + std::to_string(column));
    return decoded;
  }

  const sqlite::Statement& row_;
  std::optional<SqliteError> error_;
};

// SQLite's substr answers NULL for an empty blob, so an empty label arrives as
// a NULL prefix beside a known length; only a NULL length means a NULL column.
std::optional<std::string> label(std::optional<std::string> prefix, std::optional<int64_t> full_bytes) {
  if (!prefix && full_bytes) return std::string();
  return prefix;
}

bool cut(const std::string& text, int64_t full_bytes) { return static_cast<int64_t>(text.size()) < full_bytes; }

bool cut(const std::optional<std::string>& text, std::optional<int64_t> full_bytes) {
  return text && full_bytes && cut(*text, *full_bytes);
}

}  // namespace

std::expected<HotEvent, sqlite::SqliteError> hot_event_from_row(const sqlite::Statement& row) {
  RowReader read(row);
  HotEvent event;
  event.id = read.integer(0);
  event.ts = read.integer(1);
  event.last_seen_at = read.integer(2);
  event.source = read.text(3);
  const int64_t source_bytes = read.integer(4);
  event.kind = read.text(5);
  const int64_t kind_bytes = read.integer(6);
  event.app_bundle_id = read.optional_text(7);
  const auto app_bundle_id_bytes = read.optional_integer(8);
  event.window_title = read.optional_text(9);
  const auto window_title_bytes = read.optional_integer(10);
  event.thread_key = read.optional_text(11);
  const auto thread_key_bytes = read.optional_integer(12);
  event.content = read.text(13);
  event.content_chars = std::max<int64_t>(read.integer(14), 0);
  const int64_t content_bytes = read.integer(15);
  event.dwell_ms = read.integer(16);
  event.display_id = read.optional_integer(17);
  if (read.error()) return std::unexpected(*read.error());
  event.app_bundle_id = label(std::move(event.app_bundle_id), app_bundle_id_bytes);
  event.window_title = label(std::move(event.window_title), window_title_bytes);
  event.thread_key = label(std::move(event.thread_key), thread_key_bytes);

  event.source_truncated = cut(event.source, source_bytes);
  event.kind_truncated = cut(event.kind, kind_bytes);
  event.app_bundle_id_truncated = cut(event.app_bundle_id, app_bundle_id_bytes);
  event.window_title_truncated = cut(event.window_title, window_title_bytes);
  event.thread_key_truncated = cut(event.thread_key, thread_key_bytes);
  event.content_truncated = cut(event.content, content_bytes);
  return event;
}

}  // namespace ombrix_memory::hot
