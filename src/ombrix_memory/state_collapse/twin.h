#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "ombrix_base/function_ref.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/state/table.h"

namespace ombrix_memory::state_collapse {

// An existing row that a new text repeats.
struct Twin {
  int64_t id = 0;
  std::string description;  // as stored
  bool operator==(const Twin&) const = default;
};

// The lowest-id commitment or open loop that a new text repeats, as extraction
// asks before it adds a row: of the rows whose kind column (a commitment's
// direction, an open loop's kind) holds `kind`, updated in the 14 days before
// `now`, holding one of the text's `anchors` and with evidence from the app
// `app_bundle_id`, the first whose folded description is `similar` to the
// folded text and that `accept` takes. Nothing, without a query, for an
// empty app or a text that is not `specific` once folded, and for people and
// projects.
std::expected<std::optional<Twin>, sqlite::SqliteError> find_twin(sqlite::Connection& connection,
                                                                  state::StateTable table, std::string_view kind,
                                                                  std::string_view text, std::string_view app_bundle_id,
                                                                  int64_t now,
                                                                  ombrix_base::FunctionRef<bool(int64_t)> accept);

}  // namespace ombrix_memory::state_collapse
