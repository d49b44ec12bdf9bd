#include "ombrix_memory/extract/persist.h"

#include <optional>
#include <string>
#include <string_view>

#include "ombrix_base/try.h"
#include "ombrix_memory/atomic_scope.h"
#include "ombrix_memory/sanitize.h"
#include "ombrix_memory/state/quotes.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::extract {
namespace {

using sqlite::Connection;
using sqlite::SqliteError;
using state::StateTable;

// Longer texts are paragraphs caught by mistake, not one commitment or loop.
constexpr size_t kMaxTextChars = 200;
// A candidate this sure of itself must show its quote in the event, which is
// not checked here.
constexpr double kGroundedConfidence = 0.5;

struct Target {
  StateTable table;
  std::string_view key;  // the direction or the loop kind, as stored
};

Target target_of(const Candidate &candidate) {
  if (const auto *commitment = std::get_if<Commitment>(&candidate)) {
    return {StateTable::Commitments, state::direction_name(commitment->direction)};
  }
  return {StateTable::OpenLoops, state::loop_kind_name(std::get<OpenLoop>(candidate).kind)};
}

// The open row of the same table and key that already says exactly this.
std::expected<std::optional<int64_t>, SqliteError> open_row_with_description(Connection &connection, Target target,
                                                                             std::string_view description) {
  const auto id = [](const sqlite::Statement &row) { return row.column_int64(0); };
  // Both read through the description index on the key and the first 24
  // characters.
  if (target.table == StateTable::Commitments) {
    return connection.query_optional_row_cached(
        "SELECT id FROM commitments WHERE direction = ?1 AND "
        "substr(description, 1, 24) = substr(?2, 1, 24) "
        "AND description = ?2 AND status IN ('open', 'overdue') ORDER BY id "
        "LIMIT 1",
        id, target.key, description);
  }
  return connection.query_optional_row_cached(
      "SELECT id FROM open_loops WHERE kind = ?1 AND substr(description, 1, "
      "24) = substr(?2, 1, 24) "
      "AND description = ?2 AND status IN ('open', 'overdue') ORDER BY id "
      "LIMIT 1",
      id, target.key, description);
}

// The event becomes one more piece of evidence of the row: one link per event,
// however often it is seen.
std::expected<void, SqliteError> attach(Connection &connection, StateTable table, int64_t row_id, int64_t event_id,
                                        std::string_view quote, int64_t now_ms) {
  auto scope = OMBRIX_TRY(atomic_scope::transaction_with_behavior(connection, atomic_scope::Behavior::Deferred));
  const int64_t links = OMBRIX_TRY(connection.query_row_cached(
      "SELECT count(*) FROM state_provenance WHERE state_table = ?1 AND "
      "state_id = ?2 AND event_id = ?3",
      [](const sqlite::Statement &row) { return row.column_int64(0); }, table.name(), row_id, event_id));
  if (links == 0) {
    OMBRIX_TRY(
        connection.execute_cached("INSERT INTO state_provenance (state_table, state_id, event_id, "
                                  "weight) VALUES (?1, ?2, ?3, 1.0)",
                                  table.name(), row_id, event_id));
    OMBRIX_TRY(connection.execute_cached(table == StateTable::Commitments ? "UPDATE commitments SET updated_at = "
                                                                            "max(updated_at + 1, ?1) WHERE id = ?2"
                                                                          : "UPDATE open_loops SET updated_at = "
                                                                            "max(updated_at + 1, ?1) WHERE id = ?2",
                                         now_ms, row_id));
  }
  OMBRIX_TRY(state::retain_quote(connection, table, row_id, event_id, quote));
  OMBRIX_TRY(std::move(scope).commit());
  return {};
}

std::expected<int64_t, MemoryError> insert_new(Connection &connection, const Candidate &candidate,
                                               std::string_view description, int64_t event_id, int64_t observed_ms,
                                               int64_t now_ms) {
  const state::EvidencePair evidence{event_id, 1.0};
  if (const auto *commitment = std::get_if<Commitment>(&candidate)) {
    const state::NewCommitment row{.direction = commitment->direction,
                                   .description = description,
                                   .confidence = commitment->confidence,
                                   .now = now_ms};
    return state::insert_commitment_with_quote(connection, row, {&evidence, 1}, commitment->text);
  }
  const auto &loop = std::get<OpenLoop>(candidate);
  const state::NewOpenLoop row{.kind = loop.kind,
                               .description = description,
                               .opened_at = observed_ms,
                               .confidence = loop.confidence,
                               .now = now_ms};
  return state::insert_open_loop_with_quote(connection, row, evidence, loop.text);
}

}  // namespace

std::expected<std::vector<int64_t>, MemoryError> persist_candidates_deduped(Connection &connection, int64_t event_id,
                                                                            std::span<const Candidate> candidates,
                                                                            int64_t observed_ms, int64_t now_ms) {
  std::vector<int64_t> written;
  for (const Candidate &candidate : candidates) {
    const auto [text, quote, confidence] = std::visit(
        [](const auto &c) {
          return std::tuple<std::string_view, bool, double>(c.text, c.quote.has_value(), c.confidence);
        },
        candidate);
    if (ombrix_redact::unicode::first_characters(text, kMaxTextChars).size() != text.size()) continue;
    if (quote || confidence >= kGroundedConfidence) continue;
    const std::optional<sanitize::Sanitized> description = sanitize::persist_generated(text);
    if (!description || description->text.empty()) continue;

    const Target target = target_of(candidate);
    const std::optional<int64_t> twin = OMBRIX_TRY(open_row_with_description(connection, target, description->text));
    if (twin) {
      OMBRIX_TRY(attach(connection, target.table, *twin, event_id, text, now_ms));
      written.push_back(*twin);
      continue;
    }
    written.push_back(OMBRIX_TRY(insert_new(connection, candidate, description->text, event_id, observed_ms, now_ms)));
  }
  return written;
}

}  // namespace ombrix_memory::extract
