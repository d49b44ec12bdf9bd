#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ombrix_core::daemon::dream_cycle {

// One source row of a derived output, with the digest of the row as it was
// when the output's writer registered it.
struct HostLaneWitness {
  std::string kind;  // the source table, or a provenance or timeline kind
  int64_t row_id = 0;
  std::array<uint8_t, 32> digest{};
};

// The sources one derived output was built from.
struct HostLanePart {
  std::vector<HostLaneWitness> witnesses;  // in registration order
  std::vector<int64_t> event_ids;          // exactly as registered, duplicates kept
  std::vector<int64_t> signal_ids;
  std::optional<std::vector<int64_t>> owner_ids;
  // (host sources digest, host context digest) of the timeline lanes.
  std::optional<std::pair<std::string, std::string>> timeline_digests;
};

// Parts by name; validating a whole lane walks them in byte-wise name order.
using HostLaneManifest = std::map<std::string, HostLanePart>;

// Lanes by name. Lane names are fixed texts of the program, never outside input.
using HostLaneRegistry = std::unordered_map<std::string, HostLaneManifest>;

}  // namespace ombrix_core::daemon::dream_cycle
