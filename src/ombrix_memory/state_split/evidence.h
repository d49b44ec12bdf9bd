#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/state/table.h"

namespace ombrix_memory::state_split {

// One identifier of a person: "alias", "email" or "handle", and its stored text.
struct AliasEntry {
  std::string kind;
  std::string value;
  bool operator==(const AliasEntry&) const = default;
};

// One captured event a record stands on.
struct EvidenceEvent {
  int64_t id = 0;
  int64_t ts = 0;
  std::string source;
  std::string kind;
  bool operator==(const EvidenceEvent&) const = default;
};

// What the split dialog shows of a record to choose from.
struct Evidence {
  state::StateTable table = state::StateTable::People;
  int64_t id = 0;
  std::string title;
  std::vector<AliasEntry> aliases;   // a person's aliases, then emails, then handles; none for a project
  std::vector<EvidenceEvent> events;  // newest first, at most 500
  int64_t event_count = 0;            // every distinct event, however many
};

// The evidence view of a person or project; none when there is no such
// record, and for commitments and open loops.
std::expected<std::optional<Evidence>, sqlite::SqliteError> evidence(sqlite::Connection& connection,
                                                                    state::StateTable table, int64_t id);

}  // namespace ombrix_memory::state_split
