#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <set>
#include <string>
#include <vector>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/state/table.h"

namespace ombrix_memory::state_merge {

// The most pairs a candidate search proposes.
inline constexpr size_t kCandidateLimit = 20;

// One person (project) as the candidate search compares it.
struct Row {
  int64_t id = 0;
  std::string name;
  std::set<std::string> keys;  // name keys of the name and every alias, none empty
  bool is_protected = false;   // pinned, edited or reworded by the user
  int64_t updated_at = 0;
  int64_t created_at = 0;
  int64_t mention_count = 0;
  int64_t evidence_count = 0;  // provenance links, not distinct events
};

// A pair on offer: `left` has the lower id; `recency` is the later of the two
// rows' updates. Points into the rows of one search.
struct RankedCandidate {
  const Row* left = nullptr;
  const Row* right = nullptr;
  int64_t recency = 0;
};

// Whether `a` ranks before `b`: more recent first, then by the lower and the
// higher id.
bool ranks_before(const RankedCandidate& a, const RankedCandidate& b);

// A proposed merge, as the dashboard and the tools show it.
struct Candidate {
  state::StateTable table = state::StateTable::People;
  std::array<int64_t, 2> ids{};  // the lower id first
  std::array<std::string, 2> names;
  std::array<int64_t, 2> mention_counts{};
  std::array<int64_t, 2> first_seen{};  // created_at
  std::array<int64_t, 2> evidence_counts{};
  bool operator==(const Candidate&) const = default;
};

// {"table", "ids", "names", "mention_counts", "first_seen", "evidence_counts"}, in that order.
void to_json(nlohmann::ordered_json& json, const Candidate& candidate);

// Up to 20 pairs of people (projects) whose names or aliases look alike (see
// entity_names::related), best first by ranks_before, never a pair the user
// kept apart or two rows the user both protected, never a row classed as no
// person (no project). Commitments and open loops have none, without a query.
//
// The rows are compared through an index of their name keys and key words,
// from the most recently updated down, so the search stops once 20 pairs are
// found and no newer pair can follow: it does not compare every pair.
std::expected<std::vector<Candidate>, sqlite::SqliteError> candidates(sqlite::Connection& connection,
                                                                     state::StateTable table);

// Keeps `candidate` among the best kCandidateLimit in `heap`, a max-heap by
// ranks_before with the worst retained pair at its front.
void retain_top_candidate(std::vector<RankedCandidate>& heap, const RankedCandidate& candidate);

}  // namespace ombrix_memory::state_merge
