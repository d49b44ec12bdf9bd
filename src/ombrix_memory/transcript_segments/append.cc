#include "ombrix_memory/transcript_segments/append.h"

#include <string_view>

#include "ombrix_base/try.h"
#include "ombrix_memory/sanitize.h"

namespace ombrix_memory::transcript_segments {

namespace {

std::string_view stored_origin(const Speaker& speaker, std::optional<CaptureOrigin> origin) {
  if (speaker.kind == Speaker::Kind::SystemNotice) return "system_notice";
  if (!origin) return "asr";
  return *origin == CaptureOrigin::Microphone ? "asr_microphone" : "asr_system";
}

}  // namespace

std::expected<int64_t, sqlite::SqliteError> append_from_capture(sqlite::Connection& connection,
                                                               const CapturedSegment& segment, int64_t created_at,
                                                               std::optional<CaptureOrigin> origin) {
  const auto text = sanitize::persist_body(segment.text);
  OMBRIX_TRY(connection.execute(
      "INSERT INTO transcript_segments\n"
      "           (session_id, ts, speaker, text, origin, confidence, created_at)\n"
      "         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
      segment.session_id, segment.ts, segment.speaker.key(), text.text, stored_origin(segment.speaker, origin),
      segment.confidence, created_at));
  return connection.last_insert_rowid();
}

}  // namespace ombrix_memory::transcript_segments
