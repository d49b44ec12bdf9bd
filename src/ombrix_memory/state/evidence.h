#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/sqlite/statement.h"
#include "ombrix_memory/state/rows.h"
#include "ombrix_memory/state/table.h"

// What a row's evidence still proves. A link is supported when it carries no
// quote or its quote still occurs in its event's current text; a link whose
// event is gone is invisible. Support is decided from the current rows on
// every read and never stored, so an edited or deleted event withdraws its
// support at once.
namespace ombrix_memory::state {

// What one evidence item proves.
enum class EvidenceKind {
  SourceQuote,    // a quote that occurs in the event; the excerpt is the quote
  LegacyUnknown,  // no quote was recorded; the excerpt is the start of the event text
  EditedContext,  // the user reworded the row: the event is context, not proof of its words
};

// "source_quote", "legacy_unknown" or "edited_context".
std::string_view evidence_kind_name(EvidenceKind kind);

// Longest excerpt of an evidence item, in characters.
inline constexpr size_t kExcerptChars = 800;

struct EvidenceRow {
  int64_t event_id = 0;
  int64_t ts = 0;
  std::string source = {};
  std::optional<std::string> app_bundle_id = std::nullopt;
  std::string excerpt = {};
  EvidenceKind evidence_kind = EvidenceKind::LegacyUnknown;

  friend bool operator==(const EvidenceRow&, const EvidenceRow&) = default;
};

// Where the previous evidence page ended: the time and id of its last event.
struct EvidenceCursor {
  int64_t ts = 0;
  int64_t event_id = 0;
};

// The row's supported links as (event, weight), lowest event id first, at
// most `limit` of them. None when the row does not exist, or is neither
// pinned nor supported by any link; empty for a pinned row without support,
// and always for a row the user both pinned and reworded, which keeps no proof
// from old evidence.
std::expected<std::optional<std::vector<EvidencePair>>, sqlite::SqliteError> supported_provenance(
    sqlite::Connection& connection, StateTable table, int64_t row_id, size_t limit);

// For each id, the event of its first supported link (lowest event id, then
// lowest link id), in one statement for the whole list; only rows whose first
// link's quote fails are looked at link by link. An id absent from the map has
// no supported link.
std::expected<std::unordered_map<int64_t, int64_t>, sqlite::SqliteError> first_action_sources(
    sqlite::Connection& connection, StateTable table, std::span<const int64_t> row_ids);

// The row's wording_edited flag; false when there is no such row.
std::expected<bool, sqlite::SqliteError> evidence_wording_edited(sqlite::Connection& connection, StateTable table,
                                                                 int64_t row_id);

// Up to `limit` evidence items of the row, newest event first, starting
// strictly after `after`. Unsupported links are skipped, so a page may end
// before the links do; a row linked twice to one event lists it twice.
std::expected<std::vector<EvidenceRow>, sqlite::SqliteError> evidence_page(sqlite::Connection& connection,
                                                                           StateTable table, int64_t row_id,
                                                                           std::optional<EvidenceCursor> after,
                                                                           size_t limit);

// Every link of the row, supported or not.
std::expected<int64_t, sqlite::SqliteError> evidence_total(sqlite::Connection& connection, StateTable table,
                                                           int64_t row_id);

// The evidence item of the row's first link to the event; none without one or
// when its quote no longer occurs there.
std::expected<std::optional<EvidenceRow>, sqlite::SqliteError> evidence_for_event(sqlite::Connection& connection,
                                                                                  StateTable table, int64_t row_id,
                                                                                  int64_t event_id,
                                                                                  bool wording_edited);

// The item of one result row holding, in order, the event's id, time, source,
// application and content and the link's quote; none when the quote no longer
// occurs in the content.
std::expected<std::optional<EvidenceRow>, sqlite::SqliteError> evidence_row(const sqlite::Statement& row,
                                                                            bool wording_edited);

}  // namespace ombrix_memory::state
