#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_memory/state/table.h"
#include "ombrix_memory/state_edit/clean_text.h"

namespace ombrix_memory::state_split {

// The user's request to move some of a record's evidence to a new record.
struct SplitRequest {
  state::StateTable table = state::StateTable::People;
  int64_t id = 0;                    // the record to split
  std::string name;                  // the new record's name, cleaned by split
  std::vector<int64_t> event_ids;    // ascending, distinct, 1 to 5000
  std::vector<std::string> aliases;  // a person's identifiers that move, trimmed, in request order
  bool operator==(const SplitRequest&) const = default;
};

// Reads {"table", "id", "name", "event_ids", "aliases"}; no other key is
// allowed and "aliases" is optional. Refusals, first failing rule first:
// "invalid split request", "invalid field", "invalid table", "invalid table
// for split", "invalid id", "invalid split: name required", "invalid field
// type", "invalid split: no events chosen", "invalid event id", "invalid
// split: too many events", "invalid alias", "invalid field for table".
std::expected<SplitRequest, state_edit::Refusal> parse_request(std::string_view body);

}  // namespace ombrix_memory::state_split
