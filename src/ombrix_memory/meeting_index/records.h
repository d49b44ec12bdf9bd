#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace ombrix_memory::meeting_index {

// What indexing one session did to its meeting events. Callers bring the
// in-memory hot layer in line from it: every id of deleted_event_ids leaves
// the layer, every id of indexed_event_ids is reconciled with it.
struct Indexed {
  std::optional<int64_t> transcript_event_id = std::nullopt;
  std::optional<int64_t> note_event_id = std::nullopt;
  std::vector<int64_t> indexed_event_ids = {};  // the two ids above, transcript first; bodies may have changed
  std::vector<int64_t> deleted_event_ids = {};
  // An unfinished dream cycle held an event whose body had to change; it kept its old body.
  bool pinned = false;

  friend bool operator==(const Indexed&, const Indexed&) = default;
};

// How a transcript edit ended. Deferred and Stale changed nothing. Deferred:
// an unfinished dream cycle holds one of the meeting's events, and the user is
// asked to try again. Stale: a line was edited, moved or removed since the
// editor read it, so the editor reloads the lines before the user tries again.
struct TranscriptEditOutcome {
  enum class Kind { Applied, Deferred, Stale };

  Kind kind = Kind::Applied;
  std::optional<Indexed> indexed = std::nullopt;  // present when an applied edit re-indexed the meeting

  static TranscriptEditOutcome applied(std::optional<Indexed> indexed) { return {Kind::Applied, std::move(indexed)}; }
  static TranscriptEditOutcome deferred() { return {Kind::Deferred, std::nullopt}; }
  static TranscriptEditOutcome stale() { return {Kind::Stale, std::nullopt}; }

  friend bool operator==(const TranscriptEditOutcome&, const TranscriptEditOutcome&) = default;
};

}  // namespace ombrix_memory::meeting_index
