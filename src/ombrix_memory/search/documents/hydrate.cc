#include "ombrix_memory/search/documents/hydrate.h"

#include <optional>
#include <string>

#include "ombrix_base/try.h"
#include "ombrix_memory/search/read_back.h"

namespace ombrix_memory::search::documents {

using search_documents::SearchDocumentKind;

std::expected<KeptDocuments, sqlite::SqliteError> read_kept_documents(sqlite::Connection& db,
                                                                      std::span<const int64_t> ids,
                                                                      const DocumentWindow& window,
                                                                      DocumentKindFilter filter,
                                                                      const Checkpoint& checkpoint) {
  KeptDocuments kept;
  OMBRIX_TRY(read_back(
      db, "SELECT id, document_kind, title, body, period_start_ms, period_end_ms FROM search_documents WHERE id IN", ids,
      [&]() -> std::expected<bool, sqlite::SqliteError> {
        OMBRIX_TRY(checkpoint());
        return true;
      },
      [&](const sqlite::Statement& row) -> std::expected<void, sqlite::SqliteError> {
        OMBRIX_TRY(checkpoint());
        const auto kind = SearchDocumentKind::parse(OMBRIX_TRY(row.column_text(1)));
        if (!kind || !admits(filter, *kind)) return {};
        const std::optional<int64_t> start = OMBRIX_TRY(row.column_optional_int64(4));
        const std::optional<int64_t> end = OMBRIX_TRY(row.column_optional_int64(5));
        if (start && end && !window.overlaps(*start, *end)) return {};
        kept.texts.push_back({OMBRIX_TRY(row.column_int64(0)),
                              terms::MatchText(OMBRIX_TRY(row.column_text(2)), OMBRIX_TRY(row.column_text(3)))});
        kept.kinds.push_back(*kind);
        return {};
      }));
  return kept;
}

}  // namespace ombrix_memory::search::documents
