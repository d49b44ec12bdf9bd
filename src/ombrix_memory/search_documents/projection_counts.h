#pragma once

#include <cstdint>

#include "ombrix_memory/search_documents/rebuild.h"

namespace ombrix_memory::search_documents {

// What a pass over many sources did: the sources it handed to the rebuild,
// and how many of them each outcome met. Unchanged and Absent count only in
// `processed`.
struct ProjectionCounts {
  uint64_t processed = 0;
  uint64_t projected = 0;
  uint64_t deleted = 0;
  uint64_t deferred = 0;
  uint64_t failed = 0;

  // One more source processed, with its outcome.
  void add(RebuildOutcome::Kind outcome) {
    ++processed;
    switch (outcome) {
      case RebuildOutcome::Projected: ++projected; break;
      case RebuildOutcome::Deleted: ++deleted; break;
      case RebuildOutcome::Deferred: ++deferred; break;
      case RebuildOutcome::Failed: ++failed; break;
      case RebuildOutcome::Unchanged:
      case RebuildOutcome::Absent: break;
    }
  }

  friend bool operator==(const ProjectionCounts&, const ProjectionCounts&) = default;
};

// The most sources one call of a pass hands to the rebuild, whatever limit it is given.
inline constexpr uint64_t kMaxSourcesPerPass = 100;

// A pass's limit as it applies: at most kMaxSourcesPerPass, and 0 taken as 1.
constexpr uint64_t effective_limit(uint64_t limit) {
  return limit == 0 ? 1 : (limit > kMaxSourcesPerPass ? kMaxSourcesPerPass : limit);
}

}  // namespace ombrix_memory::search_documents
