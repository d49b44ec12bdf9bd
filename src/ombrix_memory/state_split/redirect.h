#pragma once

#include <cstdint>
#include <expected>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/state/table.h"

namespace ombrix_memory::state_split {

// Where an event the extraction would link to a record belongs, after the
// user's splits.
struct SplitRedirect {
  enum class Kind : uint8_t {
    Keep,      // link it to the record asked for
    Redirect,  // link it to `id` instead
    Drop,      // the record it was split off to is gone: link it to neither
  };
  Kind kind = Kind::Keep;
  int64_t id = 0;
  bool operator==(const SplitRedirect&) const = default;
};

// Follows the splits that moved `event_id` away from person (project)
// `kept_id`, and from the records it went to, at most 16 in a row. Only
// splits made at or after the event's time count, and only when the record
// asked for already existed then: a reused id or event id never inherits a
// decision. Commitments, open loops and unknown events keep their link.
std::expected<SplitRedirect, sqlite::SqliteError> split_redirect(sqlite::Connection& connection,
                                                                state::StateTable table, int64_t kept_id,
                                                                int64_t event_id);

}  // namespace ombrix_memory::state_split
