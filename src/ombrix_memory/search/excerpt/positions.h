#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "ombrix_memory/search/terms/concepts.h"

// Where a query's words occur in a text, in characters.
namespace ombrix_memory::search::excerpt {

// Most positions find_all reports.
inline constexpr size_t kMaxPositions = 64;

// The ascending positions at which `wanted` occurs in case-folded `folded`.
std::vector<size_t> positions(std::u32string_view folded, const terms::Concept& wanted);

// Positions (overlapping, ascending, at most kMaxPositions) at which `needle`
// occurs in `text`; with `whole_word`, only between word boundaries, where a
// CJK character counts as a boundary.
std::vector<size_t> find_all(std::u32string_view text, std::u32string_view needle, bool whole_word);

}  // namespace ombrix_memory::search::excerpt
