#include "ombrix_memory/maintenance/delete_report.h"

#include <nlohmann/json.hpp>

namespace ombrix_memory::maintenance {

nlohmann::ordered_json to_json(const DeleteReport& report) {
  nlohmann::ordered_json json;
  json["events"] = report.events;
  json["people"] = report.people;
  json["projects"] = report.projects;
  json["commitments"] = report.commitments;
  json["open_loops"] = report.open_loops;
  json["threads"] = report.threads;
  json["sessions"] = report.sessions;
  json["session_notes"] = report.session_notes;
  json["transcript_segments"] = report.transcript_segments;
  json["meeting_recaps"] = report.meeting_recaps;
  json["screen_frames"] = report.screen_frames;
  json["traceability"] = report.traceability;
  json["chat_threads"] = report.chat_threads;
  json["chat_messages"] = report.chat_messages;
  json["briefs"] = report.briefs;
  json["feedback_events"] = report.feedback_events;
  json["lessons"] = report.lessons;
  json["search_documents"] = report.search_documents;
  json["search_document_provenance"] = report.search_document_provenance;
  json["search_document_invalidations"] = report.search_document_invalidations;
  json["period_summaries"] = report.period_summaries;
  json["period_summary_event_provenance"] = report.period_summary_event_provenance;
  json["period_summary_child_provenance"] = report.period_summary_child_provenance;
  json["period_summary_shard_runs"] = report.period_summary_shard_runs;
  return json;
}

}  // namespace ombrix_memory::maintenance
