#include "ombrix_memory/meeting_index/body.h"

#include "ombrix_base/try.h"
#include "ombrix_memory/event_log/content_hash.h"
#include "ombrix_memory/session_notes.h"
#include "ombrix_memory/transcript_segments/reads.h"
#include "ombrix_redact/hidden.h"
#include "ombrix_redact/redact.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::meeting_index {

using ombrix_redact::unicode::trim_white_space;

std::optional<std::string> participant_transcript_body(const std::vector<BodyLine>& lines) {
  std::string body;
  for (const auto& line : lines) {
    if (!body.empty()) body += '\n';
    if (line.speaker == "me") {
      body += "Me: ";
    } else if (line.speaker == "other") {
      body += "Them: ";
    }
    body += line.text;
  }
  if (body.empty()) return std::nullopt;
  return body;
}

std::string indexed_hash(std::string_view body) {
  auto stripped = ombrix_redact::hidden::strip_hidden(body);
  if (stripped.removed == 0) return event_log::content_hash(body);
  return event_log::content_hash(ombrix_redact::redact(stripped.text.view()).view());
}

std::expected<std::optional<std::string>, sqlite::SqliteError> current_participant_indexed_body(
    sqlite::Connection& connection, int64_t session_id, std::string_view kind) {
  std::optional<std::string> body;
  if (kind == "note") {
    body = OMBRIX_TRY(session_notes::get(connection, session_id));
  } else if (kind == "transcript") {
    body = participant_transcript_body(OMBRIX_TRY(transcript_segments::with_ids_for_session(connection, session_id)));
  }
  if (!body || trim_white_space(*body).empty()) return std::optional<std::string>();
  auto stripped = ombrix_redact::hidden::strip_hidden(*body);
  return std::optional<std::string>(ombrix_redact::redact(stripped.text.view()).into_string());
}

}  // namespace ombrix_memory::meeting_index
