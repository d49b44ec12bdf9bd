#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>

namespace ombrix_memory::maintenance {

// What a deletion of captured data removed, per table, as the user is shown it.
struct DeleteReport {
  uint64_t events = 0;
  uint64_t people = 0;
  uint64_t projects = 0;
  uint64_t commitments = 0;
  uint64_t open_loops = 0;
  uint64_t threads = 0;
  uint64_t sessions = 0;
  uint64_t session_notes = 0;
  uint64_t transcript_segments = 0;
  uint64_t meeting_recaps = 0;
  uint64_t screen_frames = 0;
  uint64_t traceability = 0;
  uint64_t chat_threads = 0;
  uint64_t chat_messages = 0;
  uint64_t briefs = 0;
  uint64_t feedback_events = 0;
  uint64_t lessons = 0;
  uint64_t search_documents = 0;
  uint64_t search_document_provenance = 0;
  uint64_t search_document_invalidations = 0;
  uint64_t period_summaries = 0;
  uint64_t period_summary_event_provenance = 0;
  uint64_t period_summary_child_provenance = 0;
  uint64_t period_summary_shard_runs = 0;

  friend bool operator==(const DeleteReport&, const DeleteReport&) = default;
};

// The report's JSON object: one count per field, keys in field order.
nlohmann::ordered_json to_json(const DeleteReport& report);

}  // namespace ombrix_memory::maintenance
