#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The stored morning brief of one local day, as JSON in `briefs.payload`.
namespace ombrix_memory::briefs {

// What a brief line rests on, when it says.
enum class EvidenceKind { SourceQuote, LegacyUnknown, EditedContext };

// One commitment or open loop of the brief.
struct BriefLine {
  std::string text;
  std::optional<int64_t> provenance_event_id;  // the captured event the item rests on
  std::optional<EvidenceKind> evidence_kind;
  bool possibly = false;  // the item is hedged
  friend bool operator==(const BriefLine&, const BriefLine&) = default;
};

// One entry of the day's calendar.
struct BriefScheduleLine {
  int64_t start_ms = 0;
  std::string title;
  bool all_day = false;
  bool updated = false;
  friend bool operator==(const BriefScheduleLine&, const BriefScheduleLine&) = default;
};

// One suggested action and the permission level it needs.
enum class PermissionLevel { L1, L2, L3 };
struct BriefActionLine {
  std::string label;
  PermissionLevel level = PermissionLevel::L1;
  friend bool operator==(const BriefActionLine&, const BriefActionLine&) = default;
};

struct BriefPayload {
  std::string date;  // "YYYY-MM-DD"
  std::vector<BriefScheduleLine> today;
  std::vector<BriefLine> commitments_due;
  std::vector<BriefLine> open_loops;
  std::vector<std::string> what_happened;
  std::vector<std::string> meetings;
  std::vector<BriefActionLine> suggested_actions;
  std::optional<std::string> charm_line;
  std::optional<std::string> pattern_line;
  friend bool operator==(const BriefPayload&, const BriefPayload&) = default;
};

// Reads a stored payload. "date", "today", "commitments_due", "open_loops",
// "what_happened" and "suggested_actions" are required; "meetings" absent
// reads as empty, "charm_line" and "pattern_line" absent or null as none;
// unknown members are ignored. Every member present must have its type (an
// optional one may also be null), so none when the text is not such a brief.
std::optional<BriefPayload> parse_payload(std::string_view json);

}  // namespace ombrix_memory::briefs
