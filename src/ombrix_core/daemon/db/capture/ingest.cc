#include "ombrix_core/daemon/db/capture/ingest.h"

#include <string>

#include "ombrix_core/daemon/db.h"
#include "ombrix_core/daemon/db/capture/status.h"
#include "ombrix_core/daemon/db/internal/handle_state.h"
#include "ombrix_memory/event_log/content_hash.h"
#include "ombrix_redact/hidden.h"

namespace ombrix_core::daemon::db::capture {
namespace {

// The candidates of a new row, stored after its capture step let the connection go.
std::vector<int64_t> extract_for_new_row(const Db& db, std::string_view operation, int64_t event_id,
                                         std::string_view content, int64_t event_ts_ms) {
  CandidateSink* sink = db.state().capture->candidate_sink.get();
  if (sink == nullptr) return {};
  // Extraction reads what was said, hidden characters aside; redaction is for what is kept.
  const ombrix_redact::Redacted text = ombrix_redact::hidden::strip_hidden(content).text;
  std::vector<int64_t> ids = sink->extract_and_persist(db, operation, event_id, text.view(), event_ts_ms, db.now_ms());
  if (!ids.empty()) sink->world_state_changed();
  return ids;
}

std::optional<IngestOutcome> with_candidates(const Db& db, std::optional<CaptureWrite> written,
                                             std::string_view operation, std::string_view content,
                                             int64_t event_ts_ms) {
  if (!written) return std::nullopt;
  if (written->touched) return IngestOutcome{written->id, true, {}};
  return IngestOutcome{written->id, false, extract_for_new_row(db, operation, written->id, content, event_ts_ms)};
}

}  // namespace

Db with_candidate_sink(Db db, std::shared_ptr<CandidateSink> sink) {
  db.state().capture->candidate_sink = std::move(sink);
  return db;
}

std::optional<IngestOutcome> capture_and_extract(const Db& db, const CapturedEvent& event) {
  return with_candidates(db, try_capture(db, event), "extract.persist_candidates.capture", event.content, event.ts);
}

std::optional<IngestOutcome> ingest_exact_capture_event(const Db& db, std::string_view kind,
                                                        std::optional<std::string_view> app_bundle_id,
                                                        std::optional<std::string_view> window_title,
                                                        std::string_view content, int64_t dwell_ms) {
  const std::string hash = ombrix_memory::event_log::content_hash(content);
  const CapturedEvent event{.ts = db.now_ms(),
                            .source = "capture",
                            .kind = kind,
                            .app_bundle_id = app_bundle_id,
                            .window_title = window_title,
                            .content = content,
                            .content_hash = hash,
                            .dwell_ms = dwell_ms,
                            .display_id = std::nullopt,
                            .window_bounds = std::nullopt};
  return capture_and_extract(db, event);
}

std::optional<IngestOutcome> ingest_text_event(const Db& db, std::string_view source,
                                               std::optional<std::string_view> app_bundle_id,
                                               std::optional<std::string_view> window_title, std::string_view content,
                                               int64_t dwell_ms, std::optional<int64_t> display_id) {
  const CapturedEvent event{.ts = db.now_ms(),
                            .source = source,
                            .kind = "text",
                            .app_bundle_id = app_bundle_id,
                            .window_title = window_title,
                            .content = content,
                            .content_hash = {},
                            .dwell_ms = dwell_ms,
                            .display_id = display_id,
                            .window_bounds = std::nullopt};
  return with_candidates(db, capture_collapsed(db, event), "extract.persist_candidates.text", content, event.ts);
}

}  // namespace ombrix_core::daemon::db::capture
