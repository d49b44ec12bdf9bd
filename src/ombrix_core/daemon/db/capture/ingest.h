#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "ombrix_core/daemon/db/capture/events.h"

namespace ombrix_core::daemon::db {
class Db;
}

// Captures that also look for commitments, open loops and waiting-on items
// in a new row's text.
namespace ombrix_core::daemon::db::capture {

// What a new capture row sets off beyond the event log: the candidate store
// of the loops and the panel's refresh. The handle holds at most one; without
// one a new row stores no candidates.
class CandidateSink {
 public:
  virtual ~CandidateSink() = default;
  // Finds the candidates in `text` and stores them as evidence of `event_id`
  // in writes of its own, after the capture step released the connection;
  // answers the ids of the rows it stored. Never fails: its faults are noted
  // under `operation`.
  virtual std::vector<int64_t> extract_and_persist(const Db& db, std::string_view operation, int64_t event_id,
                                                   std::string_view text, int64_t event_ts_ms, int64_t now_ms) = 0;
  // The world state changed: the panel refreshes its state view, then its status line.
  virtual void world_state_changed() = 0;
};

// Sets the handle's candidate sink. A builder: it runs while one owner holds
// the handle, before it is shared.
Db with_candidate_sink(Db db, std::shared_ptr<CandidateSink> sink);

struct IngestOutcome {
  int64_t event_id = 0;
  bool touched = false;
  std::vector<int64_t> stored_candidates;  // empty for a touched row

  friend bool operator==(const IngestOutcome&, const IngestOutcome&) = default;
};

// try_capture, then for a new row the candidates of its text (hidden
// characters stripped, secrets not yet redacted), stored under
// "extract.persist_candidates.capture".
std::optional<IngestOutcome> capture_and_extract(const Db& db, const CapturedEvent& event);

// The focused window's accessibility text as a "capture" event of `kind`
// ("text" for a checkpoint, "text_delta" for a change), stamped with the
// handle's now and hashed exactly as given: never collapsed.
std::optional<IngestOutcome> ingest_exact_capture_event(const Db& db, std::string_view kind,
                                                        std::optional<std::string_view> app_bundle_id,
                                                        std::optional<std::string_view> window_title,
                                                        std::string_view content, int64_t dwell_ms);

// A "text" event of `source` ("screen_ocr", "screen_text") stored after the
// near-duplicate collapse; a new row's candidates are stored under
// "extract.persist_candidates.text".
std::optional<IngestOutcome> ingest_text_event(const Db& db, std::string_view source,
                                               std::optional<std::string_view> app_bundle_id,
                                               std::optional<std::string_view> window_title, std::string_view content,
                                               int64_t dwell_ms, std::optional<int64_t> display_id);

}  // namespace ombrix_core::daemon::db::capture
