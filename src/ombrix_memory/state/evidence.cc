#include "ombrix_memory/state/evidence.h"

#include <fmt/format.h>

#include <array>
#include <limits>

#include "ombrix_base/try.h"
#include "ombrix_memory/sqlite/row_columns.h"
#include "ombrix_memory/state/quote_identity.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::state {
namespace {

using sqlite::RowColumns;
using sqlite::SqliteError;
using sqlite::Statement;

const std::array<std::string, 4> kReadFlags = per_table("SELECT user_pinned, wording_edited FROM {} WHERE id = ?1");

// The quoted links carry their event's text, so the quote is checked against
// what the event says now.
constexpr std::string_view kLinksInEventOrder =
    "SELECT p.event_id, p.weight, p.quote, CASE WHEN p.quote IS NOT NULL THEN e.content END "
    "FROM state_provenance p JOIN event_log e ON e.id = p.event_id "
    "WHERE p.state_table = ?1 AND p.state_id = ?2 ORDER BY p.event_id, p.id";

// The first link of each listed row whose event exists, with what its quote
// needs for the check.
constexpr std::string_view kFirstLinks =
    "SELECT j.value, p.event_id, p.quote, CASE WHEN p.quote IS NOT NULL THEN e.content END "
    "FROM json_each(?2) j "
    "JOIN state_provenance p ON p.id = ("
    "  SELECT f.id FROM state_provenance f JOIN event_log fe ON fe.id = f.event_id "
    "  WHERE f.state_table = ?1 AND f.state_id = j.value ORDER BY f.event_id, f.id LIMIT 1) "
    "JOIN event_log e ON e.id = p.event_id";

constexpr std::string_view kEvidenceNewestFirst =
    "SELECT e.id, e.ts, e.source, e.app_bundle_id, e.content, p.quote "
    "FROM state_provenance p JOIN event_log e ON e.id = p.event_id "
    "WHERE p.state_table = ?1 AND p.state_id = ?2 AND (?3 IS NULL OR e.ts < ?3 OR (e.ts = ?3 AND e.id < ?4)) "
    "ORDER BY e.ts DESC, e.id DESC, p.id";

constexpr std::string_view kEvidenceOfEvent =
    "SELECT e.id, e.ts, e.source, e.app_bundle_id, e.content, p.quote "
    "FROM state_provenance p JOIN event_log e ON e.id = p.event_id "
    "WHERE p.state_table = ?1 AND p.state_id = ?2 AND p.event_id = ?3 ORDER BY p.id LIMIT 1";

struct Flags {
  bool pinned = false;
  bool wording_edited = false;
};

std::expected<std::optional<Flags>, SqliteError> read_flags(sqlite::Connection& connection, StateTable table,
                                                            int64_t row_id) {
  return connection.query_optional_row_cached(
      kReadFlags[table],
      [](const Statement& row) {
        RowColumns columns(row);
        return columns.checked(Flags{columns.integer(0) != 0, columns.integer(1) != 0});
      },
      row_id);
}

// Whether the link read into `columns` (its quote in column 2 and, for a
// quoted link, its event's text in column 3) still supports its row; the
// first failed read of the row, if any.
std::expected<bool, SqliteError> supports(RowColumns& columns) {
  const std::optional<std::string> quote = columns.optional_text(2);
  const std::optional<std::string> content = columns.optional_text(3);
  return columns.checked(!quote || (content && source_quote_start(*content, *quote).has_value()));
}

std::string ids_json(std::span<const int64_t> ids) { return fmt::format("[{}]", fmt::join(ids, ",")); }

}  // namespace

std::string_view evidence_kind_name(EvidenceKind kind) {
  switch (kind) {
    case EvidenceKind::SourceQuote: return "source_quote";
    case EvidenceKind::LegacyUnknown: return "legacy_unknown";
    case EvidenceKind::EditedContext: return "edited_context";
  }
  return "legacy_unknown";
}

std::expected<std::optional<std::vector<EvidencePair>>, SqliteError> supported_provenance(
    sqlite::Connection& connection, StateTable table, int64_t row_id, size_t limit) {
  const std::optional<Flags> flags = OMBRIX_TRY(read_flags(connection, table, row_id));
  if (!flags) return std::nullopt;
  if (flags->pinned && flags->wording_edited) return std::vector<EvidencePair>();

  auto links = OMBRIX_TRY(connection.prepare_cached(kLinksInEventOrder));
  OMBRIX_TRY(links.bind_all(table.name(), row_id));
  std::vector<EvidencePair> kept;
  bool supported = false;
  while (OMBRIX_TRY(links.step())) {
    RowColumns columns(links);
    const EvidencePair pair{columns.integer(0), columns.real(1)};
    if (!OMBRIX_TRY(supports(columns))) continue;
    supported = true;
    // Past the limit one supported link is still needed, to tell a supported row from an unsupported one.
    if (kept.size() >= limit) break;
    kept.push_back(pair);
    if (kept.size() == limit) break;
  }
  if (!supported && !flags->pinned) return std::nullopt;
  return kept;
}

std::expected<std::unordered_map<int64_t, int64_t>, SqliteError> first_action_sources(
    sqlite::Connection& connection, StateTable table, std::span<const int64_t> row_ids) {
  std::unordered_map<int64_t, int64_t> sources;
  if (row_ids.empty()) return sources;
  std::vector<int64_t> failing_first;
  {
    auto first_links = OMBRIX_TRY(connection.prepare_cached(kFirstLinks));
    OMBRIX_TRY(first_links.bind_all(table.name(), ids_json(row_ids)));
    while (OMBRIX_TRY(first_links.step())) {
      RowColumns columns(first_links);
      const int64_t row_id = columns.integer(0);
      const int64_t event_id = columns.integer(1);
      if (OMBRIX_TRY(supports(columns))) {
        sources.emplace(row_id, event_id);
      } else {
        failing_first.push_back(row_id);
      }
    }
  }
  for (int64_t row_id : failing_first) {
    const auto supported = OMBRIX_TRY(supported_provenance(connection, table, row_id, 1));
    if (supported && !supported->empty()) sources.emplace(row_id, supported->front().event_id);
  }
  return sources;
}

std::expected<bool, SqliteError> evidence_wording_edited(sqlite::Connection& connection, StateTable table,
                                                         int64_t row_id) {
  const std::optional<Flags> flags = OMBRIX_TRY(read_flags(connection, table, row_id));
  return flags && flags->wording_edited;
}

std::expected<std::optional<EvidenceRow>, SqliteError> evidence_row(const Statement& row, bool wording_edited) {
  RowColumns columns(row);
  EvidenceRow item{
      .event_id = columns.integer(0),
      .ts = columns.integer(1),
      .source = columns.text(2),
      .app_bundle_id = columns.optional_text(3),
  };
  const std::string content = columns.text(4);
  const std::optional<std::string> quote = columns.optional_text(5);
  if (columns.error()) return std::unexpected(*columns.error());
  if (!quote) {
    item.excerpt = ombrix_redact::unicode::first_characters(content, kExcerptChars);
    item.evidence_kind = EvidenceKind::LegacyUnknown;
  } else if (source_quote_start(content, *quote)) {
    item.excerpt = ombrix_redact::unicode::first_characters(*quote, kExcerptChars);
    item.evidence_kind = EvidenceKind::SourceQuote;
  } else {
    return std::nullopt;
  }
  if (wording_edited) item.evidence_kind = EvidenceKind::EditedContext;
  return item;
}

std::expected<std::vector<EvidenceRow>, SqliteError> evidence_page(sqlite::Connection& connection, StateTable table,
                                                                   int64_t row_id, std::optional<EvidenceCursor> after,
                                                                   size_t limit) {
  std::vector<EvidenceRow> items;
  if (limit == 0) return items;
  const bool wording_edited = OMBRIX_TRY(evidence_wording_edited(connection, table, row_id));
  auto page = OMBRIX_TRY(connection.prepare_cached(kEvidenceNewestFirst));
  OMBRIX_TRY(page.bind_all(table.name(), row_id, after ? std::optional(after->ts) : std::nullopt,
                           after ? std::optional(after->event_id) : std::nullopt));
  while (items.size() < limit && OMBRIX_TRY(page.step())) {
    std::optional<EvidenceRow> item = OMBRIX_TRY(evidence_row(page, wording_edited));
    if (item) items.push_back(std::move(*item));
  }
  return items;
}

std::expected<int64_t, SqliteError> evidence_total(sqlite::Connection& connection, StateTable table, int64_t row_id) {
  return connection.query_row_cached(
      "SELECT COUNT(*) FROM state_provenance WHERE state_table = ?1 AND state_id = ?2",
      [](const Statement& row) { return row.column_int64(0); }, table.name(), row_id);
}

std::expected<std::optional<EvidenceRow>, SqliteError> evidence_for_event(sqlite::Connection& connection,
                                                                          StateTable table, int64_t row_id,
                                                                          int64_t event_id, bool wording_edited) {
  const auto item = OMBRIX_TRY(connection.query_optional_row_cached(
      kEvidenceOfEvent, [&](const Statement& row) { return evidence_row(row, wording_edited); }, table.name(), row_id,
      event_id));
  return item.value_or(std::nullopt);
}

}  // namespace ombrix_memory::state
