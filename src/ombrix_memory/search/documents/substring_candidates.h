#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "ombrix_memory/search/documents/kind_filter.h"
#include "ombrix_memory/search/documents/window.h"
#include "ombrix_memory/search/terms/concepts.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

// The candidates the trigram index cannot propose: documents holding a
// concept that is searched by its grams, found by scanning the text.
namespace ombrix_memory::search::documents {

// Most documents the scan proposes to one search.
inline constexpr int64_t kSubstringCandidates = 120;

// Whether any concept needs the scan: one without a word but with grams (two
// characters, which no trigram matches), or a Han word with grams, which the
// text may write with other okurigana (取消し for 取り消し) than its phrase.
bool needs_substring_scan(std::span<const terms::Concept> concepts);

// Up to kSubstringCandidates ids of clean, unjournaled documents whose title
// or body holds such a concept, newest first. The needles are bound as
// parameters. Without an admitted set kind and window are left to the caller;
// with one, only admitted documents of the admitted kinds meeting the window
// are scanned.
std::expected<std::vector<int64_t>, sqlite::SqliteError> substring_candidate_ids(
    sqlite::Connection& db, std::span<const terms::Concept> concepts, const DocumentWindow& window,
    DocumentKindFilter filter, const std::optional<std::set<int64_t>>& admitted);

}  // namespace ombrix_memory::search::documents
