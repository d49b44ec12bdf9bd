#pragma once

#include <compare>
#include <cstdint>
#include <set>
#include <string>

// The canonical name of one stored piece of evidence behind a search hit,
// whichever lane found the hit.
namespace ombrix_memory::search::federated {

// In the order in which evidence ids sort and are proved against their tables.
enum class EvidenceKind : uint8_t {
  UserNote = 0,
  Event = 1,
  Session = 2,
  TranscriptSegment = 3,
  SessionNote = 4,
  MeetingRecap = 5,
  TextEvidence = 6,  // a brief, by its date
  FeedbackEvent = 7,
  PeriodSummary = 8,
  MemoryImport = 9,
};

// Ordered by kind, then by row id, or for a brief by its date text.
class CanonicalEvidenceId {
 public:
  // A row id of any kind but TextEvidence.
  static CanonicalEvidenceId of(EvidenceKind kind, int64_t id) { return {kind, id, {}}; }
  static CanonicalEvidenceId brief(std::string date) { return {EvidenceKind::TextEvidence, 0, std::move(date)}; }

  EvidenceKind kind() const { return kind_; }
  int64_t id() const { return id_; }                     // 0 for a brief
  const std::string& text() const { return text_; }      // empty but for a brief

  friend auto operator<=>(const CanonicalEvidenceId&, const CanonicalEvidenceId&) = default;
  friend bool operator==(const CanonicalEvidenceId&, const CanonicalEvidenceId&) = default;

 private:
  CanonicalEvidenceId(EvidenceKind kind, int64_t id, std::string text) : kind_(kind), id_(id), text_(std::move(text)) {}

  EvidenceKind kind_;
  int64_t id_;
  std::string text_;
};

using EvidenceSet = std::set<CanonicalEvidenceId>;

}  // namespace ombrix_memory::search::federated
