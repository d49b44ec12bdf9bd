#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/state/table.h"
#include "ombrix_memory/state_merge/answer.h"
#include "ombrix_memory/state_split/request.h"

namespace ombrix_memory::state_split {

struct SplitOutcome {
  int64_t new_id = 0;
  int64_t events_moved = 0;       // provenance links moved
  int64_t identifiers_moved = 0;  // aliases, emails and handles moved
  int64_t links_moved = 0;        // commitments and open loops that followed
  bool operator==(const SplitOutcome&) const = default;
};

// Moves the chosen evidence events (and a person's chosen aliases, emails or
// handles) of a person (project) to a new record named `name`, which the
// user thereby confirms, as they do the record split. Commitments and open
// loops follow when all their evidence moved; relation evidence of the moved
// events moves too. The two records are kept apart from then on, and the
// moved events remembered so that extraction links them to the new record
// (split_redirect). All of it lands in one savepoint, or nothing does.
//
// Refusals: those of parse_request that concern the request itself, the
// name's cleaning ("invalid empty text", "invalid text too long"), "invalid
// split: event not linked to this record", "invalid split: nothing would be
// left" (every event chosen), "invalid split: alias not on this record".
// Not found when the record does not exist.
std::expected<state_merge::Answer<SplitOutcome>, sqlite::SqliteError> split(sqlite::Connection& connection,
                                                                          const SplitRequest& request, int64_t now);

// The events a row of any world-state table stands on.
std::expected<std::set<int64_t>, sqlite::SqliteError> linked_events(sqlite::Connection& connection,
                                                                   state::StateTable table, int64_t id);

// When the newest of those events happened; none without any.
std::expected<std::optional<int64_t>, sqlite::SqliteError> max_event_ts(sqlite::Connection& connection,
                                                                       state::StateTable table, int64_t id);

// A stored list that must hold strings only; anything else reads as empty.
std::vector<std::string> json_list(std::optional<std::string_view> text);

}  // namespace ombrix_memory::state_split
