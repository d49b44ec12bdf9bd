#include "ombrix_memory/search_documents/compose.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "ombrix_base/try.h"
#include "ombrix_memory/sanitize.h"
#include "ombrix_memory/state/evidence.h"
#include "ombrix_redact/instruction.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::search_documents {
namespace {

int64_t saturating_next(int64_t value) { return value == std::numeric_limits<int64_t>::max() ? value : value + 1; }

}  // namespace

std::optional<BuiltDocument> built(SourceRef source, BuiltContent content) {
  if (blank(content.title) && blank(content.body)) return std::nullopt;
  std::optional<int64_t> start;
  std::optional<int64_t> end;
  if (content.span) {
    start = content.span->first;
    end = std::max(content.span->second, saturating_next(content.span->first));
  }
  const SearchDocumentKind kind = source.kind();
  return BuiltDocument{
      .source = std::move(source),
      .kind = kind,
      .title = std::move(content.title),
      .body = std::move(content.body),
      .period_start_ms = start,
      .period_end_ms = end,
      .confidence = content.confidence,
      .generation = std::move(content.generation),
      .evidence = std::move(content.evidence),
      .source_updated_at_ms = content.source_updated_at_ms,
  };
}

BuildOutcome finish(SourceRef source, BuiltContent content) {
  std::optional<BuiltDocument> document = built(std::move(source), std::move(content));
  if (!document) return BuildOutcome::Missing{};
  return BuildOutcome::Built{std::move(*document)};
}

std::string join_nonempty(std::span<const std::string> parts) {
  std::string joined;
  bool first = true;
  for (const std::string& part : parts) {
    if (blank(part)) continue;
    if (!first) joined += '\n';
    joined += part;
    first = false;
  }
  return joined;
}

bool blank(std::string_view text) { return ombrix_redact::unicode::trim_white_space(text).empty(); }

std::string sanitized(std::string_view text) { return sanitize::persist_body(text).text; }

bool instruction_counted(std::string_view text) {
  if (!ombrix_redact::instruction::instruction_shaped(text)) return false;
  ombrix_redact::instruction::INSTRUCTION_SHAPED_DROPPED.fetch_add(1, std::memory_order_relaxed);
  return true;
}

std::optional<std::vector<std::string>> generated_json_lines(std::string_view json, bool objects) {
  const nlohmann::json parsed = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_array()) return std::nullopt;
  std::vector<std::string> lines;
  for (const nlohmann::json& element : parsed) {
    const nlohmann::json* value = &element;
    if (objects) {
      if (!element.is_object()) continue;
      const auto text = element.find("text");
      if (text == element.end()) continue;
      value = &*text;
    }
    if (!value->is_string()) continue;
    const std::string& line = value->get_ref<const std::string&>();
    if (instruction_counted(line)) continue;
    std::string clean = sanitized(line);
    if (!blank(clean)) lines.push_back(std::move(clean));
  }
  return lines;
}

std::expected<std::optional<std::vector<EvidenceRef>>, sqlite::SqliteError> state_evidence(
    sqlite::Connection& connection, state::StateTable table, int64_t id) {
  const std::optional<std::vector<state::EvidencePair>> pairs =
      OMBRIX_TRY(state::supported_provenance(connection, table, id, std::numeric_limits<size_t>::max()));
  if (!pairs) return std::nullopt;
  // A document cites an event at most once; the pairs come in event order.
  std::vector<EvidenceRef> evidence;
  for (const state::EvidencePair& pair : *pairs) {
    if (!evidence.empty() && evidence.back().id() == pair.event_id) {
      if (pair.weight > evidence.back().weight())
        evidence.back() = EvidenceRef::of(EvidenceRef::Event, pair.event_id, pair.weight);
      continue;
    }
    evidence.push_back(EvidenceRef::of(EvidenceRef::Event, pair.event_id, pair.weight));
  }
  return evidence;
}

std::expected<std::vector<EvidenceRef>, sqlite::SqliteError> event_evidence_for(sqlite::Connection& connection,
                                                                                ThreadKey thread) {
  return evidence_rows(connection, "SELECT id FROM event_log WHERE thread_key = ?1 ORDER BY ts, id", EvidenceRef::Event,
                       thread.key);
}

std::expected<std::vector<EvidenceRef>, sqlite::SqliteError> event_evidence_for(sqlite::Connection& connection,
                                                                                SessionId session) {
  return evidence_rows(connection, "SELECT id FROM event_log WHERE session_id = ?1 ORDER BY ts, id", EvidenceRef::Event,
                       session.id);
}

}  // namespace ombrix_memory::search_documents
