#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

// The event hits of a memory search request, read back from the event log.
namespace ombrix_memory::search::retrieval {

struct SearchHit {
  int64_t event_id = 0;
  double score = 0;
  int64_t ts = 0;
  std::string source = {};
  std::optional<std::string> app_bundle_id = {};
  std::optional<std::string> window_title = {};
  std::string content = {};

  friend bool operator==(const SearchHit&, const SearchHit&) = default;
};

// One hit per (event id, score) pair, in the pairs' order. An event that is
// gone or cannot be read is left out; only a statement that cannot be
// prepared fails the call.
std::expected<std::vector<SearchHit>, sqlite::SqliteError> hydrate(
    sqlite::Connection& connection, std::span<const std::pair<int64_t, double>> scored_events);

}  // namespace ombrix_memory::search::retrieval
