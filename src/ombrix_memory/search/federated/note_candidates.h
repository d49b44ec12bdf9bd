#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "ombrix_memory/memory_notes/note.h"
#include "ombrix_memory/search/federated/candidate.h"

// Note candidates: the user's memory notes the note lane found. Notes carry
// no rank; their score comes from their place in the lane's answer.
namespace ombrix_memory::search::federated {

// One scored candidate per note, in the lane's order, replacing any under
// the same note.
void add_note_candidates(std::span<const memory_notes::Note> notes, std::string_view query, size_t excerpt_chars,
                         CandidateMap& candidates);

}  // namespace ombrix_memory::search::federated
