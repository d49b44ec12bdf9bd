#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_memory/search/query/anchors.h"

namespace ombrix_memory::search::query {

// What a question asks about.
enum class QueryTopic : uint8_t {
  Meeting = 0,
  Commitment = 1,
  Brief = 2,
  Person = 3,
  Project = 4,
  Thread = 5,
  Period = 6,
};

// The kind of derived document a question points at. The codes are those of
// the document search's kind filter, so they pass across unchanged.
enum class QuerySource : uint8_t {
  Any = 0,
  Meetings = 1,     // session summaries, meeting recaps, meeting notes
  Commitments = 2,  // commitments and open loops
  Briefs = 3,
  Periods = 4,  // period summaries
};

// A question read once, shared by every search lane.
struct MemoryQueryPlan {
  std::optional<int64_t> since_ms{};  // both present or both absent
  std::optional<int64_t> until_ms{};
  std::vector<std::string> terms{};   // lexical_terms, lower-cased
  std::vector<std::string> names{};   // capitalised words that are terms, as typed, repeats kept
  std::vector<QueryAnchor> anchors{};  // at most kMaxAnchors
  std::optional<std::string> lexical_query{};  // terms joined by spaces; absent when none
  std::optional<QueryTopic> topic{};
  QuerySource source = QuerySource::Any;

  bool operator==(const MemoryQueryPlan&) const = default;
};

// The plan of `query`. Never fails: text that yields nothing gives an empty
// plan. The instants and offset are those of filtering::query_time_window.
MemoryQueryPlan plan_memory_query(std::string_view query, int64_t now_ms, int64_t previous_day_start_ms,
                                  int64_t day_start_ms, int32_t utc_offset_secs);

}  // namespace ombrix_memory::search::query
