#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "ombrix_memory/search/events/postings.h"

namespace ombrix_memory::search::events {

// The candidates worth reading back: the intersection of the non-empty lists
// walked from the shortest complete one (at most 1,500), then the 300 best
// partial matches by summed `idf` (1.0 for a list without one). Every list's
// ids are distinct and descending, as Postings holds them.
std::vector<int64_t> candidate_ids(std::span<const Postings> lists, std::span<const double> idf);

}  // namespace ombrix_memory::search::events
