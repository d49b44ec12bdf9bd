#pragma once

#include <cstdint>
#include <expected>
#include <set>
#include <span>
#include <string_view>

#include "ombrix_memory/search/federated/candidate.h"
#include "ombrix_memory/search/federated/options.h"
#include "ombrix_memory/search/retrieval/meetings.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

// Meeting candidates: the sessions the meeting lane found, with everything
// the session holds as evidence.
namespace ombrix_memory::search::federated {

// Puts a candidate for each hit that started in [start, min(end, now)), whose
// session still exists and whose confidence reaches the score floor; answers
// the session ids kept. A later hit of the same session replaces an earlier.
std::expected<std::set<int64_t>, sqlite::SqliteError> hydrate_meetings(
    sqlite::Connection& connection, std::string_view query, const FederatedSearchOptions& options, int64_t now_ms,
    std::span<const retrieval::MeetingSearchHit> hits, CandidateMap& candidates);

}  // namespace ombrix_memory::search::federated
