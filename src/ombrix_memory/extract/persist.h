#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "ombrix_memory/error.h"
#include "ombrix_memory/extract/candidate.h"
#include "ombrix_memory/sqlite/connection.h"

// Storing extraction candidates as world-model rows with the event as their
// evidence.
namespace ombrix_memory::extract {

// For each candidate in order: dropped when its text is longer than 200
// characters, is shaped like an instruction or sanitises to nothing, or when it
// claims a quote or a confidence of 0.5 or more (such claims need their quote
// found in the event, which only extraction's weak candidates are spared);
// otherwise added as evidence to the open row of its table and key (direction
// or loop kind) with the same sanitised description, or inserted as a new row
// linked to the event (an open loop opened at `observed_ms`). The row's quote
// is the candidate's text. Answers the ids of the rows written, in candidate
// order. Runs on the caller's connection, inside whatever transaction it
// holds; the first error ends it, and rows written before it stay for the
// caller to keep or roll back.
std::expected<std::vector<int64_t>, MemoryError> persist_candidates_deduped(sqlite::Connection &connection,
                                                                            int64_t event_id,
                                                                            std::span<const Candidate> candidates,
                                                                            int64_t observed_ms, int64_t now_ms);

}  // namespace ombrix_memory::extract
