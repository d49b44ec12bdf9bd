#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ombrix_memory/search/federated/candidate.h"
#include "ombrix_memory/search/federated/evidence.h"
#include "ombrix_memory/search/terms/concepts.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

// Event candidates: the events the three event lanes found, read back from
// the event log.
namespace ombrix_memory::search::federated {

// What an event candidate is built from.
struct EventRow {
  int64_t id = 0;
  int64_t ts = 0;
  std::string source = {};
  std::optional<std::string> window_title = {};
  std::string content = {};
  std::optional<int64_t> session_id = {};
};

// How much an event's source says about the user's work: messages, calendar
// and connector items 1.05, screen text 0.85, the rest 1.0.
double event_source_weight(std::string_view source);

// Builds the candidate of one event and puts it under its key, replacing any.
void add_event_candidate(std::string_view query, size_t excerpt_chars, std::span<const terms::Concept> concepts,
                         const EventRow& row, CandidateMap& candidates);

// Adds a candidate for each of `event_ids` that has none yet and still
// exists; an event an earlier lane found keeps its candidate.
std::expected<void, sqlite::SqliteError> hydrate_events(sqlite::Connection& connection, std::string_view query,
                                                        size_t excerpt_chars, std::span<const int64_t> event_ids,
                                                        CandidateMap& candidates);

}  // namespace ombrix_memory::search::federated
