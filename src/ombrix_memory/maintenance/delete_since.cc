#include "ombrix_memory/maintenance/delete_since.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "ombrix_base/try.h"
#include "ombrix_memory/maintenance/autoadd_artifacts.h"
#include "ombrix_memory/maintenance/state_orphans.h"
#include "ombrix_memory/search_documents/delete_canonical_event.h"
#include "ombrix_memory/search_documents/rebuild.h"
#include "ombrix_memory/search_documents/source_ref.h"
#include "ombrix_memory/session/delete_meeting.h"
#include "ombrix_memory/sqlite/transaction.h"

namespace ombrix_memory::maintenance {
namespace {

using sqlite::SqliteError;
using sqlite::SqlLiteral;

constexpr int64_t kDayMs = 86'400'000;

// Touched since the cutoff and not a meeting still going on: such a session goes whole.
constexpr SqlLiteral kTouchedSessions =
    "SELECT id FROM sessions s WHERE NOT (s.ended_at IS NULL AND s.kind IN ('meeting', 'call')) "
    "AND (s.started_at >= ?1 OR s.ended_at IS NULL OR s.ended_at > ?1 "
    "OR EXISTS (SELECT 1 FROM transcript_segments t WHERE t.session_id = s.id AND t.ts >= ?1) "
    "OR EXISTS (SELECT 1 FROM session_notes n WHERE n.session_id = s.id AND n.updated_at >= ?1)) ORDER BY id";
// A meeting still going on stays, losing only what was said and noted since.
constexpr SqlLiteral kLiveSessions =
    "SELECT id FROM sessions WHERE ended_at IS NULL AND kind IN ('meeting', 'call') ORDER BY id";
constexpr SqlLiteral kEventsSince = "SELECT id FROM event_log WHERE ts >= ?1 ORDER BY id";

int64_t saturating_sub(int64_t a, int64_t b) {
  int64_t out = 0;
  return __builtin_sub_overflow(a, b, &out) ? std::numeric_limits<int64_t>::min() : out;
}

// A changed-row count or row count as the report holds it.
uint64_t count(int64_t rows) { return static_cast<uint64_t>(std::max<int64_t>(rows, 0)); }

// The drop of a table's size over the deletion; a table that grew dropped by nothing.
uint64_t drop(int64_t before, int64_t after) { return before > after ? static_cast<uint64_t>(before - after) : 0; }

void append_all(std::vector<int64_t>& into, const std::vector<int64_t>& more) {
  into.insert(into.end(), more.begin(), more.end());
}

void sort_unique(std::vector<int64_t>& ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// One row per source table: its documents whose source row is gone.
std::array<std::string, 11> documents_without_source() {
  std::array<std::string, 11> texts;
  constexpr std::array<std::string_view, 10> kById = {"people",  "projects",        "commitments",    "open_loops",
                                                      "threads", "sessions",        "meeting_recaps", "session_notes",
                                                      "lessons", "period_summaries"};
  for (size_t i = 0; i < kById.size(); ++i) {
    texts[i] = fmt::format(
        "DELETE FROM search_documents WHERE source_table = '{0}' "
        "AND NOT EXISTS (SELECT 1 FROM {0} s WHERE s.id = CAST(search_documents.source_id AS INTEGER))",
        kById[i]);
  }
  texts[10] =
      "DELETE FROM search_documents WHERE source_table = 'briefs' "
      "AND NOT EXISTS (SELECT 1 FROM briefs s WHERE s.date = search_documents.source_id)";
  return texts;
}

// The deletion's steps in order, sharing what they learn on the way.
class SinceDeletion {
 public:
  SinceDeletion(sqlite::Connection& connection, int64_t cutoff_ms, int64_t now_ms)
      : db_(connection), cutoff_(cutoff_ms), now_(now_ms), stamp_(now_ms - ((now_ms % 1000) + 1000) % 1000) {}

  std::expected<DeleteSinceResult, MemoryError> run(ombrix_base::FunctionRef<void()> before_commit,
                                                    ombrix_base::FunctionRef<void()> after_commit);

 private:
  template <class... Args>
  std::expected<uint64_t, SqliteError> exec(std::string_view sql, const Args&... args) {
    return count(OMBRIX_TRY(db_.execute(sql, args...)));
  }
  // Statements that take the cutoff as ?1 and whose counts nobody reports.
  std::expected<void, SqliteError> exec_each(std::initializer_list<std::string_view> statements) {
    for (std::string_view sql : statements) OMBRIX_TRY(db_.execute(sql, cutoff_));
    return {};
  }
  std::expected<int64_t, SqliteError> rows_of(std::string_view table) {
    return db_.query_row(fmt::format("SELECT count(*) FROM {}", table),
                         [](const sqlite::Statement& row) { return row.column_int64(0); });
  }
  std::expected<std::vector<int64_t>, SqliteError> meeting_events_before(int64_t session_id) {
    return db_.query_rows_cached(
        "SELECT id FROM event_log WHERE ts < ?1 AND source = ?2 AND session_id = ?3 ORDER BY id",
        [](const sqlite::Statement& row) { return row.column_int64(0); }, cutoff_, "meeting", session_id);
  }

  std::expected<void, SqliteError> choose_targets();
  std::expected<void, SqliteError> delete_side_rows();
  std::expected<void, SqliteError> delete_events();
  std::expected<void, SqliteError> requeue_summaries();
  std::expected<void, SqliteError> trim_threads();
  std::expected<void, MemoryError> trim_sessions();
  std::expected<void, SqliteError> delete_user_records();
  std::expected<void, SqliteError> sweep_state();
  std::expected<void, SqliteError> drop_stale_documents();
  std::expected<std::set<std::string>, SqliteError> journal();
  std::expected<void, SqliteError> rebuild_journaled_since(const std::set<std::string>& before);

  sqlite::Connection& db_;
  const int64_t cutoff_;
  const int64_t now_;
  const int64_t stamp_;  // now, in whole seconds, as the summary queues keep it
  DeleteReport report_;
  std::vector<int64_t> touched_sessions_;
  std::vector<int64_t> live_sessions_;
  std::vector<int64_t> earlier_meeting_events_;
  std::vector<int64_t> doomed_events_;
  AffectedSet affected_;
  std::set<int64_t> stale_documents_;  // documents that cite something this deletion removes
};

std::expected<DeleteSinceResult, MemoryError> SinceDeletion::run(ombrix_base::FunctionRef<void()> before_commit,
                                                                 ombrix_base::FunctionRef<void()> after_commit) {
  // Rolled back by its destructor on any error below, so nothing of it stays.
  auto transaction = OMBRIX_TRY(sqlite::Transaction::begin(db_, sqlite::TransactionBehavior::Deferred));
  const std::set<std::string> journal_before = OMBRIX_TRY(journal());
  OMBRIX_TRY(remove_autoadd_artifacts(db_, cutoff_));
  OMBRIX_TRY(exec("DELETE FROM dictation_stats WHERE ended_at_ms >= ?1", cutoff_));
  const int64_t documents_before = OMBRIX_TRY(rows_of("search_documents"));
  const int64_t evidence_before = OMBRIX_TRY(rows_of("search_document_provenance"));
  OMBRIX_TRY(choose_targets());
  OMBRIX_TRY(delete_side_rows());
  const int64_t summary_events_before = OMBRIX_TRY(rows_of("period_summary_event_provenance"));
  const int64_t summary_children_before = OMBRIX_TRY(rows_of("period_summary_child_provenance"));
  OMBRIX_TRY(delete_events());
  OMBRIX_TRY(requeue_summaries());
  OMBRIX_TRY(trim_threads());
  OMBRIX_TRY(trim_sessions());
  OMBRIX_TRY(delete_user_records());
  OMBRIX_TRY(sweep_state());
  OMBRIX_TRY(drop_stale_documents());
  OMBRIX_TRY(rebuild_journaled_since(journal_before));
  report_.search_documents = drop(documents_before, OMBRIX_TRY(rows_of("search_documents")));
  report_.search_document_provenance = drop(evidence_before, OMBRIX_TRY(rows_of("search_document_provenance")));
  report_.period_summary_event_provenance =
      drop(summary_events_before, OMBRIX_TRY(rows_of("period_summary_event_provenance")));
  report_.period_summary_child_provenance =
      drop(summary_children_before, OMBRIX_TRY(rows_of("period_summary_child_provenance")));

  before_commit();
  OMBRIX_TRY(std::move(transaction).commit());
  after_commit();
  return DeleteSinceResult{report_, std::move(earlier_meeting_events_)};
}

std::expected<void, SqliteError> SinceDeletion::choose_targets() {
  touched_sessions_ = OMBRIX_TRY(ids_for(db_, kTouchedSessions, cutoff_));
  live_sessions_ = OMBRIX_TRY(ids_for(db_, kLiveSessions, cutoff_));
  // A meeting's indexed transcript and notes are events stamped with its
  // start but rewritten as it goes on, so they hold what was said after the
  // cutoff; they go with the meeting's later words, and with a touched
  // session as a whole. The meeting index writes them again from what stays.
  for (const auto* sessions : {&live_sessions_, &touched_sessions_}) {
    for (int64_t session_id : *sessions)
      append_all(earlier_meeting_events_, OMBRIX_TRY(meeting_events_before(session_id)));
  }
  sort_unique(earlier_meeting_events_);
  doomed_events_ = OMBRIX_TRY(ids_for(db_, kEventsSince, cutoff_));
  append_all(doomed_events_, earlier_meeting_events_);
  sort_unique(doomed_events_);

  // Documents built on what goes must go too, not only wait hidden for a
  // rebuild: their text holds what the user asked to forget.
  const auto document_ids = [](const sqlite::Statement& row) { return row.column_int64(0); };
  for (int64_t event_id : doomed_events_) {
    for (int64_t document : OMBRIX_TRY(
             db_.query_rows_cached("SELECT DISTINCT document_id FROM search_document_provenance WHERE event_id = ?1",
                                   document_ids, event_id))) {
      stale_documents_.insert(document);
    }
  }
  for (int64_t document :
       OMBRIX_TRY(db_.query_rows("SELECT DISTINCT document_id FROM search_document_provenance "
                                 "WHERE transcript_segment_id IN (SELECT id FROM transcript_segments WHERE ts >= ?1) "
                                 "OR session_note_id IN (SELECT id FROM session_notes WHERE updated_at >= ?1) "
                                 "OR brief_date IN (SELECT date FROM briefs WHERE built_at >= ?1) "
                                 "OR feedback_event_id IN (SELECT id FROM feedback_events WHERE ts_ms >= ?1)",
                                 document_ids, cutoff_))) {
    stale_documents_.insert(document);
  }
  return {};
}

std::expected<void, SqliteError> SinceDeletion::delete_side_rows() {
  OMBRIX_TRY(exec("DELETE FROM wrap_generation WHERE input_to_ts > ?1", cutoff_));
  OMBRIX_TRY(exec("DELETE FROM dashboard_activity_credits WHERE latest_activity_ms >= ?1", cutoff_));
  OMBRIX_TRY(exec("DELETE FROM dashboard_edit_counts WHERE latest_activity_ms >= ?1", cutoff_));
  // Frames go by their own time as well: a frame taken since may show text first captured before.
  report_.screen_frames = OMBRIX_TRY(exec(
      "DELETE FROM screen_frames WHERE created_at_ms >= ?1 OR event_id IN (SELECT id FROM event_log WHERE ts >= ?1)",
      cutoff_));
  return exec_each({
      "DELETE FROM mail_triage WHERE latest_event_id IN (SELECT id FROM event_log WHERE ts >= ?1) "
      "OR classified_at_ms >= ?1",
      "DELETE FROM mail_messages WHERE internal_date_ms >= ?1",
      "DELETE FROM mail_triage_feedback WHERE ts_ms >= ?1",
      "DELETE FROM mail_triage_batch_items WHERE submitted_at_ms >= ?1",
      "DELETE FROM mail_write_log WHERE ts_ms >= ?1",
      // The connectors fetch the span again from the cutoff.
      "UPDATE connector_sync_cursors SET watermark_ms = min(watermark_ms, ?1), page_token = NULL "
      "WHERE watermark_ms >= ?1",
      "DELETE FROM brief_generation WHERE input_to_ts > ?1 OR created_at >= ?1 OR updated_at >= ?1 "
      "OR date IN (SELECT date FROM briefs WHERE built_at >= ?1)",
  });
}

std::expected<void, SqliteError> SinceDeletion::delete_events() {
  for (int64_t event_id : doomed_events_) {
    for (auto row : OMBRIX_TRY(db_.query_rows_cached(
             "SELECT DISTINCT state_table, state_id FROM state_provenance WHERE event_id = ?1",
             [](const sqlite::Statement& r) -> std::expected<std::pair<std::string, int64_t>, SqliteError> {
               return std::pair{OMBRIX_TRY(r.column_text(0)), OMBRIX_TRY(r.column_int64(1))};
             },
             event_id))) {
      affected_.insert(std::move(row));
    }
  }
  for (int64_t event_id : doomed_events_) {
    if (OMBRIX_TRY(search_documents::delete_canonical_event_in(db_, event_id))) ++report_.events;
  }
  return {};
}

std::expected<void, SqliteError> SinceDeletion::requeue_summaries() {
  OMBRIX_TRY(
      exec("DELETE FROM search_documents WHERE source_table = 'period_summaries' AND source_id IN "
           "(SELECT CAST(id AS TEXT) FROM period_summaries WHERE period_end_ms > ?1)",
           cutoff_));
  OMBRIX_TRY(
      exec("INSERT OR IGNORE INTO period_summary_shard_runs (level, period_start_ms, period_end_ms, state, "
           "attempts, updated_at_ms) SELECT level, period_start_ms, period_end_ms, 'pending', 0, ?2 "
           "FROM period_summaries WHERE period_end_ms > ?1",
           cutoff_, stamp_));
  report_.period_summaries = OMBRIX_TRY(exec("DELETE FROM period_summaries WHERE period_end_ms > ?1", cutoff_));
  OMBRIX_TRY(exec("DELETE FROM timeline_day_summaries WHERE period_end_ms > ?1", cutoff_));
  OMBRIX_TRY(exec("DELETE FROM timeline_chat_lines WHERE period_end_ms > ?1", cutoff_));
  // A claimed review of the day before the cutoff covered some of the removed span too.
  OMBRIX_TRY(exec("DELETE FROM timeline_review_claims WHERE period_start_ms >= ?1", saturating_sub(cutoff_, kDayMs)));
  OMBRIX_TRY(
      exec("UPDATE period_summary_shard_runs SET state = 'pending', failure_class = NULL, updated_at_ms = ?2 "
           "WHERE period_end_ms > ?1",
           cutoff_, stamp_));
  return {};
}

std::expected<void, SqliteError> SinceDeletion::trim_threads() {
  report_.threads =
      OMBRIX_TRY(exec("DELETE FROM threads WHERE last_activity_at >= ?1 AND NOT EXISTS "
                      "(SELECT 1 FROM event_log e WHERE e.thread_key = threads.thread_key)",
                      cutoff_));
  // What stays is described again from its remaining events; its summary
  // spoke of the removed ones.
  OMBRIX_TRY(
      exec("UPDATE threads SET "
           "first_activity_at = (SELECT min(e.ts) FROM event_log e WHERE e.thread_key = threads.thread_key), "
           "last_activity_at = (SELECT max(e.ts) FROM event_log e WHERE e.thread_key = threads.thread_key), "
           "event_count = (SELECT count(*) FROM event_log e WHERE e.thread_key = threads.thread_key), "
           "summary = NULL, participants = NULL, updated_at = ?2 WHERE last_activity_at >= ?1",
           cutoff_, stamp_));
  return {};
}

std::expected<void, MemoryError> SinceDeletion::trim_sessions() {
  for (int64_t session_id : live_sessions_) {
    OMBRIX_TRY(
        exec("DELETE FROM search_documents WHERE source_table = 'session_notes' AND source_id IN "
             "(SELECT CAST(id AS TEXT) FROM session_notes WHERE session_id = ?1 AND updated_at >= ?2)",
             session_id, cutoff_));
    report_.session_notes +=
        OMBRIX_TRY(exec("DELETE FROM session_notes WHERE session_id = ?1 AND updated_at >= ?2", session_id, cutoff_));
  }
  report_.transcript_segments +=
      OMBRIX_TRY(exec("DELETE FROM transcript_segments WHERE ts >= ?1 AND session_id IN "
                      "(SELECT id FROM sessions WHERE ended_at IS NULL AND kind IN ('meeting', 'call'))",
                      cutoff_));
  for (int64_t session_id : touched_sessions_) {
    OMBRIX_TRY(
        exec("DELETE FROM search_documents WHERE (source_table = 'sessions' AND source_id = CAST(?1 AS TEXT)) "
             "OR (source_table = 'session_notes' AND source_id IN "
             "(SELECT CAST(id AS TEXT) FROM session_notes WHERE session_id = ?1)) "
             "OR (source_table = 'meeting_recaps' AND source_id IN "
             "(SELECT CAST(id AS TEXT) FROM meeting_recaps WHERE session_id = ?1))",
             session_id));
    const session::DeletedSessionRows deleted = OMBRIX_TRY(session::delete_session_in(db_, session_id));
    report_.session_notes += count(deleted.notes);
    report_.transcript_segments += count(deleted.transcript_segments);
    report_.meeting_recaps += count(deleted.recaps);
    report_.sessions += count(deleted.sessions);
  }
  return {};
}

std::expected<void, SqliteError> SinceDeletion::delete_user_records() {
  report_.traceability = OMBRIX_TRY(exec("DELETE FROM traceability_log WHERE ts >= ?1", cutoff_));
  OMBRIX_TRY(exec_each({
      "DELETE FROM shared_service_rtt WHERE ts >= ?1",
      "DELETE FROM local_writes WHERE created_at >= ?1",
      "DELETE FROM memory_import_items WHERE import_id IN (SELECT id FROM memory_imports WHERE created_at >= ?1)",
      "DELETE FROM memory_imports WHERE created_at >= ?1",
      "DELETE FROM user_memory_note_versions WHERE note_id IN "
      "(SELECT id FROM user_memory_notes WHERE updated_at >= ?1)",
      "DELETE FROM user_memory_notes WHERE updated_at >= ?1",
      "DELETE FROM clarify_question_provenance WHERE question_id IN "
      "(SELECT id FROM clarify_questions WHERE created_at >= ?1)",
      "DELETE FROM clarify_questions WHERE created_at >= ?1",
  }));
  report_.chat_messages = OMBRIX_TRY(exec("DELETE FROM chat_messages WHERE ts >= ?1", cutoff_));
  report_.chat_threads =
      OMBRIX_TRY(exec("DELETE FROM chat_threads WHERE id NOT IN (SELECT DISTINCT thread_id FROM chat_messages)"));
  OMBRIX_TRY(
      exec("DELETE FROM lesson_provenance WHERE feedback_event_id IN "
           "(SELECT id FROM feedback_events WHERE ts_ms >= ?1)",
           cutoff_));
  report_.feedback_events = OMBRIX_TRY(exec("DELETE FROM feedback_events WHERE ts_ms >= ?1", cutoff_));
  OMBRIX_TRY(exec_each({
      "DELETE FROM writing_voice_examples WHERE ts_ms >= ?1",
      "DELETE FROM rewrite_outcomes WHERE created_at >= ?1",
      "DELETE FROM dictionary_autoadd_corrections WHERE created_at_ms >= ?1",
      "DELETE FROM writing_voice_outputs WHERE ts_ms >= ?1",
  }));
  // Their readers compare these to notice the removal; at the top they stay rather than wrap.
  for (std::string_view sql : {
           "UPDATE dictionary_autoadd_settings SET generation = generation + 1 "
           "WHERE id = 1 AND generation < 9223372036854775807",
           "UPDATE writing_voice_settings SET revision = revision + 1 WHERE id = 1 AND revision < 9223372036854775807",
           "UPDATE lesson_distill_meta SET last_processed_feedback_id = "
           "min(last_processed_feedback_id, coalesce((SELECT max(id) FROM feedback_events), 0)) WHERE id = 1",
       }) {
    OMBRIX_TRY(exec(sql));
  }
  report_.lessons = OMBRIX_TRY(exec("DELETE FROM lessons WHERE id NOT IN (SELECT lesson_id FROM lesson_provenance)"));
  report_.briefs = OMBRIX_TRY(exec("DELETE FROM briefs WHERE built_at >= ?1", cutoff_));
  OMBRIX_TRY(exec("DELETE FROM offer_impressions WHERE ts_ms >= ?1", cutoff_));
  // Pattern counts cover windows that include the removed span; the next pass counts them again.
  OMBRIX_TRY(exec("UPDATE work_patterns SET count_7d = 0, count_30d = 0, trend = 0.0"));
  return {};
}

std::expected<void, SqliteError> SinceDeletion::sweep_state() {
  static const std::array<std::string, 4> kCreatedSince = state::per_table("SELECT id FROM {} WHERE created_at >= ?1");
  for (state::StateTable table : {state::StateTable::Commitments, state::StateTable::OpenLoops,
                                  state::StateTable::People, state::StateTable::Projects}) {
    auto statement = OMBRIX_TRY(db_.prepare(kCreatedSince[table]));
    OMBRIX_TRY(statement.bind_all(cutoff_));
    for (int64_t id : OMBRIX_TRY(
             sqlite::collect_rows(statement, [](const sqlite::Statement& row) { return row.column_int64(0); }))) {
      affected_.emplace(std::string(table.name()), id);
    }
  }
  const auto orphans = [&](state::StateTable table) { return orphaned(db_, table, affected_, cutoff_); };
  report_.commitments = OMBRIX_TRY(
      sweep_orphans(db_, state::StateTable::Commitments, OMBRIX_TRY(orphans(state::StateTable::Commitments))));
  report_.open_loops =
      OMBRIX_TRY(sweep_orphans(db_, state::StateTable::OpenLoops, OMBRIX_TRY(orphans(state::StateTable::OpenLoops))));
  // Listed before either goes, then swept; the sweep clears the rows that name them.
  const std::vector<int64_t> people = OMBRIX_TRY(orphans(state::StateTable::People));
  const std::vector<int64_t> projects = OMBRIX_TRY(orphans(state::StateTable::Projects));
  report_.people = OMBRIX_TRY(sweep_orphans(db_, state::StateTable::People, people));
  report_.projects = OMBRIX_TRY(sweep_orphans(db_, state::StateTable::Projects, projects));
  return {};
}

std::expected<void, SqliteError> SinceDeletion::drop_stale_documents() {
  // The journal rows the deletions wrote stay, so the reconcile pass builds
  // again whatever still has a source.
  for (int64_t document : stale_documents_) {
    OMBRIX_TRY(db_.execute_cached("DELETE FROM search_documents WHERE id = ?1", document));
  }
  static const std::array<std::string, 11> kWithoutSource = documents_without_source();
  for (const std::string& sql : kWithoutSource) OMBRIX_TRY(exec(sql));
  return {};
}

// The search-document journal, one text per row, to tell which sources the
// deletion's own changes journaled.
std::expected<std::set<std::string>, SqliteError> SinceDeletion::journal() {
  auto rows = OMBRIX_TRY(db_.query_rows(
      "SELECT printf('%s|%s|%s|%s|%d', source_table, source_id, invalidation_kind, "
      "coalesce(required_owner_updated_after_ms, 'null'), invalidated_at_ms) FROM search_document_invalidations",
      [](const sqlite::Statement& row) { return row.column_text(0); }));
  return std::set<std::string>(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
}

// Every source whose journal row this deletion wrote or moved is rebuilt from
// what stays, as any writer of a source asks after its write: a thread whose
// summary went, a meeting that lost its later words, a person who lost some
// evidence or the project they were named with. A source that went takes its
// document along. A failed rebuild leaves its journal row for the reconcile
// pass and the deletion goes on.
std::expected<void, SqliteError> SinceDeletion::rebuild_journaled_since(const std::set<std::string>& before) {
  const auto field = [](std::string_view row, size_t index) {
    for (size_t i = 0; i < index; ++i) row.remove_prefix(row.find('|') + 1);
    return row.substr(0, row.find('|'));
  };
  std::set<std::pair<std::string, std::string>> sources;
  for (const std::string& row : OMBRIX_TRY(journal())) {
    if (!before.contains(row)) sources.emplace(field(row, 0), field(row, 1));
  }
  for (const auto& [table, id] : sources) {
    auto source = search_documents::SourceRef::parse(table, id);
    if (source) search_documents::project_source_after_write(db_, *source, now_);
  }
  return {};
}

}  // namespace

std::expected<DeleteSinceResult, MemoryError> delete_since_checked(sqlite::Connection& connection, int64_t cutoff_ms,
                                                                   int64_t now_ms,
                                                                   ombrix_base::FunctionRef<void()> before_commit,
                                                                   ombrix_base::FunctionRef<void()> after_commit) {
  return SinceDeletion(connection, cutoff_ms, now_ms).run(before_commit, after_commit);
}

}  // namespace ombrix_memory::maintenance
