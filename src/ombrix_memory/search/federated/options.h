#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "ombrix_memory/search/events/search.h"
#include "ombrix_memory/sqlite/error.h"

// What one caller asks of a federated search, and how it may stop one.
namespace ombrix_memory::search::federated {

// Called at fixed points of a search; an error stops the search at once and
// is what the search answers.
using CancelCheck = events::Checkpoint;

// The check of a caller that never cancels.
inline std::expected<void, sqlite::SqliteError> never_cancelled() { return {}; }

// A name the query plan found, handed to finishing as a possible anchor.
struct PlanAnchor {
  std::string text;
  uint8_t kind = 0;
};

// How the source cue of a query acts.
enum class CueMode : uint8_t {
  None = 0,
  Preferred = 1,  // finishing favours the cued category
  Required = 2,   // the lanes are switched to it and finishing keeps only it
};

// The category a source cue names: 0 meetings, 1 commitments and open loops,
// 2 briefs, 3 people, 4 projects, 5 threads, 6 period summaries.
using CueCategory = uint8_t;

struct FederatedSearchOptions {
  std::optional<int64_t> start_ms = std::nullopt;  // inclusive
  std::optional<int64_t> end_ms = std::nullopt;    // exclusive; cut to the search's now
  std::vector<PlanAnchor> anchors = {};
  size_t max_cold_partitions = 6;
  // Floor of the import lane and of document and meeting hydration, which
  // each use at least 0.5.
  double min_score = 0.5;
  size_t candidate_floor = 40;  // least number of items every lane asks for
  size_t excerpt_chars = 480;   // excerpt window; a third of it leads the match
  CueMode cue_mode = CueMode::None;
  CueCategory source_cue = 0;
  bool include_cold = false;          // also scan the cold partitions (needs an embedding)
  bool lexical_all_history = false;   // the event full-text lane ignores the window
  uint8_t document_scope = 0;         // the document kinds searched; 0 every kind
};

// The floor hydration and the import lane apply: at least 0.5, and 0.5 for NaN.
double score_floor(double min_score);

}  // namespace ombrix_memory::search::federated
