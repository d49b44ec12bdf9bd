#include "ombrix_memory/maintenance/delete_all.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "ombrix_base/try.h"
#include "ombrix_memory/maintenance/autoadd_artifacts.h"
#include "ombrix_memory/sqlite/transaction.h"

namespace ombrix_memory::maintenance {
namespace {

// One statement of the wipe: emptying a table (counted into the report when
// the report has a field for it), or a fixed statement of its own.
struct Step {
  std::string_view table;
  uint64_t DeleteReport::*counted = nullptr;
  std::string_view statement = {};
};

constexpr Step emptied(std::string_view table, uint64_t DeleteReport::*counted = nullptr) { return {table, counted}; }
constexpr Step statement(std::string_view sql) { return {{}, nullptr, sql}; }

// In this order: a row that names another goes before the row it names.
constexpr Step kSteps[] = {
    emptied("dictation_stats"),
    emptied("dream_result_items"),
    emptied("dream_result_collections"),
    emptied("dream_consolidation_context_events"),
    emptied("dream_consolidation_context_states"),
    emptied("dream_consolidation_contexts"),
    emptied("dream_cycles"),
    emptied("about_profile_generation"),
    emptied("daily_activity_summary_jobs"),
    emptied("proactive_insight_sources"),
    emptied("proactive_insights"),
    emptied("proactive_delivery_days"),
    emptied("proactive_attention"),
    emptied("agent_sessions"),
    emptied("agent_session_summary_attempts"),
    emptied("timeline_review_claims"),
    emptied("timeline_hour_bindings"),
    emptied("timeline_day_bindings"),
    emptied("timeline_day_summaries"),
    emptied("timeline_chat_lines"),
    emptied("brief_request_bindings"),
    emptied("wrap_request_bindings"),
    emptied("brief_generation"),
    emptied("wrap_generation"),
    emptied("period_summary_event_provenance", &DeleteReport::period_summary_event_provenance),
    emptied("period_summary_child_provenance", &DeleteReport::period_summary_child_provenance),
    emptied("period_summary_shard_runs", &DeleteReport::period_summary_shard_runs),
    emptied("search_document_provenance", &DeleteReport::search_document_provenance),
    emptied("search_documents", &DeleteReport::search_documents),
    emptied("period_summaries", &DeleteReport::period_summaries),
    emptied("state_provenance"),
    emptied("wiki_relation_evidence"),
    emptied("knowledge_provenance"),
    emptied("knowledge_entities"),
    emptied("state_disputes"),
    emptied("state_split_events"),
    emptied("state_merge_blocks"),
    emptied("calendar_occurrences"),
    emptied("skill_run_evidence"),
    emptied("skill_run_generations"),
    emptied("skill_runs"),
    emptied("translate_jobs"),
    emptied("ai_search_jobs"),
    emptied("scheduled_jobs"),
    emptied("local_write_intents"),
    emptied("local_writes"),
    emptied("memory_import_items"),
    emptied("memory_imports"),
    emptied("user_memory_note_versions"),
    emptied("user_memory_notes"),
    emptied("clarify_question_provenance"),
    emptied("clarify_questions"),
    emptied("loop_signal_reads"),
    emptied("loop_signals"),
    emptied("self_name_evidence"),
    emptied("memory_markers"),
    emptied("commitments", &DeleteReport::commitments),
    emptied("open_loops", &DeleteReport::open_loops),
    emptied("threads", &DeleteReport::threads),
    emptied("people", &DeleteReport::people),
    emptied("projects", &DeleteReport::projects),
    emptied("screen_frames", &DeleteReport::screen_frames),
    emptied("windows_mail_sender_rule_feedback"),
    emptied("windows_mail_sender_rule_sources"),
    emptied("windows_mail_lesson_sources"),
    emptied("windows_mail_feedback_sources"),
    emptied("mail_source_bindings"),
    emptied("mail_write_bindings"),
    emptied("mail_triage_feedback"),
    emptied("mail_triage_batch_items"),
    emptied("mail_write_log"),
    emptied("mail_triage"),
    emptied("mail_messages"),
    emptied("mail_sender_rules"),
    emptied("connector_sync_cursors"),
    emptied("mail_identities"),
    emptied("event_vec"),
    emptied("cold_embeddings"),
    emptied("dashboard_activity_credits"),
    emptied("dashboard_edit_counts"),
    emptied("event_browser_provenance"),
    emptied("screen_frame_browser_provenance"),
    emptied("visual_event_browser_provenance"),
    emptied("event_log", &DeleteReport::events),
    emptied("session_notes", &DeleteReport::session_notes),
    emptied("transcript_segments", &DeleteReport::transcript_segments),
    emptied("meeting_recaps", &DeleteReport::meeting_recaps),
    emptied("meeting_recovery"),
    emptied("session_speakers"),
    emptied("meeting_transcript_revisions"),
    emptied("windows_meeting_auto_recaps"),
    emptied("sessions", &DeleteReport::sessions),
    emptied("traceability_log", &DeleteReport::traceability),
    emptied("lesson_provenance"),
    emptied("lessons", &DeleteReport::lessons),
    emptied("feedback_events", &DeleteReport::feedback_events),
    emptied("writing_browser_observation_sources"),
    emptied("writing_browser_sources"),
    emptied("writing_note_bindings"),
    emptied("writing_example_bindings"),
    emptied("writing_output_bindings"),
    emptied("writing_result_references"),
    emptied("writing_result_examples"),
    emptied("writing_result_outputs"),
    emptied("writing_result_origins"),
    emptied("writing_outcome_bindings"),
    emptied("writing_voice_examples"),
    emptied("rewrite_note_impressions"),
    emptied("rewrite_style_notes"),
    emptied("rewrite_outcomes"),
    emptied("dictionary_autoadd_corrections"),
    emptied("dictionary_autoadd_suppression"),
    statement("UPDATE dictionary_autoadd_settings SET enabled = 0, consent_version = 0, "
              "generation = generation + 1 WHERE id = 1"),
    emptied("writing_voice_outputs"),
    statement("UPDATE writing_voice_settings SET enabled = 0, revision = revision + 1 WHERE id = 1"),
    statement("UPDATE lesson_distill_meta SET last_processed_feedback_id = 0 WHERE id = 1"),
    emptied("briefs", &DeleteReport::briefs),
    emptied("chat_messages", &DeleteReport::chat_messages),
    emptied("chat_threads", &DeleteReport::chat_threads),
    emptied("search_document_invalidations", &DeleteReport::search_document_invalidations),
    emptied("job_runs"),
    emptied("compression_metrics"),
    emptied("dream_batch_send_stats"),
    emptied("shared_service_rtt"),
    emptied("work_patterns"),
    emptied("offer_impressions"),
    emptied("llm_usage"),
    emptied("relay_attempts"),
    emptied("dream_event_arrivals"),
    emptied("state_suppressions"),
    // A fresh key, so nothing derived with the old one can be matched again.
    statement("UPDATE dictionary_autoadd_secret SET key = randomblob(32) WHERE id = 1"),
};

}  // namespace

std::expected<DeleteReport, MemoryError> delete_all_checked(sqlite::Connection& connection,
                                                            ombrix_base::FunctionRef<void()> before_commit) {
  // Rolled back by its destructor on any error below, so nothing of it stays.
  auto transaction = OMBRIX_TRY(sqlite::Transaction::begin(connection, sqlite::TransactionBehavior::Deferred));
  OMBRIX_TRY(remove_autoadd_artifacts(connection, std::numeric_limits<int64_t>::min()));
  DeleteReport report;
  for (const Step& step : kSteps) {
    const int64_t changed = step.statement.empty()
                                ? OMBRIX_TRY(connection.execute("DELETE FROM " + std::string(step.table)))
                                : OMBRIX_TRY(connection.execute(step.statement));
    if (step.counted) report.*step.counted = static_cast<uint64_t>(changed);
  }
  before_commit();
  OMBRIX_TRY(std::move(transaction).commit());
  return report;
}

}  // namespace ombrix_memory::maintenance
