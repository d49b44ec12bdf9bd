#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

// The text a session's meeting events mirror.
namespace ombrix_memory::meeting_index {

// One transcript line: its speaker key and text.
struct BodyLine {
  const std::optional<std::string>& speaker;
  std::string_view text;
};

// The lines in the order given, one per line: "Me: " before the user's own
// lines, "Them: " before the far side's, nothing before a diarised slot or an
// unknown speaker. A line feed goes before every line once something has been
// written, so leading empty lines vanish. None when nothing was written.
std::optional<std::string> participant_transcript_body(const std::vector<BodyLine>& lines);

// Any row type with `speaker` and `text` fields.
template <class Row>
std::optional<std::string> participant_transcript_body(const std::vector<Row>& rows) {
  std::vector<BodyLine> lines;
  lines.reserve(rows.size());
  for (const auto& row : rows) lines.push_back({row.speaker, row.text});
  return participant_transcript_body(lines);
}

// The hash a meeting event of this body is stored under: the event log's
// content_hash of the body, or of the body as stored (hidden characters
// removed, then redacted) when it had hidden characters.
std::string indexed_hash(std::string_view body);

// The body a meeting event of `kind` ("transcript" or "note") should hold now,
// sanitised as stored; none for a blank body or another kind. Unlike the
// indexed transcript, it leaves system notices out.
std::expected<std::optional<std::string>, sqlite::SqliteError> current_participant_indexed_body(
    sqlite::Connection& connection, int64_t session_id, std::string_view kind);

}  // namespace ombrix_memory::meeting_index
