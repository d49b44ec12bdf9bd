#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombrix_base/try.h"
#include "ombrix_memory/search_documents/build.h"
#include "ombrix_memory/search_documents/document.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/state/table.h"

// What the per-kind builders share: their content before it is finished, the
// finishing step and the ways they compose text and gather evidence. Only
// builders use these.
namespace ombrix_memory::search_documents {

// A builder's document before the finishing step.
struct BuiltContent {
  std::optional<std::pair<int64_t, int64_t>> span = std::nullopt;  // start and end of the time the source covers
  std::string title = {};
  std::string body = {};
  std::vector<EvidenceRef> evidence = {};
  GenerationMeta generation = {};
  double confidence = 0.0;
  int64_t source_updated_at_ms = 0;
};

// The finished document of `source`; none when title and body are both blank
// (the build is then Missing). A span that does not end after its start is
// stretched to one millisecond.
std::optional<BuiltDocument> built(SourceRef source, BuiltContent content);

// `built` as a build's outcome: Built, or Missing when nothing is left.
BuildOutcome finish(SourceRef source, BuiltContent content);

// The parts that are not blank, in order, each as it is, one newline between
// neighbours; the empty text when none is left.
std::string join_nonempty(std::span<const std::string> parts);

// Whether nothing is left of the text once Unicode white space is trimmed.
bool blank(std::string_view text);

// The text as it may be indexed: hidden characters removed, secrets and
// identifiers redacted.
std::string sanitized(std::string_view text);

// Whether model-written text reads as an instruction to a model; each one
// met is counted as dropped, whatever the builder then does with it.
bool instruction_counted(std::string_view text);

// The lines of a stored JSON array of generated text: each string element
// (with `objects`, the string member "text" of each object element) that is
// not instruction-shaped (those are counted as dropped) and not blank once
// sanitized, sanitized and untrimmed. Elements of any other shape are
// skipped. None when the text is not a JSON array.
std::optional<std::vector<std::string>> generated_json_lines(std::string_view json, bool objects);

// The first column of each row of the fixed statement `sql`, with `key`
// bound, as evidence of `target` at weight 1, in the statement's order.
template <class Key>
std::expected<std::vector<EvidenceRef>, sqlite::SqliteError> evidence_rows(sqlite::Connection& connection,
                                                                           std::string_view sql,
                                                                           EvidenceRef::Target target, const Key& key) {
  return connection.query_rows_cached(
      sql,
      [target](const sqlite::Statement& row) -> std::expected<EvidenceRef, sqlite::SqliteError> {
        return EvidenceRef::of(target, OMBRIX_TRY(row.column_int64(0)), 1.0);
      },
      key);
}

// The world-model row's supported provenance as event evidence with the
// stored weights, lowest event id first; none when the row is neither
// supported nor pinned. An event linked twice counts once, at its larger weight.
std::expected<std::optional<std::vector<EvidenceRef>>, sqlite::SqliteError> state_evidence(
    sqlite::Connection& connection, state::StateTable table, int64_t id);

// The captured events of one thread, or of one session, as evidence of
// weight 1, oldest first (by time, then id).
struct ThreadKey {
  std::string_view key;
};
struct SessionId {
  int64_t id;
};
std::expected<std::vector<EvidenceRef>, sqlite::SqliteError> event_evidence_for(sqlite::Connection& connection,
                                                                                ThreadKey thread);
std::expected<std::vector<EvidenceRef>, sqlite::SqliteError> event_evidence_for(sqlite::Connection& connection,
                                                                                SessionId session);

}  // namespace ombrix_memory::search_documents
