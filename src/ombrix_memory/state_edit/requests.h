#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_memory/state/table.h"
#include "ombrix_memory/state_edit/clean_text.h"

// The JSON requests that create, change or delete a world-model row, as the MCP
// tools, the HTTP routes and the desktop send them. Their keys, types and
// refusals are an outside interface: a request is either read into a typed
// edit or refused with one fixed message, before anything touches the memory.
namespace ombrix_memory::state_edit {

// A field that may also clear its column: absent leaves the column as it is,
// present without a value sets it to NULL.
template <class T>
using Clearable = std::optional<std::optional<T>>;

// The changes of an update; an absent field leaves its column unchanged. Texts
// are exactly as received: cleaning and limits belong to the update.
struct StatePatch {
  std::optional<std::string> name = std::nullopt;
  std::optional<std::string> description = std::nullopt;
  std::optional<std::string> status = std::nullopt;
  Clearable<std::string> summary = std::nullopt;
  Clearable<int64_t> due_at = std::nullopt;
  // A JSON null arrives as an empty list, which clears the column too.
  std::optional<std::vector<std::string>> aliases = std::nullopt;
  std::optional<std::vector<std::string>> emails = std::nullopt;
  std::optional<std::vector<std::string>> handles = std::nullopt;
  Clearable<std::string> channel = std::nullopt;
  Clearable<int64_t> deferred_until = std::nullopt;

  bool operator==(const StatePatch&) const = default;
};

// An update or delete: which row, and (for an update) what changes.
struct StateEditRequest {
  state::StateTable table;
  int64_t id = 0;
  StatePatch patch = {};
};

// A commitment or open loop the user writes by hand.
struct StateCreateRequest {
  state::StateTable table;  // commitments or open loops
  std::string description = {};
  std::optional<int64_t> due_at = std::nullopt;     // commitments only
  std::optional<int64_t> person_id = std::nullopt;  // at least 1
};

// Reads the request of "state.update" or "state.delete" (a delete uses only the
// table and the id; its other keys are type-checked all the same). Refusals, the
// first that applies: "invalid state request" (not a JSON object, or a key
// given twice), "invalid table", "invalid id", "invalid field type" (a known key
// of the wrong type), "invalid field" (a key it does not know). Whether the
// fields suit the table is the update's decision.
std::expected<StateEditRequest, Refusal> parse_request(std::string_view text);

// Reads the request of "state.create". Refusals, the first that applies:
// "invalid state request", "invalid field", "invalid table" (anything but
// commitments or open loops), "invalid description", "invalid field for table"
// (a due time for an open loop), "invalid field type", "invalid id" (a person
// id below 1).
std::expected<StateCreateRequest, Refusal> parse_create_request(std::string_view text);

}  // namespace ombrix_memory::state_edit
