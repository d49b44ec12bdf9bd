#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The records the world-model readers hand out. Confidence here is what the
// user is shown, adjusted at read time; the stored value never changes by
// being read.
namespace ombrix_memory::state {

// One event that supports a row, with how strongly it does: what an insert
// links a new row to, and what a supported provenance link answers.
struct EvidencePair {
  int64_t event_id = 0;
  double weight = 1.0;

  friend bool operator==(const EvidencePair&, const EvidencePair&) = default;
};

struct PersonRow {
  int64_t id = 0;
  std::string display_name = {};
  double confidence = 0.0;  // at least 0.85 while the person's page is visible
  // The first supported source; none when the person stands on the user's pin alone.
  std::optional<int64_t> evidence_event_id = std::nullopt;
  int64_t last_evidence_at = 0;
  int64_t evidence_count = 0;  // every provenance link, supported or not

  friend bool operator==(const PersonRow&, const PersonRow&) = default;
};

struct ProjectRow {
  int64_t id = 0;
  std::string name = {};
  std::string status = {};  // as stored: "active", "waiting", "paused" or "done"
  double confidence = 0.0;  // at least 0.85 while the project's page is visible
  std::optional<int64_t> evidence_event_id = std::nullopt;
  int64_t last_evidence_at = 0;
  int64_t evidence_count = 0;

  friend bool operator==(const ProjectRow&, const ProjectRow&) = default;
};

struct CommitmentRow {
  int64_t id = 0;
  std::string description = {};
  std::optional<int64_t> due_at = std::nullopt;
  std::string status = {};  // as stored: "open", "done", "overdue" or "cancelled"
  double confidence = 0.0;  // at most 0.79 while unpinned and in an open dispute
  // The first supported source; none for a pinned row without one.
  std::optional<int64_t> evidence_event_id = std::nullopt;
  std::optional<int64_t> deferred_until = std::nullopt;
  int64_t updated_at = 0;

  friend bool operator==(const CommitmentRow&, const CommitmentRow&) = default;
};

struct OpenLoopRow {
  int64_t id = 0;
  std::string kind = {};  // as stored, e.g. "reply_needed"
  std::string description = {};
  int64_t staleness_days = 0;
  std::string status = {};  // "open" or "closed"
  double confidence = 0.0;
  std::optional<int64_t> evidence_event_id = std::nullopt;
  // The counterparty's first address; never read under an admitted-id set.
  std::optional<std::string> counterparty_email = std::nullopt;
  // Unpinned and backed by a mail thread only the local classifier has seen;
  // callers cap such a loop's confidence.
  bool mail_triage_local = false;
  std::optional<int64_t> deferred_until = std::nullopt;
  int64_t updated_at = 0;

  friend bool operator==(const OpenLoopRow&, const OpenLoopRow&) = default;
};

}  // namespace ombrix_memory::state
