#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ombrix_memory/extract/candidate.h"

// Commitments and open loops read from captured text by fixed cue phrases in
// English and Japanese, without a model: a pure function over the text.
namespace ombrix_memory::extract {

// The candidates of `text` in sentence order, at most one per sentence, each
// with the sentence as written (trimmed, without its terminator, clipped) and
// a low confidence (0.35 or 0.3) that later evidence has to raise. Screen
// noise (counters, timers, item and pull-request lists, tool status lines,
// bare headings) yields nothing.
std::vector<Candidate> extract(std::string_view text);

// `text` cut to at most 200 bytes, never inside a character.
std::string clip(std::string_view text);

// "#482", "repo#12:" and the like: after any trailing ",", ":" and ";", the last
// "#" is followed by one or more ASCII digits and nothing else.
bool is_item_number(std::string_view token);

// A lone "-", "/", "|", "·", "•", "–", "—" or "・" between the cells of a row.
bool is_row_separator(std::string_view token);

}  // namespace ombrix_memory::extract
