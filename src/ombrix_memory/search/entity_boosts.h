#pragma once

#include <expected>
#include <span>
#include <vector>

#include "ombrix_memory/search/terms/bm25.h"
#include "ombrix_memory/search/terms/concepts.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

namespace ombrix_memory::search {

// Weight a concept earns when it names a known person or project.
inline constexpr double kEntityBoost = 1.5;

// One multiplier per concept: kEntityBoost when the concept occurs in the title
// of one of the newest 2,000 clean person or project documents, else 1.0.
std::expected<std::vector<double>, sqlite::SqliteError> entity_boosts_in(sqlite::Connection& db,
                                                                         std::span<const terms::Concept> concepts);

// Multiplies each concept's weight in `scorer` by its boost, for the concepts
// both cover; a boost below 0 or not a number counts as 0.
void apply_entity_boosts(terms::Scorer& scorer, std::span<const double> boosts);

}  // namespace ombrix_memory::search
