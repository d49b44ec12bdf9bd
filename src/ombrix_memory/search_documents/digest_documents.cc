#include "ombrix_memory/search_documents/digest_documents.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ombrix_base/try.h"
#include "ombrix_memory/briefs/payload.h"
#include "ombrix_memory/search_documents/compose.h"
#include "ombrix_memory/sqlite/row_columns.h"

namespace ombrix_memory::search_documents {
namespace {

using sqlite::RowColumns;
using sqlite::SqliteError;

std::expected<bool, SqliteError> event_exists(sqlite::Connection& connection, int64_t event_id) {
  const int64_t found = OMBRIX_TRY(connection.query_row_cached(
      "SELECT EXISTS (SELECT 1 FROM event_log WHERE id = ?1)",
      [](const sqlite::Statement& row) { return row.column_int64(0); }, event_id));
  return found != 0;
}

// Whether a brief line may be indexed: one the user edited stands on its own;
// any other only while the captured event it cites still exists, which
// `cited` then remembers.
std::expected<bool, SqliteError> backed(sqlite::Connection& connection, const briefs::BriefLine& line,
                                        std::set<int64_t>& cited) {
  if (line.evidence_kind == briefs::EvidenceKind::EditedContext) return true;
  if (!line.provenance_event_id) return false;
  if (!OMBRIX_TRY(event_exists(connection, *line.provenance_event_id))) return false;
  cited.insert(*line.provenance_event_id);
  return true;
}

struct PeriodSummaryRow {
  std::string title;
  std::string content;
  int64_t period_start_ms = 0;
  int64_t period_end_ms = 0;
  std::string generation_mode;
  std::optional<std::string> generation_model;
  int64_t generated_at_ms = 0;
  int64_t updated_at_ms = 0;
  int64_t is_dirty = 0;
};

// How the summary says it was made; none when its mode and model disagree.
// A blank model name counts as none, since the store refuses it.
std::optional<GenerationMeta> period_generation(const PeriodSummaryRow& row) {
  if (row.generation_mode == "extractive" && !row.generation_model) {
    return GenerationMeta::Extractive{row.generated_at_ms};
  }
  if (row.generation_mode == "model" && row.generation_model && !blank(*row.generation_model)) {
    return GenerationMeta::Model{*row.generation_model, row.generated_at_ms};
  }
  return std::nullopt;
}

}  // namespace

std::expected<BuildOutcome, SearchDocumentError> build_brief(sqlite::Connection& connection, std::string_view date) {
  struct BriefRow {
    std::string payload;
    int64_t built_at = 0;
  };
  const std::optional<BriefRow> row = OMBRIX_TRY(connection.query_optional_row_cached(
      "SELECT payload, built_at FROM briefs WHERE date = ?1",
      [](const sqlite::Statement& statement) {
        RowColumns columns(statement);
        BriefRow read{columns.text(0), columns.integer(1)};
        return columns.checked(std::move(read));
      },
      date));
  if (!row) return BuildOutcome::Missing{};
  const std::optional<briefs::BriefPayload> payload = briefs::parse_payload(row->payload);
  if (!payload) return BuildOutcome::Failed{kInvalidSourceJson};

  std::vector<std::string> lines;
  std::set<int64_t> cited;
  double confidence = 1.0;
  for (const std::vector<briefs::BriefLine>* list : {&payload->commitments_due, &payload->open_loops}) {
    for (const briefs::BriefLine& line : *list) {
      if (!OMBRIX_TRY(backed(connection, line, cited))) continue;
      lines.push_back(sanitized(line.text));
      confidence = std::min(confidence, line.possibly ? 0.5 : 0.8);
    }
  }
  std::string body = join_nonempty(lines);
  if (body.empty()) return BuildOutcome::Missing{};

  std::vector<EvidenceRef> evidence = {EvidenceRef::brief(std::string(date), 1.0)};
  for (const int64_t event : cited) evidence.push_back(EvidenceRef::of(EvidenceRef::Event, event, 1.0));
  return finish(SourceRef::brief(std::string(date)), BuiltContent{
                                                         .title = sanitized("Brief " + std::string(date)),
                                                         .body = std::move(body),
                                                         .evidence = std::move(evidence),
                                                         .generation = GenerationMeta::Extractive{row->built_at},
                                                         .confidence = confidence,
                                                         .source_updated_at_ms = row->built_at,
                                                     });
}

std::expected<BuildOutcome, SearchDocumentError> build_lesson(sqlite::Connection& connection, int64_t id) {
  struct LessonRow {
    std::string instruction;
    double confidence = 0.0;
    int64_t active = 0;
    int64_t updated_at = 0;
  };
  const std::optional<LessonRow> row = OMBRIX_TRY(connection.query_optional_row_cached(
      "SELECT instruction, confidence, active, updated_at FROM lessons WHERE id = ?1",
      [](const sqlite::Statement& statement) {
        RowColumns columns(statement);
        LessonRow read{columns.text(0), columns.real(1), columns.integer(2), columns.integer(3)};
        return columns.checked(std::move(read));
      },
      id));
  if (!row || row->active == 0) return BuildOutcome::Missing{};
  if (instruction_counted(row->instruction)) return BuildOutcome::Failed{kGeneratedContentRejected};
  std::vector<EvidenceRef> evidence = OMBRIX_TRY(evidence_rows(
      connection, "SELECT feedback_event_id FROM lesson_provenance WHERE lesson_id = ?1 ORDER BY feedback_event_id",
      EvidenceRef::FeedbackEvent, id));
  return finish(SourceRef::of(SourceRef::Lesson, id), BuiltContent{
                                                          .title = "Lesson",
                                                          .body = sanitized(row->instruction),
                                                          .evidence = std::move(evidence),
                                                          .generation = GenerationMeta::Extractive{row->updated_at},
                                                          .confidence = row->confidence,
                                                          .source_updated_at_ms = row->updated_at,
                                                      });
}

std::expected<BuildOutcome, SearchDocumentError> build_period_summary(sqlite::Connection& connection, int64_t id) {
  std::optional<PeriodSummaryRow> row = OMBRIX_TRY(connection.query_optional_row_cached(
      "SELECT title, content, period_start_ms, period_end_ms, generation_mode, generation_model, generated_at_ms, "
      "updated_at_ms, is_dirty FROM period_summaries WHERE id = ?1",
      [](const sqlite::Statement& statement) {
        RowColumns columns(statement);
        PeriodSummaryRow read{columns.text(0),    columns.text(1),    columns.integer(2),
                              columns.integer(3), columns.text(4),    columns.optional_text(5),
                              columns.integer(6), columns.integer(7), columns.integer(8)};
        return columns.checked(std::move(read));
      },
      id));
  if (!row || row->is_dirty != 0) return BuildOutcome::Missing{};
  std::optional<GenerationMeta> generation = period_generation(*row);
  if (!generation) return BuildOutcome::Failed{kGenerationMetadata};
  std::vector<EvidenceRef> evidence = OMBRIX_TRY(connection.query_rows_cached(
      "SELECT event_id, weight FROM period_summary_event_provenance WHERE summary_id = ?1 ORDER BY event_id",
      [](const sqlite::Statement& statement) {
        RowColumns columns(statement);
        EvidenceRef read = EvidenceRef::of(EvidenceRef::Event, columns.integer(0), columns.real(1));
        return columns.checked(std::move(read));
      },
      id));
  return finish(SourceRef::of(SourceRef::PeriodSummary, id),
                BuiltContent{
                    .span = std::pair{row->period_start_ms, row->period_end_ms},
                    .title = std::move(row->title),
                    .body = std::move(row->content),
                    .evidence = std::move(evidence),
                    .generation = std::move(*generation),
                    .confidence = 1.0,
                    .source_updated_at_ms = row->updated_at_ms,
                });
}

}  // namespace ombrix_memory::search_documents
